// Start-up's load: the file's state, the silent default, and the rescue of a refused file.

#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>
#include <fstream>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/fault_injection.h"
#include "platform/system.h"
#include "store/store.h"
#include "temp_folder.h"
#include "ui/words.h"

namespace store {

namespace {

class Load : public TempFolder {
  protected:
    void SetUp() override { override_data_dir_for_tests(folder); }
    void TearDown() override {
        override_data_dir_for_tests(std::nullopt);
        TempFolder::TearDown();
    }

    fs::path data() const { return folder / "app_data.json"; }

    std::vector<fs::path> rejected_copies() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with("app_data.json.rejected-"))
                found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        return found;
    }

    // What a start makes of the data file, with the error line the window shows for it.
    struct Started {
        Session session;
        std::string said;  // empty for none
    };
    static Started start() {
        Loaded loaded = load_session();
        return {std::move(loaded.session), ui::start_problem_text(loaded)};
    }

    static void expect_default_state(const Started& app) {
        EXPECT_TRUE(app.session.document.items.empty());
        EXPECT_EQ(app.session.document.next_id, 1u);
        EXPECT_EQ(app.session.document.schema, current_schema);
        EXPECT_TRUE(app.session.document.dark);
        EXPECT_FALSE(app.session.dirty);
    }
};

