// Spacing and the stock themes.

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/theme.h"
#include "ui/ui_context.h"

namespace ui {

namespace {

TEST(Style, SpacingIsWiderAndScaledWhileTextFieldsKeepTheirPadding) {
    ImGuiContext* context = ImGui::CreateContext();
    const ImGuiStyle defaults;
    install_style(2.0f);
    EXPECT_EQ(content_scale(), 2.0f);
    EXPECT_EQ(pt(8.0f), 16.0f);
    EXPECT_EQ(ImGui::GetStyle().ItemSpacing.x, 16.0f);
    // The unscaled spacing is 8 by 6, so scale 2 gives 16 by 12. The padding is ImGui's default,
    // only scaled.
    EXPECT_EQ(ImGui::GetStyle().ItemSpacing.y, 12.0f);
    EXPECT_EQ(ImGui::GetStyle().FramePadding.x, defaults.FramePadding.x * 2.0f);
    EXPECT_EQ(ImGui::GetStyle().FramePadding.y, defaults.FramePadding.y * 2.0f);
    // Done before the context is destroyed, because ImGui's style belongs to the current context.
    install_style(1.0f);
    destroy_context(context);
}

}  // namespace

}  // namespace ui
