// Where the writer's text goes, on its own: an append that the room reserved for it did not count
// stops a debug build, and any build still keeps every byte rather than write past its buffer.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "store/text_out.h"

namespace store {

namespace {

TEST(TextOut, AnAppendTheReservationDidNotCountStopsADebugBuildAndLosesNothing) {
    struct Case {
        const char* name;
        void (*uncounted)(TextOut& out);
        std::string_view appended;
    };
    const Case cases[] = {
        {"text", [](TextOut& out) { out.append("ef"); }, "ef"},
        {"number", [](TextOut& out) { out.append_number(18446744073709551615u); }, "18446744073709551615"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEBUG_DEATH(
            {
                TextOut out(4);
                ASSERT_TRUE(out.reserve(4));
                out.append("abcd");
                c.uncounted(out);
                EXPECT_EQ(out.take(), "abcd" + std::string(c.appended));
            },
            "the reservation did not count");
    }
}

// Handed on in pieces, the text arrives whole and in order, however the reservations fall
// against the pieces' size.
TEST(TextOut, PiecesAddUpToTheWholeText) {
    std::string received;
    std::size_t pieces = 0;
    const std::function<bool(std::string_view)> write = [&](std::string_view piece) {
        received += piece;
        ++pieces;
        return true;
    };
    std::string expected;
    TextOut out(write);
    for (std::uint64_t i = 0; i < 40000; ++i) {
        const std::string record = "record " + std::to_string(i) + ",";
        ASSERT_TRUE(out.reserve(record.size() + 20));
        out.append(record);
        out.append_number(i * 7919);
        expected += record + std::to_string(i * 7919);
    }
    ASSERT_TRUE(out.flush());
    EXPECT_EQ(received, expected);
    EXPECT_GT(pieces, 1u);
}

}  // namespace

}  // namespace store
