// A second process for the store's tests: a start and a save that may be ended at any file system
// call as a kill would end it, a start with little memory, a save stopped twice from outside, and
// a taker of the data folder's lock.
//
//   store_child save FOLDER CALL  loads FOLDER's data file, adds a record, saves; ends itself at
//                                 the CALLth file system call (0: never). Exit 0 after the save;
//                                 a save that may not survive a power cut, or that could not keep
//                                 the file it replaced as a version, says why on standard error.
//   store_child load FOLDER MEGABYTES OUTPUT  loads FOLDER's data file with the address space
//                                 limited to MEGABYTES (POSIX; 0: no limit) and writes the number
//                                 of records and the status bar's line to OUTPUT. Exit 0.
//   store_child save-stopped FOLDER  as save, but a stop request comes from outside during the
//                                 save's writes, and then a second one, which ends the process
//                                 once the save is over (exit 3 if it does not within 10 s).
//   store_child lock FOLDER       exit 0: the lock was taken, 1: held elsewhere, 2: unavailable.
//   store_child lock-and-die FOLDER  takes the lock, then ends as a kill would.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/single_instance.h"
#include "store/store.h"
#include "ui/words.h"

namespace {

int load_add_and_save() {
    store::Session session = store::load_session().session;
    store::add_record(session, "запись " + std::to_string(session.document.items.size() + 1));
    const store::SaveOutcome saved = store::write_data_file(session);
    if (!saved.saved()) {
        std::fprintf(stderr, "%s\n", ui::save_failure_text(*saved.failure).c_str());
        return 1;
    }
    if (saved.not_durable)
        std::fprintf(stderr, "%s\n", ui::not_durable_text(*saved.not_durable).c_str());
    if (saved.version_not_kept)
        std::fprintf(stderr, "%s\n", ui::version_not_kept_text(*saved.version_not_kept).c_str());
    return 0;
}

#ifndef _WIN32
std::atomic<bool> stop_seen{false};

// Two stop requests, the second only once the first has been taken: two pending signals of one
// kind would be one. Then the save is held up a moment, in which the second is taken too.
void stop_twice() {
    kill(getpid(), SIGTERM);
    for (int i = 0; i < 500 && !stop_seen; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(getpid(), SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(
            stderr,
            "usage: store_child save|load|save-stopped|lock|lock-and-die FOLDER [CALL|MEGABYTES OUTPUT]\n");
        return 64;
    }
    const std::string mode = argv[1];
    const std::filesystem::path folder = argv[2];  // the tests pass ASCII folders;
    if (mode == "lock" || mode == "lock-and-die") {
        const platform::FolderLock lock = platform::lock_folder(folder);
        if (mode == "lock-and-die" && lock == platform::FolderLock::taken) {
            platform::set_fault_plan({{std::nullopt, 1, 1, 0, true}});
            (void)platform::remove_file(folder / "no-such-file");  // the first call ends the process
        }
        return lock == platform::FolderLock::taken ? 0
                                                   : (lock == platform::FolderLock::held_elsewhere ? 1 : 2);
    }
    store::override_data_dir_for_tests(folder);
    if (mode == "save" && argc == 4) {
        if (const int crash_at = std::stoi(argv[3]); crash_at > 0)
            platform::set_fault_plan({{std::nullopt, crash_at, 1, 0, true}});
        return load_add_and_save();
    }
    if (mode == "load" && argc == 5) {
#ifndef _WIN32
        if (const rlim_t bytes = static_cast<rlim_t>(std::stoll(argv[3])) << 20; bytes > 0) {
            const rlimit limit{bytes, bytes};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                return 65;
        }
#endif
        const store::Loaded loaded = store::load_session();
        const std::string said = ui::start_problem_text(loaded);
        std::FILE* output = std::fopen(argv[4], "wb");
        if (output == nullptr)
            return 66;
        std::fprintf(output, "%zu %s\n", loaded.session.document.items.size(), said.c_str());
        return std::fclose(output) == 0 ? 0 : 66;
    }
#ifndef _WIN32
    if (mode == "save-stopped") {
        platform::catch_stop_requests([] { stop_seen = true; });
        // At the save's first write: its temporary file is made, and nothing is in it yet.
        platform::set_fault_plan({{platform::FileCall::write, 1, 1, 0, false, stop_twice}});
        if (const int status = load_add_and_save(); status != 0)
            return status;
        // The second request ends the process once the save is over; it must not get away.
        std::this_thread::sleep_for(std::chrono::seconds(10));
        return 3;
    }
#endif
    return 64;
}
