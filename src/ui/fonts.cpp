// The faces by size, and the characters the texts ask of them: a character an atlas lacks is
// noted where its text is drawn, and the atlas is rebuilt with it before the next frame.

#include "ui/fonts.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string_view>

#include "ui/font_set.h"

namespace ui {

namespace {

// The face of `font` among the atlas's fonts; null for a font of another kind.
Face* face_of(FontSet& set, const ImFont* font) {
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    for (int i = 0; i < atlas.Fonts.Size && i < face_count; ++i)
        if (atlas.Fonts[i] == font)
            return &set.faces[static_cast<std::size_t>(i)];
    return nullptr;
}

void note_missing(ImFont* font, char32_t c) {
    FontSet& set = current_set();
    if (Face* face = face_of(set, font); face != nullptr && face->asked.insert(c).second)
        set.stale = true;
}

// A character shown as text by default that a text follows with the emoji variation selector:
// the face draws it from a colour face from now on, wherever it stands (a glyph is a glyph of the
// character, whatever follows it).
void note_emoji_style(ImFont* font, char32_t c) {
    const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
    if (glyph != nullptr && glyph->Colored)
        return;
    FontSet& set = current_set();
    if (Face* face = face_of(set, font); face != nullptr && face->as_emoji.insert(c).second) {
        face->asked.insert(c);
        set.stale = true;
    }
}

}  // namespace

ImFont* ui_font(float points) {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    for (int i = 0; i < static_cast<int>(ui_sizes.size()) && i < atlas.Fonts.Size; ++i)
        if (ui_sizes[static_cast<std::size_t>(i)] == points)
            return atlas.Fonts[i];
    // Every size the window draws in is registered in ui_sizes; one that is not would be drawn in
    // the body face unnoticed.
    IM_ASSERT(false && "ui_font: no face of this size is registered in ui_sizes");
    return atlas.Fonts[0];
}

ImFont* mono_font() {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    return atlas.Fonts.Size > mono_index ? atlas.Fonts[mono_index] : atlas.Fonts[0];
}

void need_glyphs(std::string_view utf8, ImFont* font) {
    // Runs over every text of every frame: the look-up is ImGui's own table read in place, and
    // two-byte characters (Cyrillic, Greek, Latin with marks) are decoded here without a call.
    const ImWchar* const table = font->IndexLookup.Data;
    const auto table_size = static_cast<unsigned>(font->IndexLookup.Size);
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = s + utf8.size();
    unsigned int previous = 0;
    while (s < end) {
        unsigned int c = *s;
        if (c < 0x80) {
            ++s;
        } else if (c >= 0xC2 && c < 0xE0 && s + 1 < end && (s[1] & 0xC0) == 0x80) {
            c = ((c & 0x1F) << 6) | (s[1] & 0x3F);
            s += 2;
        } else {
            // ImGui's own decoder for the rest: the characters it will draw, U+FFFD for what is
            // not UTF-8.
            s += ImTextCharFromUtf8(&c, reinterpret_cast<const char*>(s), reinterpret_cast<const char*>(end));
        }
        // Digits, '#' and '*' before U+FE0F begin keycaps, which are not drawn as such: they stay text.
        if (c == 0xFE0F && previous >= 0x80)
            note_emoji_style(font, previous);
        previous = c;
        if (c < table_size && table[c] != static_cast<ImWchar>(-1))
            continue;
        // Line breaks are not drawn, a tab is drawn as spaces, and a NUL ends what ImGui draws.
        if (c == '\n' || c == '\r' || c == '\t' || c == 0)
            continue;
        note_missing(font, c);
    }
}

bool font_atlas_stale() {
    return current_set().stale;
}

}  // namespace ui
