// A process killed at any file system call of its start or its save, and a second process on the
// same data folder: the data file is always the old or the new text, and the next start loads it.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "child_process.h"
#include "platform/single_instance.h"
#include "store/store.h"
#include "temp_folder.h"

namespace store {

namespace {

class Crash : public TempFolder {
  protected:
    fs::path data() const { return folder / "app_data.json"; }
    const fs::path child = beside_this_test("store_child");

    // The bytes of every file of the data folder and of its versions.
    std::vector<std::pair<fs::path, std::string>> every_file() const {
        std::vector<std::pair<fs::path, std::string>> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files.emplace_back(entry.path(), read_bytes(entry.path()));
        return files;
    }

    // The backup and every version, whole: each one a list the program reads, or the backup of a
    // data file that was not one (`unloaded`, as it was).
    void expect_backup_and_versions_whole(int crash_at,
                                          const std::optional<std::string>& unloaded = {}) const {
        if (fs::exists(folder / "app_data.json.bak")) {
            const std::string backup = read_bytes(folder / "app_data.json.bak");
            EXPECT_TRUE(parse_envelope(backup) || backup == unloaded)
                << "backup not whole after a kill at call " << crash_at;
        }
        for (const Version& version : list_versions(data()))
            EXPECT_TRUE(parse_envelope(read_bytes(version.file)))
                << version.file.filename() << " not whole after a kill at call " << crash_at;
    }

