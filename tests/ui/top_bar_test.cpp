// The top bar: name and subtitle, the action group from the right edge, its clicks.

#include <gtest/gtest.h>

#include <fstream>

#include "frame_harness.h"
#include "store/store.h"
#include "ui/theme.h"

namespace ui {

namespace {

TEST(TopBar, ReadsNameSubtitleThenIndicatorSaveFolderThemeAboutToTheRightEdge) {
    FrameHarness ui;
    ui.frame();
    const SeenWidget& name = ui.find("Тамбрик", WidgetKind::label);
    EXPECT_EQ(name.font_size, face_size(19.0f));
    const std::vector<const SeenWidget*> labels = ui.all(WidgetKind::label);
    // Taken by its place in the layout order, after the name at index 0, so the test need not
    // repeat the whole text; only the mention of C++ is checked.
    const SeenWidget& subtitle = *labels.at(1);  // the second item of the bar
    EXPECT_EQ(subtitle.font_size, face_size(13.0f));
    EXPECT_EQ(subtitle.color, IM_COL32(140, 148, 160, 255));
    EXPECT_NE(subtitle.text.find("C++"), std::string::npos);

    const SeenWidget& indicator = ui.find("сохранено", WidgetKind::label);
    const SeenWidget& save = ui.find("Сохранить", WidgetKind::button);
    const SeenWidget& folder = ui.find("Папка", WidgetKind::button);
    const SeenWidget& theme = ui.find("Тема: тёмная", WidgetKind::button);
    const SeenWidget& about = ui.find("О программе", WidgetKind::button);
    EXPECT_LT(name.max.x, subtitle.min.x);
    EXPECT_LT(subtitle.max.x, indicator.min.x);
    EXPECT_LT(indicator.max.x, save.min.x);
    EXPECT_LT(save.max.x, folder.min.x);
    EXPECT_LT(folder.max.x, theme.min.x);
    EXPECT_LT(theme.max.x, about.min.x);
    // The group is measured from the right edge, so its last button ends at 1000 - 12 = 988
    // whatever the widths of the others.
    EXPECT_NEAR(about.max.x, 1000.0f - 12.0f, 0.5f);  // the panel's right margin
    // Centred on one line.
    EXPECT_NEAR(centre(name).y, centre(about).y, 1.0f);
    // Centres are compared rather than tops because the items differ in font size and padding, and
    // so in height.
    EXPECT_NEAR(centre(indicator).y, centre(about).y, 1.0f);
    // Buttons carry the wider padding: 10 x 4 around the text.
    EXPECT_EQ(about.max.y - about.min.y, face_size(14.0f) + 2.0f * 4.0f);
}

TEST(TopBar, ThemeSwitchActsOnLaterItemsAtOnceAndOnItsOwnTextFromTheNextFrame) {
    FrameHarness ui;
    ui.frame();
    // Press and release are separate frames, and the button acts on the release. Stopping there
    // lets the checks below see the frame in which the theme changes.
    ui.mouse_down(centre(ui.find("Тема: тёмная", WidgetKind::button)));
    ui.mouse_up();  // the click's frame
    EXPECT_FALSE(ui.app.session.document.dark);
    EXPECT_TRUE(ui.app.session.dirty);
    // The button's text was laid out before its click was known, so it still names the old theme.
    EXPECT_TRUE(ui.find_if_seen("Тема: тёмная", WidgetKind::button));
    // The indicator stands to the left of the button yet already shows the change: it is laid out
    // after the buttons, so it reads dirty once the click has been handled. Laying the group out
    // from left to right would delay it by a frame.
    const SeenWidget& indicator = ui.find("не сохранено", WidgetKind::label);
    EXPECT_EQ(indicator.color, IM_COL32(226, 178, 84, 255));
    EXPECT_EQ(indicator.font_size, face_size(12.0f));

    ImGuiStyle light;
    ImGui::StyleColorsLight(&light);
    // One channel of two colours is compared with a style freshly filled by ImGui's stock light
    // theme, which is enough to tell it from the dark one.
    EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x, light.Colors[ImGuiCol_WindowBg].x);
    EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_Text].x, light.Colors[ImGuiCol_Text].x);
    // Only the colours change: the spacing stays.
    EXPECT_EQ(ImGui::GetStyle().ItemSpacing.y, 6.0f);

    ui.frame();
    EXPECT_TRUE(ui.find_if_seen("Тема: светлая", WidgetKind::button));

    // The way back goes through the new caption, which shows that the second frame's button works
    // and that the switch toggles.
    ui.click(ui.find("Тема: светлая", WidgetKind::button));
    EXPECT_TRUE(ui.app.session.document.dark);
    ImGuiStyle dark;
    ImGui::StyleColorsDark(&dark);
    EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x, dark.Colors[ImGuiCol_WindowBg].x);
}

