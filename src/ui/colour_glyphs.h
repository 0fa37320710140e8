#pragma once
// Glyphs of colour faces (emoji), rasterised by FreeType. The atlas's own rasteriser draws
// outlines alone, and ImGui 1.86's FreeType rasteriser cannot size a face made of colour bitmaps
// (Noto Color Emoji has one strike, 109 pixels to the em): it leaves such glyphs empty. So a
// colour glyph is drawn here at the size it is shown, put into a rectangle the atlas reserves for
// it, and marked as coloured, so that the text colour does not tint it.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

struct ImFont;
struct ImFontAtlas;

namespace ui {

// One glyph at the size it is drawn, in straight (not premultiplied) RGBA, as ImGui's texture.
struct ColourGlyph {
    int width = 0;
    int height = 0;
    float left = 0.0f;     // from the pen position to the picture's left edge
    float top = 0.0f;      // from the baseline up to the picture's top edge
    float advance = 0.0f;  // how far the pen moves on
    bool coloured = true;  // false: a plain outline glyph, tinted with the text colour like others
    std::vector<std::uint32_t> pixels;  // IM_COL32 values, row by row; empty when nothing is drawn
};

// The glyph of `c` sized so that the face's em is `em_pixels`, made smaller where it would be
// taller than `max_height` (a line of text). Nullopt when the face has no glyph for it or cannot
// be read.
std::optional<ColourGlyph> rasterise_colour_glyph(std::string_view font_file, int index, char32_t c,
                                                  float em_pixels, float max_height);

// A glyph that the atlas's rasteriser does not draw: a colour glyph, put into a rectangle that the
// atlas reserves (`rect`), or one that draws nothing (`rect` < 0).
struct PlacedGlyph {
    ImFont* font = nullptr;
    char32_t c = 0;
    int rect = -1;
    const ColourGlyph* glyph = nullptr;  // null: nothing drawn and no advance
};

// Before the atlas's build: the rectangle for a glyph that has pixels.
void reserve_room(ImFontAtlas& atlas, PlacedGlyph& glyph);
// After the atlas's build: the colour glyphs' pixels into the texture (which becomes RGBA), each
// glyph set on its font's baseline within the line and marked as coloured; the glyphs that draw
// nothing added to their fonts.
void place_glyphs(ImFontAtlas& atlas, const std::vector<PlacedGlyph>& glyphs);

}  // namespace ui
