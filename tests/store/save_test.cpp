// The save's outcomes on real files: what the data, temporary and backup files hold afterwards.

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/system.h"
#include "store/store.h"
#include "temp_folder.h"
#include "ui/words.h"
#ifdef _WIN32
#include "../windows/wine.h"
#endif

namespace store {

namespace {

class Save : public TempFolder {
  protected:
    void SetUp() override { override_data_dir_for_tests(folder); }
    void TearDown() override {
        override_data_dir_for_tests(std::nullopt);
        TempFolder::TearDown();
    }

    static Session with_titles(std::vector<std::string> titles) {
        Session session;
        for (auto& title : titles)
            add_record(session, title);
        return session;
    }

    // A failed save's message as the window words it.
    static std::string message_of(const SaveOutcome& saved) {
        return saved.saved() ? std::string() : ui::save_failure_text(*saved.failure);
    }

    fs::path data() const { return folder / "app_data.json"; }
    fs::path temporary() const { return folder / "app_data.json.tmp"; }
    fs::path backup() const { return folder / "app_data.json.bak"; }

    // A folder that holds a file, so that nothing can replace or remove it.
    static void make_non_empty_folder(const fs::path& where) {
        fs::create_directories(where);
        write_bytes(where / "keep", "x");
    }
};

TEST_F(Save, FirstSaveCreatesTheDataFileAndNoBackup) {
    const Session session = with_titles({"one"});
    auto saved = write_data_file(session);
    ASSERT_TRUE(saved.saved()) << message_of(saved);
    EXPECT_EQ(read_bytes(data()), serialize_envelope(session.document));
    EXPECT_FALSE(fs::exists(backup()));
    EXPECT_FALSE(fs::exists(temporary()));
}

TEST_F(Save, SecondSaveKeepsTheFirstTextAsBackup) {
    Session session = with_titles({"one"});
    ASSERT_TRUE(write_data_file(session).saved());
    const std::string first = serialize_envelope(session.document);
    add_record(session, "two");
    ASSERT_TRUE(write_data_file(session).saved());
    EXPECT_EQ(read_bytes(backup()), first);
    EXPECT_EQ(read_bytes(data()), serialize_envelope(session.document));

    // Unchanged since: backup and data file end up alike.
    ASSERT_TRUE(write_data_file(session).saved());
    EXPECT_EQ(read_bytes(backup()), read_bytes(data()));
}

// A long list is written in pieces; the file must still be exactly the text, across the seams
// and with a title larger than any piece.
TEST_F(Save, LongListIsWrittenExactly) {
    Session session;
    for (std::uint64_t id = 1; id <= 20000; ++id) {
        session.document.items.push_back(
            {id, id % 7 ? "запись " + std::to_string(id) : "\"escaped\"\t" + std::to_string(id)});
    }
    session.document.items[12345].title = std::string(700000, 'w') + "\n" + std::string(300000, 'q');
    ASSERT_TRUE(write_data_file(session).saved());
    EXPECT_TRUE(read_bytes(data()) == serialize_envelope(session.document));
    auto parsed = parse_envelope(read_bytes(data()));
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_TRUE(parsed->items == session.document.items);
}

TEST_F(Save, CreatesAMissingDataFolder) {
    const fs::path nested = folder / "a" / "b" / "app_data.json";
    ASSERT_TRUE(write_data_file(Session{}, nested).saved());
    EXPECT_EQ(read_bytes(nested), serialize_envelope(DataEnvelope{}));
}

TEST_F(Save, LeftoverTemporaryFileIsRewrittenWhole) {
    write_bytes(temporary(), std::string(10000, 'z'));
    const Session session = with_titles({"a"});
    ASSERT_TRUE(write_data_file(session).saved());
    EXPECT_EQ(read_bytes(data()), serialize_envelope(session.document));
    EXPECT_FALSE(fs::exists(temporary()));
}

TEST_F(Save, BackupThatCannotBeWrittenDoesNotStopTheSave) {
    ASSERT_TRUE(write_data_file(Session{}).saved());
    make_non_empty_folder(backup());
    const Session session = with_titles({"new"});
    auto saved = write_data_file(session);
    ASSERT_TRUE(saved.saved()) << message_of(saved);
    EXPECT_EQ(read_bytes(data()), serialize_envelope(session.document));
    EXPECT_TRUE(fs::is_directory(backup()));
}

// Step 6: the temporary file cannot be created where a file stands in place of the folder.
TEST_F(Save, TemporaryFileThatCannotBeCreatedFailsTheSave) {
    write_bytes(folder / "blocker", "not a folder");
    const fs::path data_file = folder / "blocker" / "app_data.json";
    auto saved = write_data_file(Session{}, data_file);
    ASSERT_FALSE(saved.saved());
    EXPECT_TRUE(message_of(saved).starts_with("создание файла: ")) << message_of(saved);
    EXPECT_NE(message_of(saved).find(" (os error "), std::string::npos) << message_of(saved);
#ifndef _WIN32
    EXPECT_EQ(message_of(saved), "создание файла: " + platform::os_error_text(ENOTDIR));
#endif
    EXPECT_EQ(read_bytes(folder / "blocker"), "not a folder");
}

// Step 6 with a data file present: the data file stays, the backup holds its current text.
TEST_F(Save, FailedCreateLeavesDataFileAndBacksItUp) {
    const Session before = with_titles({"kept"});
    ASSERT_TRUE(write_data_file(before).saved());
    make_non_empty_folder(temporary());
    auto saved = write_data_file(with_titles({"lost"}));
    ASSERT_FALSE(saved.saved());
    EXPECT_TRUE(message_of(saved).starts_with("создание файла: ")) << message_of(saved);
    EXPECT_EQ(read_bytes(data()), serialize_envelope(before.document));
    EXPECT_EQ(read_bytes(backup()), serialize_envelope(before.document));
}

#ifndef _WIN32
// Step 7: the temporary file's name leads to a device that takes no bytes.
TEST_F(Save, FailedWriteKeepsTheDataFile) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const Session before = with_titles({"kept"});
    ASSERT_TRUE(write_data_file(before).saved());
    fs::create_symlink("/dev/full", temporary());
    auto saved = write_data_file(with_titles({"lost"}));
    ASSERT_FALSE(saved.saved());
    EXPECT_EQ(message_of(saved), "запись: " + platform::os_error_text(ENOSPC));
    EXPECT_EQ(read_bytes(data()), serialize_envelope(before.document));
    EXPECT_EQ(read_bytes(backup()), serialize_envelope(before.document));
}
#endif

// Step 9: a non-empty folder where the data file should be cannot be replaced by a rename.
TEST_F(Save, FailedReplaceKeepsTheCompleteTemporaryFile) {
    make_non_empty_folder(data());
    Session session = with_titles({"pending"});
    auto saved = write_data_file(session);
    ASSERT_FALSE(saved.saved());
    EXPECT_TRUE(message_of(saved).starts_with("замена файла: ")) << message_of(saved);
#ifndef _WIN32
    EXPECT_EQ(message_of(saved), "замена файла: " + platform::os_error_text(EISDIR));
#endif
    EXPECT_EQ(read_bytes(temporary()), serialize_envelope(session.document));
    EXPECT_TRUE(fs::is_directory(data()));
    EXPECT_FALSE(fs::exists(backup()));

    EXPECT_FALSE(save(session).saved());
    EXPECT_TRUE(session.dirty);
}

#ifdef _WIN32
// On Windows a read-only data file stops the rename with access denied.
TEST_F(Save, ReadOnlyDataFileFailsTheReplace) {
    if (running_under_wine())
        GTEST_SKIP() << "Wine's MoveFileExW replaces a read-only file, Windows refuses it";
    ASSERT_TRUE(write_data_file(Session{}).saved());
    fs::permissions(data(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    Session session = with_titles({"pending"});
    auto saved = write_data_file(session);
    fs::permissions(data(), fs::perms::owner_write, fs::perm_options::add);
    ASSERT_FALSE(saved.saved());
    EXPECT_EQ(message_of(saved), "замена файла: " + platform::os_error_text(5));
    EXPECT_EQ(read_bytes(temporary()), serialize_envelope(session.document));
}
#endif

// A text larger than the reader takes would lose the whole list at the next start: the save
// refuses it before it touches any file. Titles of control characters, written six bytes each.
TEST_F(Save, TextTheNextStartWouldRefuseIsNeverWritten) {
    const Session before = with_titles({"kept"});
    ASSERT_TRUE(write_data_file(before).saved());
    ASSERT_TRUE(write_data_file(before).saved());
    Session session;
    for (std::uint64_t id = 1; id <= 100; ++id)
        session.document.items.push_back({id, std::string(std::size_t{1} << 20, '\x01')});
    session.dirty = true;
    const std::string refusal =
        "размер файла: текст списка больше 512 МБ, такой файл программа не прочтёт при запуске";
    auto saved = write_data_file(session);
    ASSERT_FALSE(saved.saved());
    EXPECT_EQ(message_of(saved), refusal);
    EXPECT_EQ(read_bytes(data()), serialize_envelope(before.document));
    EXPECT_EQ(read_bytes(backup()), serialize_envelope(before.document));
    EXPECT_FALSE(fs::exists(temporary()));

    EXPECT_FALSE(save(session).saved());
    EXPECT_TRUE(session.dirty);
}

// A save that fails after its backup leaves the backup a second name of the data file; the next
// failing save must not leave its own partial backup beside it.
TEST_F(Save, TwoFailedSavesInARowLeaveNoPartialBackup) {
    const Session before = with_titles({"kept"});
    ASSERT_TRUE(write_data_file(before).saved());
    make_non_empty_folder(temporary());
    for (int save = 0; save < 2; ++save) {
        ASSERT_FALSE(write_data_file(with_titles({"lost"})).saved());
        EXPECT_EQ(read_bytes(data()), serialize_envelope(before.document));
        EXPECT_EQ(read_bytes(backup()), serialize_envelope(before.document));
        EXPECT_FALSE(fs::exists(folder / "app_data.json.bak.tmp"));
    }
}

TEST_F(Save, ASaveClearsDirtyAndWritesEvenWhenClean) {
    Session session = with_titles({"a"});
    ASSERT_TRUE(session.dirty);
    EXPECT_TRUE(save(session).saved());
    EXPECT_FALSE(session.dirty);
    EXPECT_EQ(read_bytes(data()), serialize_envelope(session.document));

    // Not dirty: still written, and the backup is refreshed.
    fs::remove(backup());
    EXPECT_TRUE(save(session).saved());
    EXPECT_EQ(read_bytes(backup()), serialize_envelope(session.document));
}

}  // namespace

}  // namespace store
