// The parts of the system layer whose texts the store passes on to the user.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "temp_folder.h"

namespace {

TEST(OsErrorText, SystemMessageThenTheCode) {
    const std::string text = platform::os_error_text(2);
    const std::string tail = " (os error 2)";
    ASSERT_TRUE(text.ends_with(tail)) << text;
    const std::string message = text.substr(0, text.size() - tail.size());
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.find_last_not_of(" \t\r\n\f"), message.size() - 1) << "trailing white space: " << text;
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

#ifndef _WIN32
class StartProcess : public TempFolder {};

// The program blocks the stop signals for its own use; a started program must not inherit that,
// or it could no longer be stopped.
TEST_F(StartProcess, ChildGetsOneArgumentAndNoBlockedSignals) {
    const fs::path report = folder / "report";
    const fs::path script = folder / "child script.sh";  // a space: still one argument
    write_bytes(script, "grep '^SigBlk:' /proc/self/status > '" + report.string() + ".part'\nmv '" +
                            report.string() + ".part' '" + report.string() + "'\n");

    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
    // bash keeps the signal mask it is started with (dash would clear it).
    const bool started = platform::start_process("bash", script);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ASSERT_TRUE(started);

    for (int i = 0; i < 100 && !fs::exists(report); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(read_bytes(report), "SigBlk:\t0000000000000000\n");
}

TEST_F(StartProcess, ProgramThatIsNowhereIsReported) {
    EXPECT_FALSE(platform::start_process("tambrik-no-such-program", "."));
}
#endif

}  // namespace
