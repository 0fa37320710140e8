// The status bar: the data file line, the notice and the error line.

#include <gtest/gtest.h>

#include "frame_harness.h"
#include "platform/system.h"
#include "store/store.h"

namespace ui {

namespace {

// Gives null when the line was not laid out, so callers check the result or rely on its being
// there. The lookup uses the whole text and also works when the line is drawn cut short.
const SeenWidget* path_line(const FrameHarness& ui) {
    return ui.find_if_seen("Данные: " + platform::display_path(store::data_file_path()), WidgetKind::label);
}

TEST(StatusBar, ShowsOnlyTheDataFileWithoutMessages) {
    FrameHarness ui;
    ui.frame();
    const SeenWidget* path = path_line(ui);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->font_size, face_size(11.5f));
    EXPECT_EQ(path->color, IM_COL32(140, 148, 160, 255));
    // The window is 680 high, so the line must start within its last 20 pixels.
    EXPECT_GT(path->min.y, 680.0f - 20.0f);  // in the bottom strip
    EXPECT_NEAR(path->min.x, 8.0f, 0.5f);
    const auto labels = ui.all(WidgetKind::label);
    EXPECT_EQ(labels.back(), path);  // nothing after it
}

TEST(StatusBar, NoticeStandsAtTheRightEdgeAndTheErrorLineToItsLeft) {
    FrameHarness ui;
    // The notice runs until 20.0 and the frame is drawn at 10.0, so it is still showing. The error
    // text carries no end time.
    ui.app.notice = Notice{"Сохранено", 20.0};
    ui.app.error_text = "Введите текст записи";
    ui.frame_at(10.0);
    const SeenWidget& notice = ui.find("Сохранено", WidgetKind::label);
    const SeenWidget& error = ui.find("Введите текст записи", WidgetKind::label);
    EXPECT_EQ(notice.color, IM_COL32(108, 196, 155, 255));
    EXPECT_EQ(error.color, IM_COL32(232, 108, 108, 255));
    EXPECT_EQ(notice.font_size, face_size(12.0f));
    EXPECT_EQ(error.font_size, face_size(12.0f));
    EXPECT_NEAR(notice.max.x, 1000.0f - 8.0f, 0.5f);
    EXPECT_LT(error.max.x, notice.min.x);
    EXPECT_LT(path_line(ui)->min.x, error.min.x);
    EXPECT_NEAR(centre(notice).y, centre(error).y, 0.5f);

    // Without a notice the error line moves to the right edge.
    ui.app.notice.reset();
    ui.frame();
    // With the notice gone, the error line ends where the notice did, at 1000 - 8 = 992.
    EXPECT_NEAR(ui.find("Введите текст записи", WidgetKind::label).max.x, 1000.0f - 8.0f, 0.5f);
}

TEST(StatusBar, ALongMessageCutsThePathShortRatherThanCoveringIt) {
    FrameHarness ui;
    // The two messages come to 90 and 55 characters, enough to leave the path less room than it
    // wants.
    ui.app.error_text = "Автосохранение: замена файла: " + std::string(60, 'x');
    ui.app.notice = Notice{"Ошибка сохранения: создание файла: " + std::string(20, 'y'), 5.0};
    ui.frame_at(1.0);
    const SeenWidget* path = path_line(ui);
    ASSERT_TRUE(path);
    const SeenWidget& error = ui.find(ui.app.error_text, WidgetKind::label);
    EXPECT_LT(path->max.x, error.min.x);
    // The path may shrink to no width at all, but its right edge must not pass its left one.
    EXPECT_GE(path->max.x, path->min.x);
}

// Longer than the whole row (a start that says where an earlier list went, say): it begins at the
// window's left margin and is cut with an ellipsis, whole for screen readers, and the notice
// stays whole at the right edge.
TEST(StatusBar, AMessageLongerThanTheRowBeginsAtTheLeftMarginAndIsCutShort) {
    FrameHarness ui;
    ui.app.error_text = "Файл данных не прочитан; " + std::string(400, 'x');
    ui.app.notice = Notice{"Сохранено", 5.0};
    ui.frame_at(1.0);
    const SeenWidget& error = ui.find(ui.app.error_text, WidgetKind::label);
    const SeenWidget& notice = ui.find("Сохранено", WidgetKind::label);
    EXPECT_GE(error.min.x, 8.0f - 0.5f);
    EXPECT_LT(error.max.x, notice.min.x);
    EXPECT_NEAR(notice.max.x, 1000.0f - 8.0f, 0.5f);
}

TEST(StatusBar, TheNoticeExpiresExactlyAtItsEnd) {
    FrameHarness ui;
    ui.frame_at(10.0);
    // Saved at 10.0 with a notice of 3.5 seconds, which gives the end 13.5.
    ui.key_downs = {{Key::s, mod_ctrl}};
    ui.frame_at(10.0);
    ASSERT_TRUE(ui.app.notice);
    EXPECT_EQ(ui.app.notice->until, 13.5);
    EXPECT_TRUE(ui.find_if_seen("Сохранено", WidgetKind::label));

    // 1/64 is exact in binary, so this time is just below 13.5 without rounding. The notice shows
    // while the time is less than its end and is hidden once they are equal.
    ui.frame_at(13.5 - 1.0 / 64.0);
    EXPECT_TRUE(ui.find_if_seen("Сохранено", WidgetKind::label));
    ui.frame_at(13.5);
    EXPECT_FALSE(ui.find_if_seen("Сохранено", WidgetKind::label));
    EXPECT_TRUE(ui.app.notice);  // only no longer shown
}

TEST(StatusBar, TheErrorLineOutlivesASuccessfulAddAndSave) {
    FrameHarness ui;
    // Ctrl+N with an empty new_title is refused and sets the error text.
    ui.key_downs = {{Key::n, mod_ctrl}};
    ui.frame_at(1.0);
    ui.app.new_title = "запись";
    // Both shortcuts arrive in one frame, in this order: the add succeeds, then the save, and
    // neither clears the earlier message.
    ui.key_downs = {{Key::n, mod_ctrl}, {Key::s, mod_ctrl}};
    ui.frame_at(1.25);
    EXPECT_EQ(ui.app.session.document.items.size(), 1u);
    EXPECT_TRUE(ui.find_if_seen("Введите текст записи", WidgetKind::label));
}

}  // namespace

}  // namespace ui
