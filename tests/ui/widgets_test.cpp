// The widget helpers on their own, in a bare ImGui context: what the program's panels do not use
// yet, but the guide's changes do.

#include <gtest/gtest.h>
#include <imgui.h>

#include <vector>

#include "ui/fonts.h"
#include "ui/seen_widgets.h"
#include "ui/ui_context.h"
#include "ui/widgets.h"

namespace ui {

namespace {

struct BareContext {
    ImGuiContext* context = ImGui::CreateContext();
    std::vector<SeenWidget> seen;

    BareContext() {
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(400.0f, 200.0f);
        install_fonts(1.0f);
    }
    ~BareContext() { destroy_context(context); }

    // One frame with the mouse at `pointer`, held down or not.
    template <typename LayOut>
    void frame(LayOut lay_out, ImVec2 pointer = ImVec2(-1.0f, -1.0f), bool down = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = pointer;
        io.MouseDown[0] = down;
        seen.clear();
        watch_widgets(&seen);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::Begin("bare", nullptr, ImGuiWindowFlags_NoDecoration);
        lay_out();
        ImGui::End();
        ImGui::Render();
        watch_widgets(nullptr);
    }
};

TEST(Checkbox, AClickTicksAndUnticksItAndItsStateIsReported) {
    BareContext ui;
    bool done = false;
    int changes = 0;
    const auto lay_out = [&] { changes += checkbox("Готово", &done) ? 1 : 0; };
    ui.frame(lay_out);
    ui.frame(lay_out);  // a new window is sized from its contents in its first frames
    ASSERT_EQ(ui.seen.size(), 1u);
    EXPECT_EQ(ui.seen[0].kind, WidgetKind::checkbox);
    EXPECT_EQ(ui.seen[0].text, "Готово");
    EXPECT_FALSE(ui.seen[0].checked);
    const ImVec2 box(ui.seen[0].min.x + 4.0f, (ui.seen[0].min.y + ui.seen[0].max.y) * 0.5f);
    for (const bool expected : {true, false}) {
        ui.frame(lay_out, box, true);
        ui.frame(lay_out, box, false);  // the release completes the click
        EXPECT_EQ(done, expected);
        EXPECT_EQ(ui.seen[0].checked, expected);
    }
    EXPECT_EQ(changes, 2);
}

}  // namespace

}  // namespace ui
