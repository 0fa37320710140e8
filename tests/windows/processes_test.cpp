// Starting a program with the data folder as its one argument, quoted so that the started
// program sees exactly that text, whatever the folder's name holds.

#include "platform/processes.h"
#include "platform/system.h"
#include "support.h"

namespace {

class StartProcess : public TempFolder {};

TEST_F(StartProcess, PassesTheFolderAsExactlyOneArgument) {
    const fs::path helper = folder / "echo_arguments.exe";
    ASSERT_TRUE(CopyFileW((this_executable_folder() / "echo_arguments.exe").c_str(), helper.c_str(), FALSE));
    const std::wstring arguments[] = {
        L"C:\\Tools",
        L"C:\\",                                                           // a drive root ends in a backslash
        L"C:\\Program Files\\\u0422\u0430\u043c\u0431\u0440\u0438\u043a",  // space and Cyrillic
        L"D:\\a,b;c\\\\",             // explorer's separators; two backslashes
        L"\\\\server\\share\\x y\\",  // a share, with a space and a final backslash
        L"a\\\"b \"c\"",              // quotation marks, one after a backslash
        L"",
    };
    for (const std::wstring& argument : arguments) {
        const fs::path out = folder / "arguments.txt";
        DeleteFileW(out.c_str());
        ASSERT_TRUE(platform::start_process(platform::display_path(helper), fs::path(argument)));
        // Not waited for by start_process, so wait here for what the helper writes.
        for (int i = 0; i < 300 && !fs::exists(out); ++i)
            Sleep(50);
        const auto lines = read_whole(out);
        ASSERT_TRUE(lines.has_value()) << "the helper did not run";
        EXPECT_EQ(*lines,
                  platform::display_path(helper) + "\n" + platform::display_path(fs::path(argument)) + "\n");
    }
}

TEST(StartProcessFailure, UnknownProgramIsReportedAsNotStarted) {
    EXPECT_FALSE(platform::start_process("no-such-program-tambrik", fs::path(L"C:\\")));
}

}  // namespace
