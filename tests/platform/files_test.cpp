// The parts of the files layer whose texts the store passes on to the user, and the copy.

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/system.h"
#include "temp_folder.h"

namespace {

TEST(OsErrorText, SystemMessageThenTheCode) {
    const std::string text = platform::os_error_text(2);
    const std::string tail = " (os error 2)";
    ASSERT_TRUE(text.ends_with(tail)) << text;
    const std::string message = text.substr(0, text.size() - tail.size());
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.find_last_not_of(" \t\r\n\f"), message.size() - 1) << "trailing white space: " << text;
    EXPECT_NE(message, "неизвестная ошибка") << "the system has a message for 2";
}

// A code the system has no message for: the same Russian words on every system.
TEST(OsErrorText, CodeTheSystemDoesNotKnowIsSaidInRussian) {
    EXPECT_EQ(platform::os_error_text(0x3FFFFF00), "неизвестная ошибка (os error 1073741568)");
}

#ifndef _WIN32
TEST(DisplayPath, BytesThatAreNoUtf8BecomeReplacementCharacters) {
    EXPECT_EQ(platform::display_path("/tmp/данные/app_data.json"), "/tmp/данные/app_data.json");
    EXPECT_EQ(platform::display_path("/tmp/caf\xE9/\xD0"), "/tmp/caf\xEF\xBF\xBD/\xEF\xBF\xBD");
}
#endif

class CopyFile : public TempFolder {};

TEST_F(CopyFile, ReplacesOrRefusesAnExistingTarget) {
    write_bytes(folder / "from", std::string(300000, 'a') + "end");
    write_bytes(folder / "to", std::string(400000, 'z'));  // longer: must not survive at the end
    ASSERT_TRUE(platform::copy_file(folder / "from", folder / "to", platform::CopyMode::replace_existing));
    EXPECT_EQ(read_bytes(folder / "to"), read_bytes(folder / "from"));

    write_bytes(folder / "kept", "kept");
    EXPECT_FALSE(platform::copy_file(folder / "from", folder / "kept", platform::CopyMode::fail_if_exists));
    EXPECT_EQ(read_bytes(folder / "kept"), "kept");
    EXPECT_TRUE(platform::copy_file(folder / "from", folder / "new", platform::CopyMode::fail_if_exists));
    EXPECT_EQ(read_bytes(folder / "new"), read_bytes(folder / "from"));
}

}  // namespace
