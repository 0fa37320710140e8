#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app.h"
#include "store/store.h"
#include "ui/access.h"
#include "ui/commands.h"
#include "ui/keyboard.h"
#include "ui/outcomes.h"
#include "ui/panels.h"
#include "ui/theme.h"
#include "ui/ui.h"

namespace ui {

namespace {

void save_when_due(App& app, double now) {
    if (!autosave_waiting(app) || !(now - app.last_autosave > autosave_delay))
        return;
    // Counted before the attempt, so that a failing save is retried only after the delay.
    app.last_autosave = now;
    save_automatically(app);
}

void separator_line(float x0, float x1, float y) {
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(x0, y), ImVec2(x1, y + 1.0f),
                                              ImGui::GetColorU32(ImGuiCol_Separator));
}

// The three regions of the main window: top bar, records, status bar, a separator line between
// each two. Heights follow the contents; the margins are the panels' inner margins.
void lay_out_panels(App& app, const FrameInput& input, double now) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // The shell clears the window to the window background already; painting it again would
    // cost a full-window fill every frame.
    constexpr ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
        ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse |
        ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoNavInputs;
    ImGui::Begin("##main", nullptr, flags);
    ImGui::PopStyleVar(3);

    const ImVec2 origin = viewport->WorkPos;
    const float width = viewport->WorkSize.x;
    const float bottom = origin.y + viewport->WorkSize.y;
    const float top_height = top_panel_height();
    const float status_height = status_panel_height();

    const ImRect top(origin, ImVec2(origin.x + width, origin.y + top_height));
    const ImRect status(ImVec2(origin.x, bottom - status_height), ImVec2(origin.x + width, bottom));
    const ImRect central(ImVec2(origin.x, top.Max.y + 1.0f),
                         ImVec2(origin.x + width, std::max(top.Max.y + 1.0f, status.Min.y - 1.0f)));

    top_bar(inset(top, pt(12.0f), pt(8.0f)), app, now);
    separator_line(top.Min.x, top.Max.x, top.Max.y);

    records_panel(inset(central, pt(8.0f), pt(8.0f)), app, input, now);

    separator_line(status.Min.x, status.Max.x, status.Min.y - 1.0f);
    status_bar(inset(status, pt(8.0f), pt(2.0f)), app, now);
    ImGui::End();
}

}  // namespace

void update_frame(App& app, ImGuiContext* ctx, const FrameInput& input) {
    ImGui::SetCurrentContext(ctx);
    const double now = ImGui::GetTime();

    access_carry_out_requests();
    run_focus_keys(app, input);
    run_shortcuts(app, input, now);
    follow_theme(app);
    save_when_due(app, now);

    access_begin_frame(app_name, input.window_focused);
    lay_out_panels(app, input, now);
    lay_out_floating_windows(app);
    access_end_frame();
}

}  // namespace ui
