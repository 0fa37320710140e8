// A process killed at any file system call of its start or its save, and a second process on the
// same data folder: the data file is always the old or the new text, and the next start loads it.

#include <gtest/gtest.h>

#include "child_process.h"
#include "platform/platform.h"
#include "store/store.h"
#include "temp_folder.h"

namespace {

class Crash : public TempFolder {
  protected:
    fs::path data() const { return folder / "app_data.json"; }
    const fs::path child = beside_this_test("store_child");
};

TEST_F(Crash, AtEveryCallOfASaveTheDataFileIsTheOldOrTheNewText) {
    App app;
    for (const char* title : {"первая", "вторая"}) {
        app.new_title = title;
        add_record(app);
    }
    ASSERT_TRUE(write_data_file(app, data()));
    ASSERT_TRUE(write_data_file(app, data()));  // and a backup

    int crash_at = 1;
    for (;; ++crash_at) {
        ASSERT_LT(crash_at, 200) << "the save never ended";
        const std::string before = read_bytes(data());
        App next = load_app(data());
        ASSERT_EQ(next.error_text, "");
        next.new_title = "запись " + std::to_string(next.items.size() + 1);
        add_record(next);
        const std::string after_save = serialize_envelope(next);

        const ChildEnd end = run_child(child, {"save", folder.string(), std::to_string(crash_at)});
        ASSERT_TRUE(end.started) << child;
        const std::string now = read_bytes(data());
        EXPECT_TRUE(now == before || now == after_save) << "killed at call " << crash_at << ":\n" << now;
        if (fs::exists(folder / "app_data.json.bak")) {
            EXPECT_TRUE(parse_envelope(read_bytes(folder / "app_data.json.bak")))
                << "backup not whole after a kill at call " << crash_at;
        }
        const App started = load_app(data());
        EXPECT_EQ(started.error_text, "") << "killed at call " << crash_at;
        EXPECT_EQ(serialize_envelope(started), now);
        if (!end.killed) {
            EXPECT_EQ(end.status, 0);
            EXPECT_EQ(now, after_save);
            break;
        }
    }
    // Every call of the start and the save was a kill point; some of them.
    EXPECT_GT(crash_at, 8);
}

TEST_F(Crash, AtEveryCallOfAStartARefusedFileStaysWhole) {
    const std::string refused = "{\"schema\": 1, \"next_id\": 2, \"items\": [[1, \"не закрыто\"]";
    write_bytes(data(), refused);
    for (int crash_at = 1;; ++crash_at) {
        ASSERT_LT(crash_at, 200);
        // A save that finds the data file refused still leaves it kept, whole, somewhere.
        const ChildEnd end = run_child(child, {"save", folder.string(), std::to_string(crash_at)});
        ASSERT_TRUE(end.started);
        bool kept = false;
        for (const auto& entry : fs::directory_iterator(folder)) {
            kept |= read_bytes(entry.path()) == refused;
        }
        EXPECT_TRUE(kept) << "lost after a kill at call " << crash_at;
        if (!end.killed) {
            break;
        }
    }
}

TEST_F(Crash, TheFolderLockIsOneProcessAtATimeAndDiesWithIt) {
    // Free: a copy takes it, and the system drops it when that copy ends, however it ends.
    EXPECT_EQ(run_child(child, {"lock", folder.string()}).status, 0);
    const ChildEnd killed = run_child(child, {"lock-and-die", folder.string()});
    EXPECT_TRUE(killed.killed);
    EXPECT_EQ(run_child(child, {"lock", folder.string()}).status, 0);

    // Held here: another process is told so; another folder is independent.
    ASSERT_EQ(platform::lock_folder(folder), platform::FolderLock::taken);
    EXPECT_EQ(run_child(child, {"lock", folder.string()}).status, 1);
    const fs::path other = folder / "other";
    fs::create_directories(other);
    EXPECT_EQ(run_child(child, {"lock", other.string()}).status, 0);
}

}  // namespace
