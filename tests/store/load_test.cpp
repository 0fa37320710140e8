// Start-up's load: the file's state, the silent default, and the rescue of a refused file.

#include <gtest/gtest.h>

#include <algorithm>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform/platform.h"
#include "store/store.h"
#include "temp_folder.h"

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
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().starts_with("app_data.json.rejected-")) {
                found.push_back(entry.path());
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    static void expect_default_state(const App& app) {
        EXPECT_TRUE(app.items.empty());
        EXPECT_EQ(app.next_id, 1u);
        EXPECT_EQ(app.schema, 1u);
        EXPECT_TRUE(app.dark);
        EXPECT_FALSE(app.dirty);
        EXPECT_FALSE(app.notice);
    }
};

TEST_F(Load, MissingFileGivesTheDefaultStateSilently) {
    const App app = load_app();
    expect_default_state(app);
    EXPECT_EQ(app.error_text, "");
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(Load, ReadsTheFileAndWritesItsSchemaBack) {
    write_bytes(
        data(),
        "{\"schema\":7,\"next_id\":3,\"items\":[[2,\"b\"],{\"id\":9,\"title\":\"a\"}],\"dark\":false}");
    App app = load_app();
    EXPECT_EQ(app.error_text, "");
    EXPECT_EQ(app.schema, 7u);
    EXPECT_EQ(app.next_id, 3u);  // below an id present: taken as it is
    EXPECT_EQ(app.items, (std::vector<Item>{{2, "b"}, {9, "a"}}));
    EXPECT_FALSE(app.dark);
    EXPECT_FALSE(app.dirty);

    ASSERT_TRUE(write_data_file(app));
    EXPECT_NE(read_bytes(data()).find("\"schema\": 7,"), std::string::npos);
}

TEST_F(Load, FolderInPlaceOfTheFileIsPassedOverSilently) {
    fs::create_directories(data() / "inner");
    const App app = load_app();
    expect_default_state(app);
    EXPECT_EQ(app.error_text, "");
    EXPECT_TRUE(rejected_copies().empty());
}

// A refused file is copied aside before any save can push it out through the backup.
TEST_F(Load, RefusedFileIsKeptUnderANameNoSaveTouches) {
    const std::string legacy = "{\"schema\":1,\"next_id\":2,\"items\":[[1,\"caf\xE9\"]]}";  // not UTF-8
    write_bytes(data(), legacy);

    const App first = load_app();
    expect_default_state(first);
    auto copies = rejected_copies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(read_bytes(copies[0]), legacy);
    EXPECT_EQ(read_bytes(data()), legacy);  // left as it was until a save
    EXPECT_EQ(first.error_text, "Файл данных не прочитан; его копия сохранена как " +
                                    platform::display_path(copies[0].filename()));

    // A second refusal (within the same second, too) keeps the first copy and adds another.
    const App second = load_app();
    copies = rejected_copies();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(read_bytes(copies[0]), legacy);
    EXPECT_EQ(read_bytes(copies[1]), legacy);
    EXPECT_NE(first.error_text, second.error_text);

    // Two saves replace the data file and its backup; the copies stay.
    ASSERT_TRUE(write_data_file(second));
    ASSERT_TRUE(write_data_file(second));
    EXPECT_EQ(read_bytes(data()), serialize_envelope(second));
    for (const fs::path& copy : rejected_copies()) {
        EXPECT_EQ(read_bytes(copy), legacy);
    }
}

TEST_F(Load, ByteOrderMarkFileIsRefusedAndKept) {
    const std::string text = "\xEF\xBB\xBF" + serialize_envelope(App{});
    write_bytes(data(), text);
    const App app = load_app();
    expect_default_state(app);
    EXPECT_TRUE(app.error_text.starts_with("Файл данных не прочитан")) << app.error_text;
    ASSERT_EQ(rejected_copies().size(), 1u);
    EXPECT_EQ(read_bytes(rejected_copies()[0]), text);
}

// An empty or blank file is refused too, but holds nothing to keep: no copy, no message.
TEST_F(Load, EmptyOrBlankFileStartsAsWithNoFile) {
    for (const std::string text : {"", " \r\n\t"}) {
        write_bytes(data(), text);
        const App app = load_app();
        expect_default_state(app);
        EXPECT_EQ(app.error_text, "");
    }
    EXPECT_TRUE(rejected_copies().empty());
}

#ifndef _WIN32
// Permission bits do not stop root, so this runs only as an ordinary user.
TEST_F(Load, FileThatCannotBeReadIsReported) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    write_bytes(data(), serialize_envelope(App{}));
    fs::permissions(data(), fs::perms::none);
    const App app = load_app();
    expect_default_state(app);
    EXPECT_EQ(app.error_text,
              "Файл данных не удалось прочитать; сохранение заменит его: " + platform::display_path(data()));
}
#endif

}  // namespace
