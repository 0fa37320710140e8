// What the window makes of what the store did: the notice of an explicit save, the error line of an
// add with nothing to add, each for as long as it stands.

#include "ui/outcomes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app.h"
#include "frame_harness.h"
#include "store/store.h"
#include "ui/words.h"

namespace ui {

namespace {

TEST(SaveNow, SaysSavedForThreeAndAHalfSecondsAndWritesEvenWhenClean) {
    FrameHarness ui;
    ui.app.new_title = "a";
    add_from_input(ui.app);
    ASSERT_TRUE(ui.app.session.dirty);
    ui.app.notice = Notice{"older", 1.0};
    save_now(ui.app, 10.0);
    EXPECT_FALSE(ui.app.session.dirty);
    ASSERT_TRUE(ui.app.notice);
    EXPECT_EQ(ui.app.notice->text, "Сохранено");
    EXPECT_EQ(ui.app.notice->until, 13.5);
    EXPECT_EQ(ui.data_file_text(), store::serialize_envelope(ui.app.session.document));

    // Not dirty: still written, and the backup is refreshed.
    std::filesystem::remove(ui.folder / "app_data.json.bak");
    save_now(ui.app, 20.0);
    EXPECT_EQ(ui.app.notice->until, 23.5);
    EXPECT_EQ(ui.backup_file_text(), store::serialize_envelope(ui.app.session.document));
}

// A failed save is said in the notice, after "Ошибка сохранения: ", with the step and the
// system's reason; the changes stay unsaved.
TEST(SaveNow, SaysWhyASaveFailedAndKeepsTheChangesUnsaved) {
    FrameHarness ui;
    std::filesystem::create_directories(ui.folder / "app_data.json" / "inner");
    ui.app.new_title = "pending";
    add_from_input(ui.app);
    save_now(ui.app, 10.0);
    EXPECT_TRUE(ui.app.session.dirty);
    ASSERT_TRUE(ui.app.notice);
    EXPECT_TRUE(ui.app.notice->text.starts_with("Ошибка сохранения: замена файла: ")) << ui.app.notice->text;
    EXPECT_EQ(ui.app.notice->until, 13.5);

    // A list whose text the next start would refuse: nothing is written, and it says so.
    std::filesystem::remove_all(ui.folder / "app_data.json");
    for (std::uint64_t id = 1; id <= 100; ++id)
        ui.app.session.document.items.push_back({id, std::string(std::size_t{1} << 20, '\x01')});
    save_now(ui.app, 1.0);
    EXPECT_TRUE(ui.app.session.dirty);
    EXPECT_EQ(
        ui.app.notice->text,
        "Ошибка сохранения: размер файла: текст списка больше 512 МБ, такой файл программа не прочтёт при "
        "запуске");
    EXPECT_FALSE(ui.data_file_text());
}

TEST(AddFromInput, NothingButWhiteSpaceLeavesTheTextAndSaysSoUntilAnotherMessage) {
    FrameHarness ui;
    for (const std::string text : {"", "   ", "\t\xC2\xA0\xE3\x80\x80"}) {
        ui.app.new_title = text;
        add_from_input(ui.app);
        EXPECT_EQ(ui.app.error_text, "Введите текст записи");
        EXPECT_EQ(ui.app.new_title, text);
        EXPECT_TRUE(ui.app.session.document.items.empty());
        EXPECT_FALSE(ui.app.session.dirty);
    }
    // A record added empties the row; the earlier message stays.
    ui.app.new_title = " text ";
    add_from_input(ui.app);
    EXPECT_EQ(ui.app.new_title, "");
    ASSERT_EQ(ui.app.session.document.items.size(), 1u);
    EXPECT_EQ(ui.app.session.document.items[0].title, "text");
    EXPECT_EQ(ui.app.error_text, "Введите текст записи");
}

// Every failed step in its words, each naming the step before the system's reason.
TEST(Words, EachFailedSaveStepIsNamed) {
    using Step = store::SaveOutcome::Step;
    const struct {
        Step step;
        const char* said;
    } cases[] = {
        {Step::create, "создание файла: причина"},
        {Step::write, "запись: причина"},
        {Step::replace, "замена файла: причина"},
        {Step::size, "размер файла: текст списка больше 512 МБ, такой файл программа не прочтёт при запуске"},
        {Step::data_file_stays,
         "замена файла: прежний файл данных не прочитан и не отложен, он останется как есть"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(save_failure_text({c.step, "причина"}), c.said);
    EXPECT_EQ(not_durable_text("причина"),
              "запись папки на диск не удалась (причина): при сбое питания может вернуться прежний файл");
}

}  // namespace

}  // namespace ui