TEST_F(Load, MissingFileGivesTheDefaultStateSilently) {
    const Started app = start();
    expect_default_state(app);
    EXPECT_EQ(app.said, "");
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(Load, ReadsTheFileAndWritesItsSchemaBack) {
    write_bytes(
        data(),
        "{\"schema\":7,\"next_id\":3,\"items\":[[2,\"b\"],{\"id\":9,\"title\":\"a\"}],\"dark\":false}");
    Started app = start();
    EXPECT_EQ(app.said, "");
    EXPECT_EQ(app.session.document.schema, 7u);
    EXPECT_EQ(app.session.document.next_id, 3u);  // below an id present: taken as it is
    EXPECT_EQ(app.session.document.items, (std::vector<Item>{{2, "b"}, {9, "a"}}));
    EXPECT_FALSE(app.session.document.dark);
    EXPECT_FALSE(app.session.dirty);

    ASSERT_TRUE(write_data_file(app.session).saved());
    EXPECT_NE(read_bytes(data()).find("\"schema\": 7,"), std::string::npos);
}

// A long list arrives in many pieces of the file; a title, a name or a UTF-8 sequence cut by a
// piece's end reads as a whole. A fault at the very end is still a refusal.
TEST_F(Load, LongFileIsReadWholeInPieces) {
    DataEnvelope written;
    for (std::uint64_t id = 1; id <= 20000; ++id) {
        written.items.push_back(
            {id, (id % 3 == 0 ? "задача — \"номер\" " : "task\tnumber ") + std::to_string(id)});
    }
    written.next_id = 20001;
    written.dark = false;
    const std::string text = serialize_envelope(written);
    ASSERT_GT(text.size(), std::size_t{1} << 20);
    write_bytes(data(), text);
    const Started app = start();
    EXPECT_EQ(app.said, "");
    EXPECT_EQ(app.session.document.items, written.items);
    EXPECT_EQ(app.session.document.next_id, 20001u);
    EXPECT_FALSE(app.session.document.dark);

    write_bytes(data(), text + ",");
    const Started refused = start();
    expect_default_state(refused);
    EXPECT_TRUE(refused.said.starts_with("Файл данных не прочитан")) << refused.said;
    ASSERT_EQ(rejected_copies().size(), 1u);
    EXPECT_EQ(read_bytes(rejected_copies()[0]), text + ",");
}

// Nothing but a regular file is ever opened for reading: a pipe would block the start for good.
TEST_F(Load, WhatIsNoRegularFileIsReportedAndNeverRead) {
    struct Odd {
        const char* what;
        void (*make)(const fs::path&);
        bool saves;  // a save can put a data file in its place
    };
    std::vector<Odd> odds = {
        {"folder", [](const fs::path& p) { fs::create_directories(p / "inner"); }, false}};
#ifndef _WIN32
    odds.push_back({"pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, true});
    odds.push_back({"loop of links", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }, true});
#endif
    for (const Odd& odd : odds) {
        SCOPED_TRACE(odd.what);
        fs::remove_all(folder);
        fs::create_directories(folder);
        odd.make(data());
        Started app = start();
        EXPECT_TRUE(app.session.document.items.empty());
        EXPECT_EQ(app.said,
                  "На месте файла данных не обычный файл, он не прочитан: " + platform::display_path(data()));
        EXPECT_TRUE(rejected_copies().empty());

        add_record(app.session, "x");
        const SaveOutcome saved = write_data_file(app.session);
        EXPECT_EQ(saved.saved(), odd.saves) << (saved.saved() ? "" : ui::save_failure_text(*saved.failure));
        if (odd.saves)
            EXPECT_EQ(read_bytes(data()), serialize_envelope(app.session.document));
    }
}

// A refused file is kept aside before any save can push it out through the backup, and it is
// kept once: a start on the same file again finds the earlier copy.
TEST_F(Load, RefusedFileIsKeptOnceUnderANameNoSaveTouches) {
    const std::string legacy = "{\"schema\":1,\"next_id\":2,\"items\":[[1,\"caf\xE9\"]]}";  // not UTF-8
    write_bytes(data(), legacy);

    const Started first = start();
    expect_default_state(first);
    auto copies = rejected_copies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(read_bytes(copies[0]), legacy);
    EXPECT_EQ(read_bytes(data()), legacy);  // left as it was until a save
    EXPECT_EQ(first.said, "Файл данных не прочитан; его копия сохранена как " +
                              platform::display_path(copies[0].filename()));
    // A file of its own: what is written into the data file in place (an editor, a redirection)
    // does not reach it.
    EXPECT_FALSE(platform::file_identity(copies[0])->same_file(*platform::file_identity(data())));
    {
        std::fstream in_place(data(), std::ios::in | std::ios::out | std::ios::binary);
        in_place << "[]";
    }
    EXPECT_EQ(read_bytes(copies[0]), legacy);
    write_bytes(data(), legacy);
    EXPECT_FALSE(fs::exists(folder / "app_data.json.rejected.tmp"));

    // Again: the same file, no second copy.
    EXPECT_EQ(start().said, first.said);
    EXPECT_EQ(rejected_copies().size(), 1u);

    // The same bytes in a new file (copied back by hand, say): still no second copy.
    fs::remove(data());
    write_bytes(data(), legacy);
    EXPECT_EQ(start().said, first.said);
    EXPECT_EQ(rejected_copies().size(), 1u);

    // Other refused bytes are another file to keep.
    const std::string other = legacy + "]";
    write_bytes(data(), other);
    const Started second = start();
    EXPECT_NE(second.said, first.said);
    copies = rejected_copies();
    ASSERT_EQ(copies.size(), 2u);

    // Saves replace the data file and its backup; the copies stay.
    ASSERT_TRUE(write_data_file(second.session).saved());
    ASSERT_TRUE(write_data_file(second.session).saved());
    ASSERT_TRUE(write_data_file(second.session).saved());
    EXPECT_EQ(read_bytes(data()), serialize_envelope(second.session.document));
    EXPECT_EQ(read_bytes(copies[0]).size() + read_bytes(copies[1]).size(), legacy.size() + other.size());
    for (const fs::path& copy : copies) {
        const std::string kept = read_bytes(copy);
        EXPECT_TRUE(kept == legacy || kept == other);
    }
}

// A file far larger than any list is refused unread, and kept as it is.
TEST_F(Load, HugeFileIsRefusedUnreadAndKept) {
    {
        std::ofstream create(data(), std::ios::binary);
        create << "{";
    }
    fs::resize_file(data(), std::uintmax_t{600} << 20);  // sparse: no disk space taken
    const Started app = start();
    expect_default_state(app);
    ASSERT_EQ(rejected_copies().size(), 1u);
    EXPECT_EQ(app.said, "Файл данных больше 512 МБ и не прочитан; его копия сохранена как " +
                            platform::display_path(rejected_copies()[0].filename()));
    EXPECT_EQ(fs::file_size(rejected_copies()[0]), std::uintmax_t{600} << 20);
    EXPECT_EQ(start().said, app.said);  // kept once
}

// How the file is kept where the file system refuses what comes first: a copy of its own, else a
// second name (said to be the same file), else the file moved aside; where nothing works, saves
// never replace it.
TEST_F(Load, RefusedFileIsKeptByWhatTheFileSystemAllows) {
    const std::string refused = "[1, 2]";
#ifdef _WIN32
    const int denied = 5;  // ERROR_ACCESS_DENIED
#else
    const int denied = EACCES;
#endif
    using platform::FileCall;
    const platform::FaultRule no_copy{FileCall::create, 1, 1000, denied};
    const platform::FaultRule no_link{FileCall::link, 1, 1000, denied};
    const platform::FaultRule no_rename{FileCall::rename, 1, 1000, denied};
    auto start_with = [](std::vector<platform::FaultRule> faults) {
        platform::set_fault_plan(std::move(faults));
        Started app = start();
        platform::set_fault_plan({});
        return app;
    };
    auto kept_name = [this] { return platform::display_path(rejected_copies().at(0).filename()); };
    auto same_file = [](const fs::path& a, const fs::path& b) {
        return platform::file_identity(a)->same_file(*platform::file_identity(b));
    };

    // No copy (no room, say): a second name, which is no copy, and said so. The next start finds it.
    write_bytes(data(), refused);
    Started app = start_with({no_copy});
    ASSERT_EQ(rejected_copies().size(), 1u);
    EXPECT_EQ(app.said, "Файл данных не прочитан; копию сделать не удалось (" +
                            platform::os_error_text(denied) + "), у него теперь второе имя " + kept_name() +
                            " (это тот же файл, а не копия)");
    EXPECT_TRUE(same_file(data(), rejected_copies()[0]));
    EXPECT_EQ(start().said, "Файл данных не прочитан; у него уже есть второе имя " + kept_name() +
                                " (это тот же файл, а не копия)");
    EXPECT_EQ(rejected_copies().size(), 1u);

    // Nor a second name: moved aside, so that the start finds no data file.
    fs::remove(rejected_copies()[0]);
    app = start_with({no_copy, no_link});
    ASSERT_EQ(rejected_copies().size(), 1u);
    EXPECT_EQ(app.said, "Файл данных не прочитан; он перенесён в " + kept_name());
    EXPECT_EQ(read_bytes(rejected_copies()[0]), refused);
    EXPECT_FALSE(fs::exists(data()));

    // Nothing works: the file stays where it is, and no save replaces it, while what the user
    // added is written beside it.
    fs::rename(rejected_copies()[0], data());
    app = start_with({no_copy, no_link, no_rename});
    EXPECT_TRUE(rejected_copies().empty());
    EXPECT_EQ(app.said, "Файл данных не прочитан; отложить его не удалось (" +
                            platform::os_error_text(denied) + "), сохранение его не заменит");
    add_record(app.session, "новая");
    for (int save = 0; save < 2; ++save) {
        const SaveOutcome saved = write_data_file(app.session);
        ASSERT_FALSE(saved.saved());
        EXPECT_EQ(ui::save_failure_text(*saved.failure),
                  "замена файла: прежний файл данных не прочитан и не отложен, он останется как есть");
        EXPECT_EQ(read_bytes(data()), refused);
        EXPECT_EQ(read_bytes(folder / "app_data.json.tmp"), serialize_envelope(app.session.document));
    }
    EXPECT_FALSE(fs::exists(folder / "app_data.json.rejected.tmp"));
}

TEST_F(Load, ByteOrderMarkFileIsRefusedAndKept) {
    const std::string text = "\xEF\xBB\xBF" + serialize_envelope(DataEnvelope{});
    write_bytes(data(), text);
    const Started app = start();
    expect_default_state(app);
    EXPECT_TRUE(app.said.starts_with("Файл данных не прочитан")) << app.said;
    ASSERT_EQ(rejected_copies().size(), 1u);
    EXPECT_EQ(read_bytes(rejected_copies()[0]), text);
}

// An empty or blank file is refused too, but holds nothing to keep: no copy, no message.
TEST_F(Load, EmptyOrBlankFileStartsAsWithNoFile) {
    for (const std::string text : {"", " \r\n\t"}) {
        write_bytes(data(), text);
        const Started app = start();
        expect_default_state(app);
        EXPECT_EQ(app.said, "");
    }
    EXPECT_TRUE(rejected_copies().empty());
}

// A data file that is missing or was not loaded (empty, cut short, refused) beside the backup of an
// earlier run: that backup may be the only whole list left. It is pinned as a version before any
// save, the status bar says where, and it outlives every save of this run and of the runs after
// it; the backup itself follows every save again, as in any other run.
TEST_F(Load, AnEarlierBackupIsPinnedAndOutlivesEverySaveOfTheRunsThatFollow) {
    DataEnvelope earlier;
    for (std::uint64_t id = 1; id <= 300; ++id)
        earlier.items.push_back({id, "запись " + std::to_string(id)});
    earlier.next_id = 301;
    const std::string backup_text = serialize_envelope(earlier);
    const fs::path backup = folder / "app_data.json.bak";
    const struct {
        const char* name;
        std::optional<std::string> data_file;  // none: missing
        const char* message_start;
    } cases[] = {
        {"missing", std::nullopt, "Файл данных не найден; прежний список сохранён в версиях: "},
        {"empty", "", "Файл данных пуст; прежний список сохранён в версиях: "},
        {"blank", " \n", "Файл данных пуст; прежний список сохранён в версиях: "},
        {"cut in half", backup_text.substr(0, backup_text.size() / 2), "Файл данных не прочитан; его копия"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(versions_folder(data()));
        for (const auto& entry : fs::directory_iterator(folder))
            fs::remove(entry.path());
        if (c.data_file)
            write_bytes(data(), *c.data_file);
        write_bytes(backup, backup_text);

        Started app = start();
        expect_default_state(app);
        const std::vector<Version> pinned = list_versions(data());
        ASSERT_EQ(pinned.size(), 1u);
        EXPECT_TRUE(pinned[0].pinned);
        EXPECT_EQ(pinned[0].why, VersionWhy::earlier_backup);
        EXPECT_EQ(pinned[0].records, 300u);
        EXPECT_EQ(read_bytes(pinned[0].file), backup_text);
        EXPECT_TRUE(app.said.starts_with(c.message_start)) << app.said;
        EXPECT_TRUE(app.said.ends_with(
            "; прежний список сохранён в версиях: " +
            platform::display_path(fs::path("app_data.json.versions") / pinned[0].file.filename()) +
            " (окно «Версии»)"))
            << app.said;

        // Every save makes its backup; two in turn leave the first one's text in it.
        add_record(app.session, "новая");
        std::string saved_before;
        for (int save = 0; save < 3; ++save) {
            ASSERT_TRUE(store::save(app.session).saved());
            const std::string now = read_bytes(data());
            EXPECT_EQ(now, serialize_envelope(app.session.document));
            if (save > 0)
                EXPECT_EQ(read_bytes(backup), saved_before);
            saved_before = now;
            add_record(app.session, "ещё " + std::to_string(save));
        }
        // The next run loads what this one saved and saves many times over: the pin holds.
        Started next = start();
        EXPECT_EQ(next.said, "");
        for (int save = 0; save < 25; ++save) {
            add_record(next.session, "и ещё " + std::to_string(save));
            ASSERT_TRUE(store::save(next.session).saved());
        }
        EXPECT_EQ(read_bytes(pinned[0].file), backup_text);
        // The data file gone again: its backup is pinned, by the first start that finds it so.
        if (!c.data_file) {
            const auto pins = [&] {
                const auto versions = list_versions(data());
                return std::count_if(versions.begin(), versions.end(),
                                     [](const Version& v) { return v.pinned; });
            };
            fs::remove(data());
            (void)start();
            EXPECT_EQ(pins(), 2);
            (void)start();
            EXPECT_EQ(pins(), 2);
        }
    }
}

// A start that has a list to load, or finds no earlier list, says nothing and pins nothing.
TEST_F(Load, AStartWithNothingToRescueSaysNothing) {
    Started fresh = start();
    EXPECT_EQ(fresh.said, "");
    add_record(fresh.session, "первая");
    ASSERT_TRUE(store::save(fresh.session).saved());
    Started loaded = start();
    EXPECT_EQ(loaded.said, "");
    EXPECT_TRUE(list_versions(data()).empty());
}

#ifndef _WIN32
// Permission bits do not stop root, so this runs only as an ordinary user.
TEST_F(Load, FileThatCannotBeReadIsReported) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    write_bytes(data(), serialize_envelope(DataEnvelope{}));
    fs::permissions(data(), fs::perms::none);
    const Started app = start();
    expect_default_state(app);
    ASSERT_EQ(rejected_copies().size(), 1u);
    EXPECT_EQ(app.said, "Файл данных не удалось прочитать (" + platform::os_error_text(EACCES) +
                            "); его копия сохранена как " +
                            platform::display_path(rejected_copies()[0].filename()));
    ASSERT_TRUE(write_data_file(app.session).saved());
    ASSERT_TRUE(write_data_file(app.session).saved());
    fs::permissions(rejected_copies()[0], fs::perms::owner_read);
    EXPECT_EQ(read_bytes(rejected_copies()[0]), serialize_envelope(DataEnvelope{}));
}
#endif

}  // namespace

}  // namespace store
