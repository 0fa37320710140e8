// Starting another program (the file manager): one argument, and none of the signals this program
// blocks for itself.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

#include <chrono>
#include <thread>

#include "platform/processes.h"
#include "temp_folder.h"

namespace {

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

    for (int i = 0; i < 100 && !fs::exists(report); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(read_bytes(report), "SigBlk:\t0000000000000000\n");
}

TEST_F(StartProcess, ProgramThatIsNowhereIsReported) {
    EXPECT_FALSE(platform::start_process("tambrik-no-such-program", "."));
}
#endif

}  // namespace
