// The window by keyboard alone: Tab walks every control, Space and Enter press, Up and Down move
// between records, Escape takes a title's edit back, leaves the input row with its draft and
// closes the about window, and the focus never falls
// into nowhere when its control goes.

#include "ui/keyboard.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "frame_harness.h"
#include "ui/access.h"
#include "ui/theme.h"

namespace ui {

namespace {

// The name of the focused control in the last frame's tree ("" for none).
std::string focused() {
    for (const AccessNode& node : access_tree().nodes)
        if (node.key == access_focus())
            return node.name;
    return "";
}

// Tab (or Shift+Tab) pressed, and the frames that settle it; the name focused after each press.
std::vector<std::string> walk(FrameHarness& ui, int presses, Mods mods = 0) {
    std::vector<std::string> names;
    for (int i = 0; i < presses; ++i) {
        ui.press(Key::tab, mods);
        ui.frame();
        names.push_back(focused());
    }
    return names;
}

// Tab (or Shift+Tab) pressed until the focus is back where it was: the names on the way.
std::vector<std::string> round_trip(FrameHarness& ui, Mods mods = 0) {
    const std::string start = focused();
    std::vector<std::string> names;
    for (int i = 0; i < 100 && (names.empty() || names.back() != start); ++i)
        names.push_back(walk(ui, 1, mods).front());
    return names;
}

// Tab pressed until the named control has the focus, whatever a change adds on the way.
void tab_to(FrameHarness& ui, const std::string& name) {
    for (int i = 0; i < 100 && focused() != name; ++i)
        walk(ui, 1);
    ASSERT_EQ(focused(), name);
}

// The names in `names` that are in `kept`, in their order.
std::vector<std::string> only(const std::vector<std::string>& names, const std::vector<std::string>& kept) {
    std::vector<std::string> found;
    for (const std::string& name : names)
        if (std::find(kept.begin(), kept.end(), name) != kept.end())
            found.push_back(name);
    return found;
}

bool editing(std::uint64_t key) {
    for (const AccessNode& node : access_tree().nodes)
        if (node.key == key)
            return node.item != 0 && node.item == ImGui::GetActiveID();
    return false;
}

float relative_luminance(const ImVec4& colour) {
    const auto linear = [](float c) {
        return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * linear(colour.x) + 0.7152f * linear(colour.y) + 0.0722f * linear(colour.z);
}

// Whether the last frame drew anything in the focus mark's colour.
bool mark_drawn() {
    const ImU32 mark = ImGui::GetColorU32(ImGuiCol_NavHighlight);
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        for (const ImDrawVert& vertex : window->DrawList->VtxBuffer)
            if (vertex.col == mark)
                return true;
    return false;
}

}  // namespace

TEST(Keyboard, TabWalksEveryControlInReadingOrderAndShiftTabWalksBack) {
    FrameHarness ui;
    make_records(ui.app, 2);
    ui.frame();
    ui.frame();
    EXPECT_EQ(focused(), "Новая запись");  // from the start

    const std::vector<std::string> forward = {"Добавить",     "Очистить всё",
                                              "Запись 1",     "Удалить запись «запись 1»",
                                              "Запись 2",     "Удалить запись «запись 2»",
                                              "Сохранить",    "Папка",
                                              "Тема: тёмная", "О программе",
                                              "Новая запись"};
    // Once round the window each way; a control that a change adds may come in between.
    EXPECT_EQ(only(round_trip(ui), forward), forward);
    std::vector<std::string> backward(forward.rbegin() + 1, forward.rend());
    backward.push_back("Новая запись");
    EXPECT_EQ(only(round_trip(ui, mod_shift), backward), backward);

    // The about window takes the focus when it opens; its close button comes after the list.
    ui.app.show_about = true;
    ui.frame();
    ui.frame();
    EXPECT_EQ(focused(), "Закрыть");
    EXPECT_EQ(walk(ui, 1, mod_shift), std::vector<std::string>{"Удалить запись «запись 2»"});
}

TEST(Keyboard, AFieldReachedByTabTakesTheTypingAndTabLeavesIt) {
    FrameHarness ui;
    make_records(ui.app, 1);
    ui.frame();
    walk(ui, 2);
    walk(ui, 1);
    ASSERT_EQ(focused(), "Запись 1");
    EXPECT_TRUE(editing(access_focus()));
    ui.type("новый заголовок");  // Tab selects the whole title, as in any field
    EXPECT_EQ(ui.app.session.document.items[0].title, "новый заголовок");
    walk(ui, 1);
    EXPECT_EQ(focused(), "Удалить запись «новый заголовок»");
    EXPECT_EQ(ImGui::GetActiveID(), 0u);
    EXPECT_EQ(ui.app.session.document.items[0].title, "новый заголовок");
}

TEST(Keyboard, SpaceAndEnterPressTheFocusedButtonAsAClickDoes) {
    FrameHarness ui;
    ui.frame();
    ui.type("с клавиатуры");
    ui.frame();
    walk(ui, 1);
    ASSERT_EQ(focused(), "Добавить");
    ui.press(Key::space);
    ui.frame();
    ASSERT_EQ(ui.app.session.document.items.size(), 1u);
    EXPECT_EQ(ui.app.session.document.items[0].title, "с клавиатуры");
    EXPECT_TRUE(ui.app.session.dirty);

    tab_to(ui, "Тема: тёмная");
    ui.press(Key::enter);
    ui.frame();
    EXPECT_FALSE(ui.app.session.document.dark);
    EXPECT_EQ(focused(), "Тема: светлая");  // the same button, named by its new label

    walk(ui, 1);
    ui.press(Key::enter);
    ui.frame();
    ui.frame();
    EXPECT_TRUE(ui.app.show_about);
    ASSERT_EQ(focused(), "Закрыть");
    ui.press(Key::space);
    ui.frame();
    ui.frame();
    EXPECT_FALSE(ui.app.show_about);
    EXPECT_EQ(focused(), "О программе");  // back where it was before the window
}

TEST(Keyboard, EnterInTheInputRowAddsAndTheNextTypingGoesThereAgain) {
    FrameHarness ui;
    ui.frame();
    ui.type("первая");
    ui.press(Key::enter);
    ui.frame();
    ui.type("вторая");
    ui.frame();
    ui.press(Key::enter);
    ui.frame();
    ASSERT_EQ(ui.app.session.document.items.size(), 2u);
    EXPECT_EQ(ui.app.session.document.items[0].title, "первая");
    EXPECT_EQ(ui.app.session.document.items[1].title, "вторая");
    EXPECT_EQ(focused(), "Новая запись");
    // Not being edited between records, so that Ctrl+Z takes back the add.
    EXPECT_EQ(ImGui::GetActiveID(), 0u);
}

TEST(Keyboard, EscapeTakesBackATitlesEditKeepsTheDraftAndClosesTheAboutWindow) {
    FrameHarness ui;
    make_records(ui.app, 1);
    ui.frame();
    tab_to(ui, "Запись 1");
    ui.type("правка");
    ui.frame();
    ASSERT_EQ(ui.app.session.document.items[0].title, "правка");
    const std::uint32_t told = access_tree().focus_told;
    ui.press(Key::escape);
    ui.frame();
    // As the field's own Escape does: the title it had when it took the focus, out of the field,
    // the focus still on it and told again so that the title is heard.
    EXPECT_EQ(ui.app.session.document.items[0].title, "запись 1");
    EXPECT_EQ(ImGui::GetActiveID(), 0u);
    EXPECT_EQ(focused(), "Запись 1");
    EXPECT_EQ(access_tree().focus_told, told + 1);
    ui.frame();
    EXPECT_EQ(access_tree().focus_told, told + 1);  // told once
    // Shown with its whole text selected, as a field that has just taken the focus shows it.
    const auto title_node = [] {
        for (const AccessNode& node : access_tree().nodes)
            if (node.name == "Запись 1")
                return node;
        return AccessNode{};
    };
    EXPECT_EQ(title_node().selection_start, 0);
    EXPECT_EQ(title_node().selection_end, 8);
    EXPECT_TRUE(access_field_shown_selected(static_cast<ImGuiID>(title_node().item)));
    EXPECT_FALSE(ui.app.session.history.editing);
    EXPECT_TRUE(ui.app.session.history.done.empty() ||
                ui.app.session.history.done.back().kind != store::Step::Kind::edit);  // nothing to undo
    ui.press(Key::enter);                                                             // back into it
    ui.frame();
    EXPECT_TRUE(editing(access_focus()));
    EXPECT_FALSE(access_field_shown_selected(static_cast<ImGuiID>(title_node().item)));

    // The input row keeps its draft: nothing has saved it yet.
    tab_to(ui, "Новая запись");
    ui.type("черновик");
    ui.press(Key::escape);
    ui.frame();
    EXPECT_EQ(ImGui::GetActiveID(), 0u);
    EXPECT_EQ(focused(), "Новая запись");
    EXPECT_EQ(ui.app.new_title, "черновик");

    ui.app.show_about = true;
    ui.press(Key::escape);
    ui.frame();
    EXPECT_FALSE(ui.app.show_about);
}

TEST(Keyboard, UpAndDownMoveBetweenRecordsAndTheFocusedRowScrollsIntoView) {
    FrameHarness ui;
    make_records(ui.app, 1000);
    ui.frame();
    walk(ui, 4);
    ASSERT_EQ(focused(), "Удалить запись «запись 1»");
    for (int i = 0; i < 60; ++i) {
        ui.press(Key::down);
        ui.frame();
    }
    EXPECT_EQ(focused(), "Удалить запись «запись 61»");
    const SeenWidget& button = ui.delete_button(61);
    ImGuiWindow* list = ImGui::FindWindowByID(ImGui::GetCurrentContext()->Windows.back()->ID);
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (std::string(window->Name).find("##records") != std::string::npos)
            list = window;
    EXPECT_GE(button.min.y, list->InnerClipRect.Min.y);
    EXPECT_LE(button.max.y, list->InnerClipRect.Max.y);

    ui.press(Key::up);
    ui.frame();
    EXPECT_EQ(focused(), "Удалить запись «запись 60»");
    walk(ui, 1, mod_shift);
    ui.press(Key::up);
    ui.frame();
    EXPECT_EQ(focused(), "Запись 59");
}

// A deleted record's focus goes to the record after it, at the end to the one before it, and to
// the input row when the list is empty.
TEST(Keyboard, TheFocusOfADeletedRecordGoesToItsNeighbourNeverToNowhere) {
    FrameHarness ui;
    make_records(ui.app, 3);
    ui.frame();
    walk(ui, 4);
    ASSERT_EQ(focused(), "Удалить запись «запись 1»");
    const std::vector<std::string> after_each = {"Удалить запись «запись 2»", "Удалить запись «запись 3»"};
    for (const std::string& expected : after_each) {
        ui.press(Key::space);
        ui.frame();
        ui.frame();
        EXPECT_EQ(focused(), expected);
    }
    ui.app.session.document.items.insert(ui.app.session.document.items.begin(), store::Item{9, "девятая"});
    ui.frame();
    ASSERT_EQ(focused(), "Удалить запись «запись 3»");
    ui.press(Key::space);
    ui.frame();
    ui.frame();
    EXPECT_EQ(focused(), "Удалить запись «девятая»");  // the last gone: the one before it
    ui.press(Key::space);
    ui.frame();
    ui.frame();
    EXPECT_EQ(focused(), "Новая запись");
    EXPECT_TRUE(ui.app.session.document.items.empty());
}

TEST(Keyboard, TheFocusMarkShowsForTheKeyboardNotTheMouseAndStandsOutInBothThemes) {
    FrameHarness ui;
    ui.frame();
    EXPECT_FALSE(mark_drawn());
    walk(ui, 1);
    EXPECT_TRUE(mark_drawn());
    ui.click(ui.find("Очистить всё", WidgetKind::button));
    EXPECT_FALSE(mark_drawn());

    for (const bool dark : {true, false}) {
        apply_theme(dark);
        const ImVec4* colours = ImGui::GetStyle().Colors;
        const float mark = relative_luminance(colours[ImGuiCol_NavHighlight]);
        const float background = relative_luminance(colours[ImGuiCol_WindowBg]);
        EXPECT_GE((std::max(mark, background) + 0.05f) / (std::min(mark, background) + 0.05f), 3.0f) << dark;
    }
}

}  // namespace ui
