// Earlier versions beside the data file: what each save keeps, what goes and when, another
// program's file, a clear, restoring, and a disk that refuses the versions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/fault_injection.h"
#include "platform/system.h"
#include "store/store.h"
#include "store/versions_keeping.h"
#include "temp_folder.h"
#include "ui/words.h"

namespace store {

namespace {

constexpr int access_denied =
#ifdef _WIN32
    ERROR_ACCESS_DENIED;
#else
    EACCES;
#endif

class Versions : public TempFolder {
  protected:
    void SetUp() override { override_data_dir_for_tests(folder); }
    void TearDown() override {
        platform::set_fault_plan({});
        override_data_dir_for_tests(std::nullopt);
        TempFolder::TearDown();
    }

    fs::path data() const { return folder / "app_data.json"; }
    fs::path versions() const { return versions_folder(data()); }

    // A session as a start makes it of the data file there is.
    Session started() const { return load_session(data()).session; }

    // A version that a run of another day made: its name, with as many bytes as told (a sparse
    // file, so that a budget of gigabytes costs no disk).
    fs::path fake_version(std::uint64_t number, const char* stamp, const char* why, bool pinned,
                          std::uint64_t size = 100) const {
        fs::create_directories(versions());
        char name[96];
        std::snprintf(name, sizeof name, "%06llu-%s.%s.1%s.json", static_cast<unsigned long long>(number),
                      stamp, why, pinned ? ".pinned" : "");
        const fs::path file = versions() / name;
        write_bytes(file, "{}");
        fs::resize_file(file, size);
        return file;
    }

    std::vector<std::uint64_t> numbers() const {
        std::vector<std::uint64_t> kept;
        for (const Version& version : list_versions(data()))
            kept.push_back(version.number);
        return kept;
    }
};

std::vector<std::uint64_t> range(std::uint64_t from, std::uint64_t down_to) {
    std::vector<std::uint64_t> numbers;
    for (std::uint64_t n = from; n >= down_to; --n)
        numbers.push_back(n);
    return numbers;
}

TEST_F(Versions, EachSaveKeepsTheFileItReplaces) {
    Session first;
    add_record(first, "Купить молоко");
    ASSERT_TRUE(save(first).saved());
    EXPECT_TRUE(list_versions(data()).empty());  // nothing was replaced

    Session session = started();
    const std::string as_loaded = read_bytes(data());
    std::vector<std::string> saved_texts;
    for (const char* title : {"Хлеб", "Сыр", "Чай"}) {
        add_record(session, title);
        ASSERT_TRUE(save(session).saved());
        saved_texts.push_back(read_bytes(data()));
    }
    const std::vector<Version> kept = list_versions(data());
    ASSERT_EQ(kept.size(), 3u);
    // Newest first: the list as this run loaded it is the oldest.
    EXPECT_EQ(read_bytes(kept[2].file), as_loaded);
    EXPECT_EQ(kept[2].why, VersionWhy::loaded);
    EXPECT_EQ(kept[2].records, 1u);
    EXPECT_EQ(kept[2].first_titles, std::vector<std::string>{"Купить молоко"});
    EXPECT_EQ(read_bytes(kept[0].file), saved_texts[1]);
    EXPECT_EQ(kept[0].why, VersionWhy::saved);
    EXPECT_EQ(kept[0].records, 3u);
    EXPECT_EQ(kept[0].first_titles, (std::vector<std::string>{"Купить молоко", "Хлеб", "Сыр"}));
    EXPECT_FALSE(kept[0].pinned);
    EXPECT_GT(kept[0].number, kept[1].number);
    EXPECT_EQ(kept[0].kept_at.size(), 15u);
#ifndef _WIN32
    // A second name of the replaced file, as the backup is: no copy, no room.
    EXPECT_TRUE(
        platform::file_identity(kept[0].file)->same_file(*platform::file_identity(backup_file_path(data()))));
#endif
}

// Ctrl+S pressed again and again with nothing changed writes the same list: the distinct lists
// before it stay, and none is pushed out by copies of one list. The list a run loaded is kept
// once even where nothing changed: the file may hold what a save drops (unknown members).
TEST_F(Versions, SavesWithNothingChangedKeepNoVersion) {
    write_bytes(data(), "{\"schema\": 1, \"next_id\": 2, \"items\": [[1, \"от руки\"]], \"note\": 1}");
    Session session = started();
    ASSERT_TRUE(save(session).saved());
    add_record(session, "вторая");
    ASSERT_TRUE(save(session).saved());
    for (int press = 0; press < 25; ++press)
        ASSERT_TRUE(save(session).saved());
    const std::vector<Version> kept = list_versions(data());
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].why, VersionWhy::loaded);
    EXPECT_TRUE(read_bytes(kept[1].file).ends_with("\"note\": 1}"));
    EXPECT_EQ(kept[0].records, 1u);
    // An edit and its undo write the same bytes again: no version of them either.
    set_title(session, session.document.items[0].key, "правка");
    ASSERT_TRUE(undo(session));
    ASSERT_TRUE(save(session).saved());
    EXPECT_EQ(list_versions(data()).size(), 2u);
    // A title changed to one of the same length is a change, though the file keeps its size.
    session.document.items[0].title = "от ноги";
    note_change(session);
    ASSERT_TRUE(save(session).saved());
    EXPECT_EQ(list_versions(data()).size(), 3u);
}

