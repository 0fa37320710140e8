// Fonts, spacing and the stock themes.

#include <gtest/gtest.h>

#include "frame_harness.h"
#include "platform/platform.h"
#include "ui/theme.h"

namespace {

TEST(Fonts, EverySizeIsRegisteredAndCoversTheTextsGlyphs) {
    FrameHarness ui;
    if (!platform::system_font_file(platform::FontKind::ui))
        GTEST_SKIP() << "no system UI font here";
    for (float points : {14.0f, 20.0f, 11.5f, 12.0f, 13.0f, 18.0f, 19.0f}) {
        ImFont* font = ui_font(points);
        EXPECT_EQ(font->FontSize, points);
        // Cyrillic, × … — and the replacement character.
        for (ImWchar c : {ImWchar(0x0416), ImWchar(0x0451), ImWchar(0x00D7), ImWchar(0x2026), ImWchar(0x2014),
                          ImWchar(0xFFFD), ImWchar('A')}) {
            const ImFontGlyph* glyph = font->FindGlyphNoFallback(c);
            EXPECT_NE(glyph, nullptr) << "U+" << std::hex << c << " at " << points;
        }
        EXPECT_EQ(font->FallbackChar, 0xFFFD);
    }
    EXPECT_NE(mono_font(), ui_font(14.0f));
    EXPECT_EQ(mono_font()->FontSize, 14.0f);
    // Monospace: every digit and the space have one advance.
    EXPECT_EQ(mono_font()->GetCharAdvance('1'), mono_font()->GetCharAdvance(' '));
}

TEST(Fonts, AreRasterisedAtTheContentScale) {
    FrameHarness ui;
    const float at_scale_one = ui_font(12.0f)->FontSize;
    install_fonts(1.5f);
    EXPECT_EQ(content_scale(), 1.5f);
    EXPECT_EQ(ui_font(12.0f)->FontSize, 1.5f * at_scale_one);
    EXPECT_EQ(pt(8.0f), 12.0f);
}

TEST(Style, SpacingIsWiderAndScaledWhileTextFieldsKeepTheirPadding) {
    ImGuiContext* context = ImGui::CreateContext();
    const ImGuiStyle defaults;
    install_style(2.0f);
    EXPECT_EQ(ImGui::GetStyle().ItemSpacing.x, 16.0f);
    EXPECT_EQ(ImGui::GetStyle().ItemSpacing.y, 12.0f);
    EXPECT_EQ(ImGui::GetStyle().FramePadding.x, defaults.FramePadding.x * 2.0f);
    EXPECT_EQ(ImGui::GetStyle().FramePadding.y, defaults.FramePadding.y * 2.0f);
    ImGui::DestroyContext(context);
}

}  // namespace
