// The frame as a whole: shortcuts, the automatic save and its timing, the regions' geometry.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "frame_harness.h"
#include "platform/fault_injection.h"
#include "platform/system.h"
#include "store/store.h"
#include "ui/outcomes.h"
#include "ui/theme.h"

namespace ui {

namespace {

void make_records(App& app, std::initializer_list<std::uint64_t> ids) {
    for (std::uint64_t id : ids)
        app.session.document.items.push_back(store::Item{id, "запись " + std::to_string(id)});
    app.session.document.next_id =
        app.session.document.items.empty() ? 1 : app.session.document.items.back().id + 1;
}

TEST(Shortcuts, CtrlSSavesOnceHoweverManyKeyDownsTheFrameHolds) {
    FrameHarness ui;
    ui.frame_at(10.0);
    {
        std::ofstream old(ui.folder / "app_data.json");
        old << "old text";
    }
    ui.app.session.document.items.push_back(store::Item{1, "один"});
    ui.key_downs = {{Key::s, mod_ctrl}, {Key::s, mod_ctrl}, {Key::s, mod_ctrl}};
    ui.frame_at(11.0);

    // One save copies the old text to the backup; a second would have copied the new text.
    EXPECT_EQ(ui.backup_file_text(), "old text");
    ASSERT_TRUE(ui.data_file_text());
    EXPECT_NE(ui.data_file_text()->find("один"), std::string::npos);
    ASSERT_TRUE(ui.app.notice);
    EXPECT_EQ(ui.app.notice->text, "Сохранено");
    EXPECT_EQ(ui.app.notice->until, 14.5);
}

TEST(Shortcuts, SaveRunsBeforeTheAddOfTheSameFrame) {
    FrameHarness ui;
    ui.app.last_autosave = 10.0;  // the automatic save is not due
    ui.app.new_title = "новая";
    ui.key_downs = {{Key::n, mod_ctrl}, {Key::s, mod_ctrl}};
    ui.frame_at(11.0);
    ASSERT_TRUE(ui.data_file_text());
    EXPECT_EQ(ui.data_file_text()->find("новая"), std::string::npos);
    EXPECT_EQ(ui.app.session.document.items.size(), 1u);
    EXPECT_TRUE(ui.app.session.dirty);
    EXPECT_EQ(ui.app.notice->text, "Сохранено");
}

TEST(Shortcuts, NeedCtrlWithTheKey) {
    FrameHarness ui;
    ui.app.new_title = "текст";
    ui.key_downs = {{Key::s}, {Key::n}, {Key::s, mod_shift | mod_alt | mod_super}, {Key::enter, mod_ctrl}};
    ui.frame_at(1.0);
    EXPECT_FALSE(ui.data_file_text());
    EXPECT_FALSE(ui.app.notice);
    EXPECT_TRUE(ui.app.session.document.items.empty());
}

// Only Ctrl is asked for: Shift, Alt and the system key may be held as well.
TEST(Shortcuts, OtherModifiersHeldWithCtrlDoNotMatter) {
    for (const Mods others : {mod_shift, mod_alt, mod_super, static_cast<Mods>(mod_shift | mod_alt)}) {
        FrameHarness ui;
        ui.app.last_autosave = 10.0;  // the automatic save is not due
        ui.app.new_title = "запись";
        const Mods mods = static_cast<Mods>(mod_ctrl | others);
        ui.key_downs = {{Key::s, mods}, {Key::n, mods}};
        ui.frame_at(11.0);
        EXPECT_TRUE(ui.data_file_text()) << int{others};
        EXPECT_EQ(ui.app.session.document.items.size(), 1u) << int{others};
    }
}

TEST(Shortcuts, CtrlNAddsTheTypedTextAndEmptiesTheFieldBeingEdited) {
    FrameHarness ui;
    ui.frame();
    ui.click(ui.find("", WidgetKind::text_field));
    ui.type("  первая запись ");
    const ImGuiID field = ui.find("  первая запись ", WidgetKind::text_field).id;
    ASSERT_EQ(ImGui::GetActiveID(), field);

    ui.press(Key::n, mod_ctrl);
    ASSERT_EQ(ui.app.session.document.items.size(), 1u);
    EXPECT_EQ(ui.app.session.document.items[0].title, "первая запись");
    EXPECT_EQ(ui.app.session.document.items[0].id, 1u);
    EXPECT_TRUE(ui.app.session.dirty);

    // The field stays in use and shows the emptied text; what is typed next starts afresh.
    EXPECT_EQ(ImGui::GetActiveID(), field);
    EXPECT_EQ(ui.find("", WidgetKind::text_field).id, field);
    ui.type("вторая");
    EXPECT_EQ(ui.app.new_title, "вторая");
}

TEST(Shortcuts, CtrlNWithABlankRowLeavesTheMessage) {
    FrameHarness ui;
    ui.app.new_title = " \t ";
    ui.key_downs = {{Key::n, mod_ctrl}};
    ui.frame();
    EXPECT_TRUE(ui.app.session.document.items.empty());
    EXPECT_EQ(ui.app.new_title, " \t ");
    EXPECT_EQ(ui.app.error_text, "Введите текст записи");
    EXPECT_FALSE(ui.app.session.dirty);
    // Shown by the status bar of the same frame.
    EXPECT_TRUE(ui.find_if_seen("Введите текст записи", WidgetKind::label));
}

TEST(Autosave, WaitsStrictlyLongerThanTheDelayAfterThePreviousAttempt) {
    FrameHarness ui;
    ui.app.session.dirty = true;
    ui.frame_at(1.5);  // exactly 1.5 s after the start's 0.0: not yet
    EXPECT_FALSE(ui.data_file_text());
    EXPECT_TRUE(ui.app.session.dirty);
    EXPECT_EQ(ui.app.last_autosave, 0.0);

    ui.frame_at(1.5 + 1.0 / 64.0);
    EXPECT_TRUE(ui.data_file_text());
    EXPECT_FALSE(ui.app.session.dirty);
    EXPECT_EQ(ui.app.last_autosave, 1.5 + 1.0 / 64.0);
    EXPECT_FALSE(ui.app.notice);  // an automatic save says nothing
    EXPECT_TRUE(ui.app.error_text.empty());
}

TEST(Autosave, MeasuresFromTheLastAttemptNotFromTheChange) {
    FrameHarness ui;
    ui.app.last_autosave = 10.0;
    ui.app.session.dirty = true;
    ui.frame_at(11.5);
    EXPECT_TRUE(ui.app.session.dirty);
    ui.frame_at(11.5 + 1.0 / 64.0);
    EXPECT_FALSE(ui.app.session.dirty);
}

TEST(Autosave, ARecordAddedByTheShortcutIsSavedInTheSameFrame) {
    FrameHarness ui;
    ui.app.new_title = "сразу";
    ui.key_downs = {{Key::n, mod_ctrl}};
    ui.frame_at(5.0);
    EXPECT_FALSE(ui.app.session.dirty);
    ASSERT_TRUE(ui.data_file_text());
    EXPECT_NE(ui.data_file_text()->find("сразу"), std::string::npos);
}

TEST(Autosave, AFailureGoesToTheErrorLineAndIsRetriedAfterTheDelay) {
    FrameHarness ui;
    // A data folder below a plain file cannot be created.
    std::ofstream(ui.folder / "plain") << "x";
    store::override_data_dir_for_tests(ui.folder / "plain" / "data");
    ui.app.session.dirty = true;
    ui.frame_at(2.0);
    EXPECT_TRUE(ui.app.session.dirty);
    EXPECT_EQ(ui.app.error_text.rfind("Автосохранение: создание файла: ", 0), 0u) << ui.app.error_text;
    EXPECT_EQ(ui.app.last_autosave, 2.0);

    ui.app.error_text.clear();
    ui.frame_at(3.5);
    EXPECT_TRUE(ui.app.error_text.empty());
    ui.frame_at(3.5 + 1.0 / 64.0);
    EXPECT_FALSE(ui.app.error_text.empty());
}

// Where the data file must stay, every save stops at the temporary file by design: the automatic
// save does not write the same text there again and again, only after a change; Ctrl+S always tries.
TEST(Autosave, WritesTheTemporaryFileAgainOnlyAfterAChangeWhileTheDataFileMustStay) {
    FrameHarness ui;
    std::ofstream(ui.folder / "app_data.json") << "[1, 2]";
    const std::filesystem::path beside = ui.folder / "app_data.json.tmp";
    ui.app.session.data_file_must_stay = true;
    ui.app.new_title = "первая";
    ui::add_from_input(ui.app);
    ui.frame_at(2.0);
    ASSERT_TRUE(std::filesystem::exists(beside));
    EXPECT_EQ(
        ui.app.error_text,
        "Автосохранение: замена файла: прежний файл данных не прочитан и не отложен, он останется как есть");
    EXPECT_TRUE(ui.app.session.dirty);

    std::filesystem::remove(beside);
    EXPECT_TRUE(std::isinf(next_deadline(ui.app, 2.0)));  // no frame is asked for
    ui.frame_at(4.0);
    EXPECT_FALSE(std::filesystem::exists(beside));

    ui.app.new_title = "вторая";
    ui::add_from_input(ui.app);
    ui.frame_at(6.0);
    ASSERT_TRUE(std::filesystem::exists(beside));
    {
        std::ifstream written(beside, std::ios::binary);
        EXPECT_NE(std::string(std::istreambuf_iterator<char>(written), {}).find("вторая"), std::string::npos);
    }

    std::filesystem::remove(beside);
    ui.key_downs = {{Key::s, mod_ctrl}};
    ui.frame_at(6.5);
    EXPECT_TRUE(std::filesystem::exists(beside));
    EXPECT_EQ(ui.data_file_text(), "[1, 2]");
}

#ifdef _WIN32
constexpr int io_error = 1117;  // ERROR_IO_DEVICE
#else
constexpr int io_error = EIO;
#endif

// The folder could not be put on the disk after the rename: the file holds the new text (dirty is
// cleared: writing it again would change nothing), but neither save says plain "Сохранено".
TEST(Autosave, ASaveThatMayNotSurviveAPowerCutSaysSo) {
    FrameHarness ui;
    ui.app.new_title = "запись";
    ui::add_from_input(ui.app);
    platform::set_fault_plan({{platform::FileCall::flush_folder, 1, 1000, io_error}});
    ui.frame_at(2.0);
    const std::string not_durable = "запись папки на диск не удалась (" + platform::os_error_text(io_error) +
                                    "): при сбое питания может вернуться прежний файл";
    EXPECT_FALSE(ui.app.session.dirty);
    EXPECT_EQ(ui.app.error_text, "Автосохранение: сохранено, но " + not_durable);
    ASSERT_TRUE(ui.data_file_text());
    EXPECT_NE(ui.data_file_text()->find("запись"), std::string::npos);

    ui.key_downs = {{Key::s, mod_ctrl}};
    ui.frame_at(3.0);
    platform::set_fault_plan({});
    ASSERT_TRUE(ui.app.notice);
    EXPECT_EQ(ui.app.notice->text, "Сохранено, но " + not_durable);
}

// Closing with changes that cannot be saved: the first request is refused with the reason in the
// status bar; the next one ends the program without them, with the save's failure.
TEST(Closing, ChangesThatCannotBeSavedKeepTheWindowOnceThenEndWithTheFailure) {
    FrameHarness ui;
    const std::optional<Result<void>> nothing_to_save = answer_close_request(ui.app);
    ASSERT_TRUE(nothing_to_save);
    EXPECT_TRUE(*nothing_to_save);

    std::filesystem::create_directories(ui.folder / "app_data.json.tmp" / "blocker");
    ui.app.new_title = "несохранённая";
    ui::add_from_input(ui.app);
    EXPECT_FALSE(answer_close_request(ui.app));  // the window stays
    ASSERT_TRUE(ui.app.close_warning.starts_with("Изменения не сохранены (создание файла: "))
        << ui.app.close_warning;
    EXPECT_TRUE(ui.app.close_warning.ends_with("); закрытие ещё раз завершит программу без них"));
    const std::string refusal = ui.app.close_warning;
    // Other messages come and go beside it: a failing automatic save, an empty add.
    ui.frame_at(2.0);
    EXPECT_TRUE(ui.app.error_text.starts_with("Автосохранение: создание файла: ")) << ui.app.error_text;
    ui.app.new_title.clear();
    ui.click(ui.find("Добавить", WidgetKind::button));
    EXPECT_EQ(ui.app.error_text, "Введите текст записи");
    EXPECT_EQ(ui.app.close_warning, refusal);
    EXPECT_TRUE(ui.find_if_seen(refusal, WidgetKind::label));
    EXPECT_TRUE(ui.find_if_seen("Введите текст записи", WidgetKind::label));

    const std::optional<Result<void>> second = answer_close_request(ui.app);
    ASSERT_TRUE(second);  // the program ends
    ASSERT_FALSE(*second);
    EXPECT_TRUE(second->error().starts_with("создание файла: ")) << second->error();
    EXPECT_EQ(refusal, "Изменения не сохранены (" + second->error() +
                           "); закрытие ещё раз завершит программу без них");
}

// Once the changes are saved after all, the warning goes, and a close ends at once: a later change
// that cannot be saved is refused once again. The save takes away its own line alone.
TEST(Closing, ASaveAfterARefusedCloseTakesItsLineAway) {
    FrameHarness ui;
    const std::filesystem::path blocker = ui.folder / "app_data.json.tmp";
    std::filesystem::create_directories(blocker / "x");
    ui.app.new_title = "первая";
    ui::add_from_input(ui.app);
    EXPECT_FALSE(answer_close_request(ui.app));
    const std::string refusal = ui.app.close_warning;
    ui.app.new_title = " ";
    ui::add_from_input(ui.app);

    std::filesystem::remove_all(blocker);
    ui.frame_at(2.0);
    EXPECT_FALSE(ui.app.session.dirty);
    EXPECT_EQ(ui.app.close_warning, "");
    EXPECT_EQ(ui.app.error_text, "Введите текст записи");
    EXPECT_FALSE(ui.find_if_seen(refusal, WidgetKind::label));

    std::filesystem::create_directories(blocker / "x");
    ui.app.new_title = "вторая";
    ui::add_from_input(ui.app);
    EXPECT_FALSE(answer_close_request(ui.app));
    std::filesystem::remove_all(blocker);
    const std::optional<Result<void>> saved = answer_close_request(ui.app);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(*saved);
    EXPECT_NE(ui.data_file_text()->find("вторая"), std::string::npos);
}

TEST(Regions, TopListAndStatusBarStackWithoutOverlapping) {
    FrameHarness ui;
    make_records(ui.app, {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                          16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30});
    ui.frame();
    const SeenWidget& save = ui.find("Сохранить", WidgetKind::button);
    const SeenWidget& add = ui.find("Добавить", WidgetKind::button);
    EXPECT_LT(save.max.y, add.min.y);
    EXPECT_GE(save.min.y, 8.0f);  // the top panel's inner margin

    // Scrolled to its end, the last row stands wholly above the status bar.
    ImGuiWindow* list = nullptr;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (std::string(window->Name).find("##records") != std::string::npos)
            list = window;
    ASSERT_NE(list, nullptr);
    ImGui::SetScrollY(list, 1.0e9f);  // clamped to the end
    ui.frame();
    ui.frame();
    const SeenWidget& last = ui.title_field(30);
    float status_top = 680.0f;
    for (const SeenWidget* label : ui.all(WidgetKind::label))
        if (label->text.rfind("Данные: ", 0) == 0)
            status_top = label->min.y;
    EXPECT_LT(last.max.y, status_top);
    EXPECT_LE(list->Pos.y + list->Size.y, status_top);
}

// The shell clears the window to the window background; a region that filled itself with it
// again would paint most of the window twice in every frame.
TEST(Regions, NoneFillsItsBackgroundOverTheShellsClear) {
    FrameHarness ui;
    make_records(ui.app, {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                          16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30});
    for (const bool dark : {true, false}) {
        ui.app.session.document.dark = dark;
        apply_theme(dark);
        ui.app.show_about = true;
        ui.frame();
        ui.frame();
        const ImDrawData* draw_data = ImGui::GetDrawData();
        ASSERT_NE(draw_data, nullptr);
        const float window_area = draw_data->DisplaySize.x * draw_data->DisplaySize.y;
        for (int list = 0; list < draw_data->CmdListsCount; ++list) {
            const ImDrawList& draw_list = *draw_data->CmdLists[list];
            // The about window floats over the regions and needs a background of its own.
            if (std::string(draw_list._OwnerName).find("О программе") != std::string::npos)
                continue;
            float largest = 0.0f;
            for (int i = 0; i + 2 < draw_list.IdxBuffer.Size; i += 3) {
                const ImVec2 a = draw_list.VtxBuffer[draw_list.IdxBuffer[i]].pos;
                const ImVec2 b = draw_list.VtxBuffer[draw_list.IdxBuffer[i + 1]].pos;
                const ImVec2 c = draw_list.VtxBuffer[draw_list.IdxBuffer[i + 2]].pos;
                largest = std::max(largest,
                                   std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f);
            }
            EXPECT_LT(largest, window_area / 8.0f) << draw_list._OwnerName << (dark ? ", dark" : ", light");
        }
    }
}

}  // namespace

}  // namespace ui
