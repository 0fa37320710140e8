#include "ui/theme.h"

#include <imgui.h>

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

void apply_theme(bool dark) {
    if (dark)
        ImGui::StyleColorsDark();
    else
        ImGui::StyleColorsLight();
}

}  // namespace ui
