// The about window: opened by the top bar's button, closed by its own close button.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "frame_harness.h"

namespace ui {

namespace {

ImGuiWindow* about_window() {
    return ImGui::FindWindowByName("О программе");
}

// The close button of the about window, found by moving the mouse along its title bar until
// ImGui reports the button under it.
bool point_at_close_button(FrameHarness& ui) {
    ImGuiWindow* window = about_window();
    const ImRect title = window->TitleBarRect();
    const ImGuiID close_id = window->GetID("#CLOSE");
    for (float x = title.Max.x - 1.0f; x > title.Max.x - 60.0f; x -= 2.0f) {
        ImGui::GetIO().MousePos = ImVec2(x, title.GetCenter().y);
        ui.frame();
        if (ImGui::GetHoveredID() == close_id)
            return true;
    }
    return false;
}

TEST(AboutWindow, OpensOnceForTwoClicksShowsItsLinesAndClosesByItsButton) {
    FrameHarness ui;
    ui.frame();
    ui.click(ui.find("О программе", WidgetKind::button));
    EXPECT_TRUE(ui.app.show_about);
    ui.click(ui.find("О программе", WidgetKind::button));
    EXPECT_TRUE(ui.app.show_about);
    ui.frame();

    int windows = 0;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (window->Active && std::string(window->Name) == "О программе")
            ++windows;
    EXPECT_EQ(windows, 1);
    const SeenWidget& heading = ui.find("Тамбрик 0.1", WidgetKind::label);
    EXPECT_EQ(heading.font_size, face_size(20.0f));
    const auto labels = ui.all(WidgetKind::label);
    auto at = std::find(labels.begin(), labels.end(), &heading);
    ASSERT_GE(labels.end() - at, 4);
    EXPECT_NE(at[1]->text.find("C++"), std::string::npos);
    EXPECT_NE(at[1]->text.find("Dear ImGui"), std::string::npos);
    EXPECT_EQ(at[1]->font_size, face_size(14.0f));
    EXPECT_EQ(at[2]->text, "Данные хранятся локально в app_data.json рядом с .exe.");
    EXPECT_EQ(at[3]->text, "Ctrl+S — сохранить, Ctrl+N — добавить запись.");
    EXPECT_EQ(at[3]->font_size, face_size(12.0f));
    EXPECT_LT(at[1]->max.y, at[2]->min.y);

    // Above the panels: its window is drawn after the main one.
    ImGuiWindow* window = about_window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->Flags & ImGuiWindowFlags_NoCollapse);
    EXPECT_TRUE(window->Flags & ImGuiWindowFlags_NoResize);
    const auto& order = ImGui::GetCurrentContext()->Windows;
    EXPECT_EQ(order.back(), window);

    ASSERT_TRUE(point_at_close_button(ui));
    ImGui::GetIO().MouseDown[0] = true;
    ui.frame();
    ui.mouse_up();
    EXPECT_FALSE(ui.app.show_about);
    ui.frame();
    EXPECT_FALSE(ui.find_if_seen("Тамбрик 0.1", WidgetKind::label));

    // Opened again, it comes back.
    ui.click(ui.find("О программе", WidgetKind::button));
    ui.frame();
    EXPECT_TRUE(ui.find_if_seen("Тамбрик 0.1", WidgetKind::label));
}

TEST(AboutWindow, ClickingThePanelsBehindDoesNotHideIt) {
    FrameHarness ui;
    ui.app.show_about = true;
    ui.frame();
    ui.frame();
    ui.click_at(ImVec2(900.0f, 600.0f));
    ui.frame();
    EXPECT_EQ(ImGui::GetCurrentContext()->Windows.back(), about_window());
}

}  // namespace

}  // namespace ui
