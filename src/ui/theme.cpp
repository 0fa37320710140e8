#include "ui/theme.h"

#include <imgui.h>

#include <optional>

#include "app.h"
#include "ui/ui_context.h"

namespace ui {

namespace {

float installed_scale = 1.0f;

}  // namespace

float content_scale() {
    return installed_scale;
}

void install_style(float scale) {
    installed_scale = scale;
    ImGuiStyle& style = ImGui::GetStyle();
    style.ItemSpacing = ImVec2(8.0f, 6.0f);
    // The button padding (10 x 4) is not a style value: ImGui shares FramePadding between buttons
    // and text fields, so the button helper pushes it around each button.
    style.ScaleAllSizes(scale);
}

void follow_theme(const App& app, bool anew) {
    std::optional<bool>& shown = ui_context().dark_theme_shown;
    const bool dark = app.session.document.dark;
    if (anew || shown != dark) {
        apply_theme(dark);
        shown = dark;
    }
}

void apply_theme(bool dark) {
    if (dark)
        ImGui::StyleColorsDark();
    else
        ImGui::StyleColorsLight();
    // The keyboard focus mark stands out from the window's background by more than 3:1.
    ImGui::GetStyle().Colors[ImGuiCol_NavHighlight] =
        dark ? ImVec4(100 / 255.0f, 170 / 255.0f, 1.0f, 1.0f) : ImVec4(0.0f, 70 / 255.0f, 170 / 255.0f, 1.0f);
}

}  // namespace ui
