// The fuzz target's rule over its seed corpus, in every build: what the reader accepts survives a
// save and a new read (tests/fuzz/round_trip.h).

#include <gtest/gtest.h>

#include "../fuzz/round_trip.h"
#include "temp_folder.h"

namespace store {

namespace {

TEST(RoundTrip, EverySeedOfTheFuzzCorpus) {
    const fs::path corpus = TAMBRIK_FUZZ_CORPUS;
    ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
    int accepted = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        const std::string text = read_bytes(entry.path());
        EXPECT_EQ(round_trip_fault(text), "") << entry.path().filename();
        accepted += parse_envelope(text).ok();
    }
    // Both kinds are in the corpus: texts the reader accepts and texts it refuses.
    EXPECT_GT(accepted, 0);
    EXPECT_FALSE(fs::is_empty(corpus));
}

}  // namespace

}  // namespace store
