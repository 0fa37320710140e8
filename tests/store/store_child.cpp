// A second process for the store's tests: a start and a save that may be ended at any file system
// call as a kill would end it, and a taker of the data folder's lock.
//
//   store_child save FOLDER CALL  loads FOLDER's data file, adds a record, saves; ends itself at
//                                 the CALLth file system call (0: never). Exit 0 after the save.
//   store_child lock FOLDER       exit 0: the lock was taken, 1: held elsewhere, 2: unavailable.
//   store_child lock-and-die FOLDER  takes the lock, then ends as a kill would.

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "store/store.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: store_child save|lock|lock-and-die FOLDER [CALL]\n");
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
    if (mode == "save" && argc == 4) {
        override_data_dir_for_tests(folder);
        if (const int crash_at = std::stoi(argv[3]); crash_at > 0) {
            platform::set_fault_plan({{std::nullopt, crash_at, 1, 0, true}});
        }
        App app = load_app();
        app.new_title = "запись " + std::to_string(app.items.size() + 1);
        add_record(app);
        auto saved = write_data_file(app);
        if (!saved) {
            std::fprintf(stderr, "%s\n", saved.error().c_str());
            return 1;
        }
        return 0;
    }
    return 64;
}