    bool somewhere(const std::string& bytes) const {
        const auto files = every_file();
        return std::any_of(files.begin(), files.end(),
                           [&](const auto& file) { return file.second == bytes; });
    }
};

TEST_F(Crash, AtEveryCallOfASaveTheDataFileIsTheOldOrTheNewText) {
    Session session;
    for (const char* title : {"первая", "вторая"})
        add_record(session, title);
    ASSERT_TRUE(write_data_file(session, data()).saved());
    ASSERT_TRUE(write_data_file(session, data()).saved());  // and a backup

    int crash_at = 1;
    for (;; ++crash_at) {
        ASSERT_LT(crash_at, 200) << "the save never ended";
        const std::string before = read_bytes(data());
        Loaded next = load_session(data());
        ASSERT_FALSE(next.unloaded);
        add_record(next.session, "запись " + std::to_string(next.session.document.items.size() + 1));
        const std::string after_save = serialize_envelope(next.session.document);

        const ChildEnd end = run_child(child, {"save", folder.string(), std::to_string(crash_at)});
        ASSERT_TRUE(end.started) << child;
        const std::string now = read_bytes(data());
        EXPECT_TRUE(now == before || now == after_save) << "killed at call " << crash_at << ":\n" << now;
        expect_backup_and_versions_whole(crash_at);
        // The list the run loaded is the data file still, or kept as a version.
        if (now != before) {
            const auto versions = list_versions(data());
            EXPECT_TRUE(std::any_of(versions.begin(), versions.end(),
                                    [&](const Version& v) { return read_bytes(v.file) == before; }))
                << "the loaded list is gone after a kill at call " << crash_at;
        }
        const Loaded started = load_session(data());
        EXPECT_FALSE(started.unloaded) << "killed at call " << crash_at;
        EXPECT_EQ(serialize_envelope(started.session.document), now);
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
        // A save that finds the data file refused still leaves it kept, whole, somewhere; a file
        // under a kept name is never a part of one.
        const ChildEnd end = run_child(child, {"save", folder.string(), std::to_string(crash_at)});
        ASSERT_TRUE(end.started);
        bool kept = false;
        for (const auto& [file, bytes] : every_file()) {
            kept |= bytes == refused;
            if (file.filename().string().starts_with("app_data.json.rejected-"))
                EXPECT_EQ(bytes, refused) << file.filename() << " after a kill at call " << crash_at;
        }
        EXPECT_TRUE(kept) << "lost after a kill at call " << crash_at;
        if (!end.killed) {
            // A start that ran to its end leaves no part of a copy behind, whatever came before.
            EXPECT_FALSE(fs::exists(folder / "app_data.json.rejected.tmp"));
            break;
        }
    }
}

// A run that found no list to load (the data file missing, empty or refused) beside an earlier
// run's backup, killed at any call of its start and its save, and then two more runs that load,
// add and save: the earlier list is never lost, and every backup and version is whole.
TEST_F(Crash, AtEveryCallOfARunWithoutAListTheEarlierBackupOutlivesTheNextRuns) {
    Session earlier;
    for (int i = 1; i <= 5; ++i)
        add_record(earlier, "прежняя " + std::to_string(i));
    const std::string earlier_text = serialize_envelope(earlier.document);
    const struct {
        const char* name;
        std::optional<std::string> data_file;
    } cases[] = {
        {"missing", std::nullopt},
        {"empty", ""},
        {"refused", "{\"schema\": 1, \"next_id\": 2, \"items\": [[1, \"не закрыто\"]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int crash_at = 1;
        for (;; ++crash_at) {
            ASSERT_LT(crash_at, 300) << "the run never ended";
            fs::remove_all(folder);
            fs::create_directories(folder);
            if (c.data_file)
                write_bytes(data(), *c.data_file);
            write_bytes(folder / "app_data.json.bak", earlier_text);
            const ChildEnd end = run_child(child, {"save", folder.string(), std::to_string(crash_at)});
            ASSERT_TRUE(end.started);
            expect_backup_and_versions_whole(crash_at, c.data_file);
            EXPECT_TRUE(somewhere(earlier_text)) << "lost after a kill at call " << crash_at;
            for (int next_run = 0; next_run < 2; ++next_run) {
                const ChildEnd next = run_child(child, {"save", folder.string(), "0"});
                EXPECT_EQ(next.status, 0);
                expect_backup_and_versions_whole(crash_at, c.data_file);
                EXPECT_TRUE(somewhere(earlier_text))
                    << "lost by run " << next_run + 2 << " after a kill at call " << crash_at;
            }
            if (!end.killed)
                break;
        }
        EXPECT_GT(crash_at, 5);
    }
}

#ifndef _WIN32
// Two stop requests from outside while a save writes its temporary file: the second one ends the
// process as its signal does, but only once the save is over, so that no part of a file is left.
TEST_F(Crash, ASecondStopRequestWaitsForTheSaveUnderWay) {
    Session session;
    add_record(session, "первая");
    ASSERT_TRUE(write_data_file(session, data()).saved());
    add_record(session, "запись 2");

    const ChildEnd end = run_child(child, {"save-stopped", folder.string()});
    ASSERT_TRUE(end.started);
    EXPECT_EQ(end.signal, SIGTERM);
    EXPECT_EQ(read_bytes(data()), serialize_envelope(session.document));
    EXPECT_FALSE(fs::exists(folder / "app_data.json.tmp"));
}
#endif

// A list whose records do not fit is refused like any other file: kept aside, the list empty,
// never an abort. Reading stops at the most records a data file can hold, so that memory stays
// bounded whatever the file; where even that does not fit, the lack of memory is the refusal.
TEST_F(Crash, ARecordListTooBigForMemoryIsRefusedNotAborted) {
    struct Case {
        std::size_t records;  // of "{}", the shortest a record can be
        int megabytes;        // the child's address space (POSIX), 0 for no limit
        std::string expected;
    };
    std::vector<Case> cases = {
        // 200 MB of records would need 3.1 GB.
        {(std::size_t{200} << 20) / 3, 2560,
         "0 В файле данных больше " + std::to_string(max_records) + " записей, он не прочитан; его копия"},
    };
#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
    // Below that bound, but more than 300 MB. (The address space is limited with setrlimit, which
    // AddressSanitizer's reservations do not leave room for.)
    cases.push_back({10'000'000, 300, "0 Записям файла данных не хватило памяти, он не прочитан; его копия"});
#endif
#if defined(__SANITIZE_ADDRESS__)
    cases.front().megabytes = 0;
#endif
    for (const Case& tested : cases) {
        SCOPED_TRACE(tested.records);
        fs::remove_all(folder);
        fs::create_directories(folder);
        {
            std::ofstream out(data(), std::ios::binary);
            out << "[1, 1, [{}";
            std::string many;
            for (int i = 0; i < 4096; ++i)
                many += ",{}";
            for (std::size_t written = 1; written < tested.records; written += 4096)
                out << many;
            out << "]]";
        }
        const fs::path output = folder.parent_path() / (folder.filename().string() + ".out");
        const ChildEnd end =
            run_child(child, {"load", folder.string(), std::to_string(tested.megabytes), output.string()});
        ASSERT_TRUE(end.started);
        EXPECT_FALSE(end.killed);
        EXPECT_EQ(end.signal, 0);
        EXPECT_EQ(end.status, 0);
        EXPECT_TRUE(read_bytes(output).starts_with(tested.expected)) << read_bytes(output);
        fs::remove(output);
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

}  // namespace store
