// Processes and signals on Linux and other POSIX systems.

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <thread>

#include "platform/processes.h"

extern char** environ;

namespace platform {

bool start_process(const std::string& program, const std::filesystem::path& argument) {
    std::string arg = argument.native();
    char* argv[] = {const_cast<char*>(program.c_str()), arg.data(), nullptr};
    // The child starts with no signal blocked, whatever this process blocks for itself.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, program.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (started != 0)
        return false;
    // Reap the child whenever it ends, so that no zombie stays behind; nobody waits for it.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
        }
    }).detach();
    return true;
}

std::string file_manager_program() {
    return "xdg-open";
}

namespace {

// Held while a file is written; the second stop request takes it and never gives it back.
std::mutex& file_writing_guard() {
    static std::mutex guard;
    return guard;
}

}  // namespace

HoldStops::HoldStops() {
    file_writing_guard().lock();
}

HoldStops::~HoldStops() {
    file_writing_guard().unlock();
}

void catch_stop_requests(void (*on_request)()) {
    sigset_t requests;
    sigemptyset(&requests);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&requests, signal_number);
    // Blocked here, and so in every thread started from now on; only the waiter below takes them.
    if (pthread_sigmask(SIG_BLOCK, &requests, nullptr) != 0)
        return;
    std::thread([requests, on_request] {
        int signal_number = 0;
        while (sigwait(&requests, &signal_number) != 0) {
        }
        on_request();
        while (sigwait(&requests, &signal_number) != 0) {
        }
        // The second request ends the process as the signal would have, once no file is half
        // written: a save under way finishes or removes its temporary file first. No file is
        // written after this.
        file_writing_guard().lock();
        std::signal(signal_number, SIG_DFL);
        sigset_t this_one;
        sigemptyset(&this_one);
        sigaddset(&this_one, signal_number);
        pthread_sigmask(SIG_UNBLOCK, &this_one, nullptr);
        raise(signal_number);
        _exit(128 + signal_number);  // not reached: the default action of these signals ends the process
    }).detach();
}

}  // namespace platform