TEST(TopBar, SaveButtonSavesShowsTheNoticeAndTurnsTheIndicatorInTheSameFrame) {
    FrameHarness ui;
    ui.app.session.document.items.push_back(store::Item{1, "запись"});
    ui.app.session.dirty = true;
    // Only half a second separates this from the first frame. Were an automatic save to run first,
    // dirty would be cleared before the click and the test would prove nothing about the button.
    ui.app.last_autosave = 100.0;  // keep the automatic save out of the way
    ui.frame_at(100.5);
    ui.mouse_down(centre(ui.find("Сохранить", WidgetKind::button)));
    ui.mouse_up();
    // Read after the release, whose frame handled the click, because the notice's end is counted
    // from that frame's time: click time + 3.5.
    const double click_time = ui.now();
    EXPECT_FALSE(ui.app.session.dirty);
    ASSERT_TRUE(ui.app.notice);
    EXPECT_EQ(ui.app.notice->text, "Сохранено");
    EXPECT_EQ(ui.app.notice->until, click_time + 3.5);
    // The save has already cleared dirty when the indicator is laid out, so text and colour turn
    // without waiting for another frame.
    const SeenWidget& indicator = ui.find("сохранено", WidgetKind::label);
    EXPECT_EQ(indicator.color, IM_COL32(108, 196, 155, 255));
    EXPECT_TRUE(ui.find_if_seen("Сохранено", WidgetKind::label));  // the status bar, same frame
    // The file's text is optional, so its presence is asserted before it is dereferenced.
    ASSERT_TRUE(ui.data_file_text());
    EXPECT_NE(ui.data_file_text()->find("запись"), std::string::npos);
}

TEST(TopBar, AFailedSaveShowsItsMessageAsTheNoticeAndKeepsTheIndicator) {
    FrameHarness ui;
    // An ordinary file named "plain" stands where the data folder's parent should be, so no folder
    // can be made below it and the save fails. The temporary stream closes at the end of the
    // statement.
    std::ofstream(ui.folder / "plain") << "x";
    store::override_data_dir_for_tests(ui.folder / "plain" / "data");
    ui.app.session.dirty = true;
    ui.app.last_autosave = 100.0;
    ui.frame_at(100.5);
    ui.click(ui.find("Сохранить", WidgetKind::button));
    ASSERT_TRUE(ui.app.notice);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the rest of the message is left open.
    EXPECT_EQ(ui.app.notice->text.rfind("Ошибка сохранения: создание файла: ", 0), 0u);
    // A failed save must leave dirty set, or the change would pass for saved and the indicator
    // would say so.
    EXPECT_TRUE(ui.app.session.dirty);
    EXPECT_TRUE(ui.find_if_seen("не сохранено", WidgetKind::label));
    const SeenWidget& notice = ui.find(ui.app.notice->text, WidgetKind::label);
    EXPECT_EQ(notice.color, IM_COL32(108, 196, 155, 255));  // the notice slot's colour
}

TEST(TopBar, TheSubtitleGivesWayToTheActionsInANarrowWindow) {
    FrameHarness ui;
    // Set before the first frame, so the bar is laid out for a width of 720 from the start.
    ImGui::GetIO().DisplaySize = ImVec2(720.0f, 480.0f);
    ui.frame();
    const SeenWidget& about = ui.find("О программе", WidgetKind::button);
    EXPECT_LE(about.max.x, 720.0f);
    const SeenWidget& indicator = ui.find("сохранено", WidgetKind::label);
    const SeenWidget& name = ui.find("Тамбрик", WidgetKind::label);
    EXPECT_LT(name.max.x, indicator.min.x);
    // The subtitle is cut short with an ellipsis before the action group.
    const SeenWidget& subtitle = *ui.all(WidgetKind::label).at(1);
    // The subtitle must keep some width: it is shortened, not dropped, and still ends before the
    // indicator.
    EXPECT_GT(subtitle.max.x, subtitle.min.x);
    EXPECT_LT(subtitle.max.x, indicator.min.x);
}

}  // namespace

}  // namespace ui