TEST_F(Versions, TheFirstTitlesAreReadFromTheHeadOfALongListInEitherForm) {
    fs::create_directories(versions());
    std::string text =
        "{\"schema\": 1, \"next_id\": 9, \"extra\": {\"a\": [1, 2]}, \"items\": [[1, \"один\"], {\"id\": 2}, "
        "{\"title\": \"три\", \"id\": 3}, [4, \"четыре\"]";
    for (int i = 0; i < 20000; ++i)
        text += ", [5, \"дальше\"]";
    text += "], \"dark\": true}";
    write_bytes(versions() / "000001-20270105-101010.saved.20004.json", text);
    write_bytes(versions() / "000002-20270105-101011.loaded.1.json", "[1, 2, [[1, \"массив\"]], false]");
    write_bytes(versions() / "notes.txt", "не версия");
    write_bytes(versions() / "000003-20270105-101012.unknown.1.json", "{}");
    const std::vector<Version> listed = list_versions(data());
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].first_titles, std::vector<std::string>{"массив"});
    // A record without a title reads as one with an empty title.
    EXPECT_EQ(listed[1].first_titles, (std::vector<std::string>{"один", "", "три"}));
    EXPECT_EQ(listed[1].records, 20004u);
}

TEST_F(Versions, TheLastTwentyAndTheListsRunsLoadedStay) {
    // 30 days ago and more; a recent one; the pinned ones of any age; then 25 ordinary ones.
    fake_version(1, "20200101-000000", "loaded", false);
    fake_version(2, "20200102-000000", "loaded", false);
    fake_version(3, "20200103-000000", "other-program", true);
    fake_version(4, "20200104-000000", "saved", false);
    const std::string now = platform::local_time_stamp();
    fake_version(5, now.c_str(), "loaded", false);
    for (std::uint64_t n = 6; n <= 30; ++n)
        fake_version(n, now.c_str(), "saved", false);
    write_bytes(versions() / "notes.txt", "не версия");
    write_bytes(versions() / "000031-20270105-101012.saved.1.json.partial", "{");

    prune_versions(read_versions(data()), 1000, now);
    std::vector<std::uint64_t> expected = range(30, 11);  // the last twenty
    expected.push_back(5);                                // loaded within 30 days
    expected.push_back(3);                                // pinned
    EXPECT_EQ(numbers(), expected);
    EXPECT_TRUE(fs::exists(versions() / "notes.txt"));  // no file of ours is no version
    EXPECT_FALSE(fs::exists(versions() / "000031-20270105-101012.saved.1.json.partial"));

    // However old, the newest list that a run loaded stays.
    fs::remove_all(versions());
    fake_version(1, "20200101-000000", "loaded", false);
    fake_version(2, "20200102-000000", "loaded", false);
    for (std::uint64_t n = 3; n <= 25; ++n)
        fake_version(n, "20200103-000000", "saved", false);
    prune_versions(read_versions(data()), 1000, now);
    expected = range(25, 6);
    expected.push_back(2);
    EXPECT_EQ(numbers(), expected);
}

