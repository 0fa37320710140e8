#include "ui/theme.h"

#include <imgui.h>

#include <array>
#include <map>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace {

float installed_scale = 1.0f;

// Registration order is the font's index in the atlas; the first one is the default (body) face.
constexpr std::array<float, 7> ui_sizes = {body_text_size, heading_text_size, 11.5f, 12.0f, 13.0f, 18.0f,
                                           19.0f};
constexpr int mono_index = static_cast<int>(ui_sizes.size());

// Latin with Latin-1 and Latin Extended-A, Cyrillic, general punctuation, and U+FFFD, which
// ImGui then draws for any character the atlas lacks.
constexpr ImWchar glyph_ranges[] = {
    0x0020, 0x017F,  // Basic Latin, Latin-1 Supplement (×), Latin Extended-A
    0x0400, 0x052F,  // Cyrillic and its supplement
    0x2000, 0x206F,  // General Punctuation (— …)
    0x2116, 0x2116,  // numero sign
    0xFFFD, 0xFFFD,  // replacement character
    0,
};

// The atlas keeps pointers to the font bytes for its whole life and may outlive one context, so
// each file is read once per process and kept.
const std::string* font_bytes(platform::FontKind kind) {
    static std::map<platform::FontKind, std::optional<std::string>> cache;
    auto found = cache.find(kind);
    if (found == cache.end()) {
        std::optional<std::string> bytes;
        if (auto file = platform::system_font_file(kind))
            bytes = platform::read_file(*file);
        if (bytes && bytes->empty())
            bytes.reset();
        found = cache.emplace(kind, std::move(bytes)).first;
    }
    return found->second ? &*found->second : nullptr;
}

ImFont* add_face(ImFontAtlas& atlas, const std::string& bytes, float pixels) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    config.OversampleH = 2;  // half the atlas of the default 3 and no visible difference
    return atlas.AddFontFromMemoryTTF(const_cast<char*>(bytes.data()), static_cast<int>(bytes.size()), pixels,
                                      &config, glyph_ranges);
}

}  // namespace

float content_scale() {
    return installed_scale;
}

void install_fonts(float scale) {
    installed_scale = scale;
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    atlas.Clear();
    const std::string* ui_bytes = font_bytes(platform::FontKind::ui);
    const std::string* mono_bytes = font_bytes(platform::FontKind::monospace);
    if (ui_bytes == nullptr) {
        // No system face: ImGui's own font serves every size, at the content scale all the same.
        ImFontConfig config;
        config.SizePixels = 13.0f * scale;
        atlas.AddFontDefault(&config);
    } else {
        for (float size : ui_sizes)
            add_face(atlas, *ui_bytes, size * scale);
        add_face(atlas, mono_bytes ? *mono_bytes : *ui_bytes, body_text_size * scale);
    }
    atlas.Build();
}

ImFont* ui_font(float points) {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    if (atlas.Fonts.Size <= mono_index)
        return atlas.Fonts[0];
    for (int i = 0; i < static_cast<int>(ui_sizes.size()); ++i) {
        if (ui_sizes[i] == points)
            return atlas.Fonts[i];
    }
    return atlas.Fonts[0];
}

ImFont* mono_font() {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    return atlas.Fonts.Size > mono_index ? atlas.Fonts[mono_index] : atlas.Fonts[0];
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
    if (dark) {
        ImGui::StyleColorsDark();
    } else {
        ImGui::StyleColorsLight();
    }
}
