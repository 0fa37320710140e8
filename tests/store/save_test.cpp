// The save's outcomes on real files: what the data, temporary and backup files hold afterwards.

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/system.h"
#include "store/store.h"
#include "temp_folder.h"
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

    static App with_titles(std::vector<std::string> titles) {
        App app;
        for (auto& title : titles) {
            app.new_title = std::move(title);
            add_record(app);
        }
        return app;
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
    const App app = with_titles({"one"});
    auto saved = write_data_file(app);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(read_bytes(data()), serialize_envelope(app));
    EXPECT_FALSE(fs::exists(backup()));
    EXPECT_FALSE(fs::exists(temporary()));
}

TEST_F(Save, SecondSaveKeepsTheFirstTextAsBackup) {
    App app = with_titles({"one"});
    ASSERT_TRUE(write_data_file(app));
    const std::string first = serialize_envelope(app);
    app.new_title = "two";
    add_record(app);
    ASSERT_TRUE(write_data_file(app));
    EXPECT_EQ(read_bytes(backup()), first);
    EXPECT_EQ(read_bytes(data()), serialize_envelope(app));

    // Unchanged since: backup and data file end up alike.
    ASSERT_TRUE(write_data_file(app));
    EXPECT_EQ(read_bytes(backup()), read_bytes(data()));
}

// A long list is written in pieces; the file must still be exactly the text, across the seams
// and with a title larger than any piece.
TEST_F(Save, LongListIsWrittenExactly) {
    App app;
    for (std::uint64_t id = 1; id <= 20000; ++id) {
        app.items.push_back(
            {id, id % 7 ? "запись " + std::to_string(id) : "\"escaped\"\t" + std::to_string(id)});
    }
    app.items[12345].title = std::string(700000, 'w') + "\n" + std::string(300000, 'q');
    ASSERT_TRUE(write_data_file(app));
    EXPECT_TRUE(read_bytes(data()) == serialize_envelope(app));
    auto parsed = parse_envelope(read_bytes(data()));
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_TRUE(parsed->items == app.items);
}

TEST_F(Save, CreatesAMissingDataFolder) {
    const fs::path nested = folder / "a" / "b" / "app_data.json";
    ASSERT_TRUE(write_data_file(App{}, nested));
    EXPECT_EQ(read_bytes(nested), serialize_envelope(App{}));
}

TEST_F(Save, LeftoverTemporaryFileIsRewrittenWhole) {
    write_bytes(temporary(), std::string(10000, 'z'));
    const App app = with_titles({"a"});
    ASSERT_TRUE(write_data_file(app));
    EXPECT_EQ(read_bytes(data()), serialize_envelope(app));
    EXPECT_FALSE(fs::exists(temporary()));
}

TEST_F(Save, BackupThatCannotBeWrittenDoesNotStopTheSave) {
    ASSERT_TRUE(write_data_file(App{}));
    make_non_empty_folder(backup());
    const App app = with_titles({"new"});
    auto saved = write_data_file(app);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(read_bytes(data()), serialize_envelope(app));
    EXPECT_TRUE(fs::is_directory(backup()));
}

// Step 6: the temporary file cannot be created where a file stands in place of the folder.
TEST_F(Save, TemporaryFileThatCannotBeCreatedFailsTheSave) {
    write_bytes(folder / "blocker", "not a folder");
    const fs::path data_file = folder / "blocker" / "app_data.json";
    auto saved = write_data_file(App{}, data_file);
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("создание файла: ")) << saved.error();
    EXPECT_NE(saved.error().find(" (os error "), std::string::npos) << saved.error();
#ifndef _WIN32
    EXPECT_EQ(saved.error(), "создание файла: " + platform::os_error_text(ENOTDIR));
#endif
    EXPECT_EQ(read_bytes(folder / "blocker"), "not a folder");
}

// Step 6 with a data file present: the data file stays, the backup holds its current text.
TEST_F(Save, FailedCreateLeavesDataFileAndBacksItUp) {
    const App before = with_titles({"kept"});
    ASSERT_TRUE(write_data_file(before));
    make_non_empty_folder(temporary());
    auto saved = write_data_file(with_titles({"lost"}));
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("создание файла: ")) << saved.error();
    EXPECT_EQ(read_bytes(data()), serialize_envelope(before));
    EXPECT_EQ(read_bytes(backup()), serialize_envelope(before));
}