TEST_F(Versions, TheBudgetLetsTheOldestUnpinnedGoFirst) {
    const std::string now = platform::local_time_stamp();
    const std::uint64_t floor = versions_budget_floor;
    EXPECT_EQ(versions_budget(1000), floor);
    EXPECT_EQ(versions_budget(floor / 4), floor);
    EXPECT_EQ(versions_budget(floor / 4 + 1), floor + 4);
    const struct {
        const char* name;
        std::uint64_t data_size;
        std::uint64_t each;  // of versions 1 to 4: 1 loaded, 2 pinned, 3 and 4 saved
        std::vector<std::uint64_t> kept;
    } cases[] = {
        {"at the budget", 1000, floor / 4, {4, 3, 2, 1}},
        // The oldest unpinned that is not the latest list a run loaded goes, and that is enough.
        {"a byte over", 1000, floor / 4 + 1, {4, 2, 1}},
        {"four times the data file", floor, floor, {4, 3, 2, 1}},
        {"the pinned alone over it", 1000, floor * 2, {2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(versions());
        fake_version(1, now.c_str(), "loaded", false, c.each);
        fake_version(2, now.c_str(), "before-clear", true, c.each);
        fake_version(3, now.c_str(), "saved", false, c.each);
        fake_version(4, now.c_str(), "saved", false, c.each);
        prune_versions(read_versions(data()), c.data_size, now);
        EXPECT_EQ(numbers(), c.kept);
    }
}

TEST_F(Versions, AnotherProgramsFileIsPinnedBeforeTheSaveReplacesIt) {
    Session first;
    add_record(first, "моя");
    ASSERT_TRUE(save(first).saved());
    Session other;
    add_record(other, "чужая 1");
    add_record(other, "чужая 2");
    const std::string theirs = serialize_envelope(other.document);

    const struct {
        const char* name;
        void (*meddle)(const fs::path& data, const std::string& theirs);
        bool removed;
    } cases[] = {
        {"renamed over it",
         [](const fs::path& data, const std::string& theirs) {
             write_bytes(fs::path(data) += ".theirs", theirs);
             fs::rename(fs::path(data) += ".theirs", data);
         },
         false},
        {"written in place",
         [](const fs::path& data, const std::string& theirs) { write_bytes(data, theirs); }, false},
        {"removed", [](const fs::path& data, const std::string&) { fs::remove(data); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = started();
        add_record(session, "ещё");
        ASSERT_TRUE(save(session).saved());
        c.meddle(data(), theirs);
        add_record(session, "и ещё");
        const SaveOutcome saved = save(session);
        ASSERT_TRUE(saved.saved());
        ASSERT_TRUE(saved.other_program);
        EXPECT_EQ(saved.other_program->removed, c.removed);
        EXPECT_EQ(read_bytes(data()), serialize_envelope(session.document));
        if (c.removed) {
            EXPECT_EQ(ui::other_program_text(*saved.other_program),
                      "Файл данных удалила другая программа; записан список из окна");
        } else {
            ASSERT_TRUE(saved.other_program->kept);
            EXPECT_EQ(read_bytes(*saved.other_program->kept), theirs);
            const Version newest = list_versions(data()).front();
            EXPECT_EQ(newest.file, *saved.other_program->kept);
            EXPECT_TRUE(newest.pinned);
            EXPECT_EQ(newest.why, VersionWhy::other_program);
            EXPECT_EQ(newest.records, 2u);
            EXPECT_EQ(
                ui::other_program_text(*saved.other_program),
                "Файл данных изменила другая программа; её файл сохранён в версиях: " +
                    platform::display_path(fs::path("app_data.json.versions") / newest.file.filename()) +
                    " (окно «Версии»)");
        }
        // The file this save wrote is its own again: the next save says nothing of others.
        add_record(session, "своя");
        EXPECT_FALSE(save(session).other_program);
    }
}

TEST_F(Versions, AnotherProgramsFileThatCannotBeKeptIsNotReplaced) {
    Session session;
    add_record(session, "моя");
    ASSERT_TRUE(save(session).saved());
    session = started();
    write_bytes(fs::path(data()) += ".theirs", "{\"чужой\": true}");
    fs::rename(fs::path(data()) += ".theirs", data());
    add_record(session, "ещё");
    // No second name and no copy: the files a save creates are the backup's copy, the temporary
    // file and then the version's copy.
    platform::set_fault_plan({{platform::FileCall::link, 1, 1000, access_denied},
                              {platform::FileCall::create, 3, 1000, access_denied}});
    const SaveOutcome saved = save(session);
    platform::set_fault_plan({});
    ASSERT_FALSE(saved.saved());
    EXPECT_EQ(saved.failure->step, SaveOutcome::Step::other_file_stays);
    EXPECT_EQ(read_bytes(data()), "{\"чужой\": true}");
    EXPECT_EQ(read_bytes(fs::path(data()) += ".tmp"), serialize_envelope(session.document));
    EXPECT_EQ(ui::save_failure_text(*saved.failure),
              "замена файла: файл данных изменила другая программа, а сохранить его в версиях не удалось (" +
                  platform::os_error_text(access_denied) + "), он останется как есть");
    // Once it can be kept, the next change is saved and their file is a version.
    add_record(session, "и ещё");
    const SaveOutcome again = save(session);
    ASSERT_TRUE(again.saved());
    ASSERT_TRUE(again.other_program && again.other_program->kept);
    EXPECT_EQ(read_bytes(*again.other_program->kept), "{\"чужой\": true}");
}

TEST_F(Versions, AVersionThatCannotBeKeptNeverStopsTheSaveAndIsToldOnce) {
    Session session;
    add_record(session, "первая");
    ASSERT_TRUE(save(session).saved());
    const auto refuse_versions = [] {
        platform::set_fault_plan({{platform::FileCall::link, 1, 1000, access_denied},
                                  {platform::FileCall::create, 3, 1000, access_denied}});
    };
    const auto save_refused = [&] {
        add_record(session, "запись");
        refuse_versions();
        SaveOutcome saved = save(session);
        platform::set_fault_plan({});
        EXPECT_TRUE(saved.saved());
        EXPECT_EQ(read_bytes(data()), serialize_envelope(session.document));
        return saved;
    };
    const SaveOutcome told = save_refused();
    ASSERT_TRUE(told.version_not_kept);
    EXPECT_EQ(ui::version_not_kept_text(*told.version_not_kept),
              "прежний список не сохранён в версиях (" + platform::os_error_text(access_denied) + ")");
    EXPECT_FALSE(save_refused().version_not_kept);
    EXPECT_TRUE(list_versions(data()).empty());
    // A version kept in between: the next failure is news again.
    add_record(session, "снова");
    ASSERT_TRUE(save(session).saved());
    EXPECT_EQ(list_versions(data()).size(), 1u);
    EXPECT_TRUE(save_refused().version_not_kept);
}

// Where versions are copies (no links), a save whose rename fails (a data file another program
// holds) keeps its copy once: the tries after it keep no second copy of the same file.
TEST_F(Versions, ACopyKeptByASaveThatFailedIsNotKeptAgain) {
    Session session;
    add_record(session, "первая");
    ASSERT_TRUE(save(session).saved());
    add_record(session, "вторая");
    // The renames of a save: the backup's copy, the version's copy, the data file (and, on
    // Windows, its tries again while it seems held).
    platform::set_fault_plan({{platform::FileCall::link, 1, 1000, access_denied},
                              {platform::FileCall::rename, 3, 1000, access_denied}});
    EXPECT_FALSE(save(session).saved());
    platform::set_fault_plan({{platform::FileCall::link, 1, 1000, access_denied}});
    ASSERT_TRUE(save(session).saved());
    const std::vector<Version> kept = list_versions(data());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].records, 1u);
}

TEST_F(Versions, AClearedListIsPinned) {
    Session session;
    for (const char* title : {"раз", "два"})
        add_record(session, title);
    ASSERT_TRUE(save(session).saved());
    const std::string before_clear = read_bytes(data());
    clear_records(session);
    add_record(session, "новая");
    ASSERT_TRUE(save(session).saved());
    for (int i = 0; i < 30; ++i) {
        add_record(session, "ещё " + std::to_string(i));
        ASSERT_TRUE(save(session).saved());
    }
    const std::vector<Version> kept = list_versions(data());
    const auto pinned = std::find_if(kept.begin(), kept.end(), [](const Version& v) { return v.pinned; });
    ASSERT_NE(pinned, kept.end());
    EXPECT_EQ(pinned->why, VersionWhy::before_clear);
    EXPECT_EQ(read_bytes(pinned->file), before_clear);
    EXPECT_EQ(std::count_if(kept.begin(), kept.end(), [](const Version& v) { return v.pinned; }), 1);
}

TEST_F(Versions, ARestoreIsOneChangeThatUndoTakesBack) {
    Session session;
    for (const char* title : {"первая", "вторая"})
        add_record(session, title);
    ASSERT_TRUE(save(session).saved());
    clear_records(session);
    add_record(session, "после очистки");  // id 3
    ASSERT_TRUE(save(session).saved());
    const Version pinned = list_versions(data()).front();
    ASSERT_EQ(pinned.records, 2u);

    const std::vector<Item> current = session.document.items;
    const std::uint64_t changes = session.changes;
    EXPECT_EQ(restore_version(session, pinned).what, Restored::restored);
    ASSERT_EQ(session.document.items.size(), 2u);
    EXPECT_EQ(session.document.items[1].title, "вторая");
    EXPECT_EQ(session.document.next_id, 4u);  // never back
    EXPECT_TRUE(session.dirty);
    EXPECT_GT(session.changes, changes);
    EXPECT_EQ(restore_version(session, pinned).what, Restored::same_list);
    EXPECT_EQ(undo(session), Step::Kind::restore);
    EXPECT_EQ(session.document.items, current);
    EXPECT_EQ(redo(session), Step::Kind::restore);
    EXPECT_EQ(session.document.items.size(), 2u);

    // The save writes it, and the list it replaced is a version then.
    ASSERT_TRUE(save(session).saved());
    EXPECT_EQ(list_versions(data()).front().records, 1u);

    write_bytes(versions() / "000100-20270105-101010.saved.x.json", "не список");
    EXPECT_EQ(restore_version(session, list_versions(data()).front()).what, Restored::not_a_list);
    Version gone = pinned;
    gone.file = versions() / "000101-20270105-101010.saved.1.json";
    EXPECT_EQ(restore_version(session, gone).what, Restored::unreadable);

    ASSERT_TRUE(remove_version(pinned));
    EXPECT_FALSE(fs::exists(pinned.file));
}

// Two copies of the program on one data folder, saving in turn: each finds the other's file and
// keeps it. Every list either of them saved is still on the disk.
TEST_F(Versions, TwoCopiesSavingInTurnLoseNoList) {
    Session seed;
    add_record(seed, "общая");
    ASSERT_TRUE(save(seed).saved());
    Session a = started(), b = started();
    std::vector<std::string> written;
    for (int round = 0; round < 5; ++round) {
        for (Session* copy : {&a, &b}) {
            add_record(*copy, (copy == &a ? "a " : "b ") + std::to_string(round));
            ASSERT_TRUE(save(*copy).saved());
            written.push_back(read_bytes(data()));
        }
    }
    std::vector<std::string> on_disk = {read_bytes(data())};
    for (const Version& version : list_versions(data()))
        on_disk.push_back(read_bytes(version.file));
    for (const std::string& text : written)
        EXPECT_NE(std::find(on_disk.begin(), on_disk.end(), text), on_disk.end()) << text;
}

}  // namespace

}  // namespace store