#ifndef _WIN32
// Step 7: the temporary file's name leads to a device that takes no bytes.
TEST_F(Save, FailedWriteKeepsTheDataFile) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const App before = with_titles({"kept"});
    ASSERT_TRUE(write_data_file(before));
    fs::create_symlink("/dev/full", temporary());
    auto saved = write_data_file(with_titles({"lost"}));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "запись: " + platform::os_error_text(ENOSPC));
    EXPECT_EQ(read_bytes(data()), serialize_envelope(before));
    EXPECT_EQ(read_bytes(backup()), serialize_envelope(before));
}
#endif

// Step 9: a non-empty folder where the data file should be cannot be replaced by a rename.
TEST_F(Save, FailedReplaceKeepsTheCompleteTemporaryFile) {
    make_non_empty_folder(data());
    App app = with_titles({"pending"});
    auto saved = write_data_file(app);
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("замена файла: ")) << saved.error();
#ifndef _WIN32
    EXPECT_EQ(saved.error(), "замена файла: " + platform::os_error_text(EISDIR));
#endif
    EXPECT_EQ(read_bytes(temporary()), serialize_envelope(app));
    EXPECT_TRUE(fs::is_directory(data()));
    EXPECT_FALSE(fs::exists(backup()));

    save_now(app, 10.0);
    EXPECT_TRUE(app.dirty);
    ASSERT_TRUE(app.notice);
    EXPECT_EQ(app.notice->text, "Ошибка сохранения: " + saved.error());
    EXPECT_EQ(app.notice->until, 13.5);
}

#ifdef _WIN32
// On Windows a read-only data file stops the rename with access denied.
TEST_F(Save, ReadOnlyDataFileFailsTheReplace) {
    if (running_under_wine())
        GTEST_SKIP() << "Wine's MoveFileExW replaces a read-only file, Windows refuses it";
    ASSERT_TRUE(write_data_file(App{}));
    fs::permissions(data(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    App app = with_titles({"pending"});
    auto saved = write_data_file(app);
    fs::permissions(data(), fs::perms::owner_write, fs::perm_options::add);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "замена файла: " + platform::os_error_text(5));
    EXPECT_EQ(read_bytes(temporary()), serialize_envelope(app));
}
#endif

// A text larger than the reader takes would lose the whole list at the next start: the save
// refuses it before it touches any file. Titles of control characters, written six bytes each.
TEST_F(Save, TextTheNextStartWouldRefuseIsNeverWritten) {
    const App before = with_titles({"kept"});
    ASSERT_TRUE(write_data_file(before));
    ASSERT_TRUE(write_data_file(before));
    App app;
    for (std::uint64_t id = 1; id <= 100; ++id)
        app.items.push_back({id, std::string(std::size_t{1} << 20, '\x01')});
    app.dirty = true;
    const std::string refusal =
        "размер файла: текст списка больше 512 МБ, такой файл программа не прочтёт при запуске";
    auto saved = write_data_file(app);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), refusal);
    EXPECT_EQ(read_bytes(data()), serialize_envelope(before));
    EXPECT_EQ(read_bytes(backup()), serialize_envelope(before));
    EXPECT_FALSE(fs::exists(temporary()));

    save_now(app, 1.0);
    EXPECT_TRUE(app.dirty);
    EXPECT_EQ(app.notice->text, "Ошибка сохранения: " + refusal);
}

// A save that fails after its backup leaves the backup a second name of the data file; the next
// failing save must not leave its own partial backup beside it.
TEST_F(Save, TwoFailedSavesInARowLeaveNoPartialBackup) {
    const App before = with_titles({"kept"});
    ASSERT_TRUE(write_data_file(before));
    make_non_empty_folder(temporary());
    for (int save = 0; save < 2; ++save) {
        ASSERT_FALSE(write_data_file(with_titles({"lost"})));
        EXPECT_EQ(read_bytes(data()), serialize_envelope(before));
        EXPECT_EQ(read_bytes(backup()), serialize_envelope(before));
        EXPECT_FALSE(fs::exists(folder / "app_data.json.bak.tmp"));
    }
}

TEST_F(Save, SaveNowReportsSuccessAndClearsDirtyEvenWhenClean) {
    App app = with_titles({"a"});
    ASSERT_TRUE(app.dirty);
    app.notice = Notice{"older", 1.0};
    save_now(app, 10.0);
    EXPECT_FALSE(app.dirty);
    ASSERT_TRUE(app.notice);
    EXPECT_EQ(app.notice->text, "Сохранено");
    EXPECT_EQ(app.notice->until, 13.5);
    EXPECT_EQ(read_bytes(data()), serialize_envelope(app));

    // Not dirty: still written, and the backup is refreshed.
    fs::remove(backup());
    save_now(app, 20.0);
    EXPECT_EQ(app.notice->until, 23.5);
    EXPECT_EQ(read_bytes(backup()), serialize_envelope(app));
}

}  // namespace

}  // namespace store
