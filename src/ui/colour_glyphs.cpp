/*
 * Draws single characters with FreeType and puts the pictures into ImGui's font atlas. Rasterising
 * picks a size of the face, reads the rendered bitmap as premultiplied colour, scales it to the
 * wanted size and converts it to the straight alpha that the texture holds. Placing takes two
 * steps around the atlas's build: reserve_room comes before it and records a rectangle,
 * place_glyphs comes after it, copies the pixels there and corrects the font's glyph. Characters
 * without a rectangle get an empty glyph that only advances.
 */
#include "ui/colour_glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "ui/font_faces.h"

namespace ui {

namespace {

using Rgba = std::array<float, 4>;  // premultiplied, 0..1

// The size the face is drawn at before scaling, in pixels to the em. A face of bitmaps alone
// offers a few sizes: the smallest one at least as large as wanted, else the largest.
float select_size(FT_Face face, float em_pixels) {
    if (FT_IS_SCALABLE(face) || face->num_fixed_sizes == 0) {
        // FreeType takes sizes in 64ths of a point, and at 72 dpi a point is a pixel: 20 pixels
        // become 1280. The floor of 64 keeps the request at one pixel or more.
        const auto size = static_cast<FT_F26Dot6>(std::lround(em_pixels * 64.0f));
        return FT_Set_Char_Size(face, 0, std::max<FT_F26Dot6>(size, 64), 72, 72) == 0 ? em_pixels : 0.0f;
    }
    // y_ppem is in 64ths of a pixel, so the wanted size is brought to the same unit.
    const auto wanted = static_cast<double>(em_pixels) * 64.0;
    int chosen = 0;
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
        const FT_Pos ppem = face->available_sizes[i].y_ppem;
        const FT_Pos best = face->available_sizes[chosen].y_ppem;
        const bool large_enough = static_cast<double>(ppem) >= wanted;
        const bool best_large_enough = static_cast<double>(best) >= wanted;
        // With sizes 20, 40 and 32 and 30 wanted, 40 replaces 20 for being large enough, then 32
        // replaces 40 for being smaller yet enough. With 50 wanted, 40 replaces 20 and 32 changes
        // nothing.
        if ((large_enough && (!best_large_enough || ppem < best)) || (!best_large_enough && ppem > best))
            chosen = i;
    }
    if (FT_Select_Size(face, chosen) != 0)
        return 0.0f;
    // The size really selected, not the wanted one: the caller derives its scale from it.
    return static_cast<float>(face->available_sizes[chosen].y_ppem) / 64.0f;
}

// The rendered bitmap as premultiplied colour; false for a kind of bitmap not drawn here.
bool read_bitmap(const FT_Bitmap& bitmap, std::vector<Rgba>& out, bool& coloured) {
    const int width = static_cast<int>(bitmap.width);
    const int height = static_cast<int>(bitmap.rows);
    out.assign(static_cast<std::size_t>(width) * height, Rgba{});
    coloured = bitmap.pixel_mode == FT_PIXEL_MODE_BGRA;
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by pitch, in bytes, because a row may be padded beyond its pixels.
        const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
        for (int x = 0; x < width; ++x) {
            Rgba& pixel = out[static_cast<std::size_t>(y) * width + x];
            switch (bitmap.pixel_mode) {
                case FT_PIXEL_MODE_BGRA:
                    // FreeType's colour bitmaps are premultiplied already, so only the order
                    // changes, from blue first to red first.
                    pixel = {row[x * 4 + 2] / 255.0f, row[x * 4 + 1] / 255.0f, row[x * 4] / 255.0f,
                             row[x * 4 + 3] / 255.0f};
                    break;
                case FT_PIXEL_MODE_GRAY: {
                    // Coverage becomes white at that alpha, which the text colour can tint when
                    // drawn.
                    const float alpha = row[x] / 255.0f;
                    pixel = {alpha, alpha, alpha, alpha};
                    break;
                }
                case FT_PIXEL_MODE_MONO: {
                    // Eight pixels to a byte, leftmost in the highest bit: x = 10 is byte 1, mask
                    // 0x20.
                    const float alpha = (row[x / 8] & (0x80 >> (x % 8))) != 0 ? 1.0f : 0.0f;
                    pixel = {alpha, alpha, alpha, alpha};
                    break;
                }
                default:
                    return false;
            }
        }
    }
    return true;
}

// Each pixel of the new picture is the average of the part of the old one that it covers.
std::vector<Rgba> resample(const std::vector<Rgba>& from, int from_width, int from_height, int width,
                           int height) {
    std::vector<Rgba> to(static_cast<std::size_t>(width) * height, Rgba{});
    // Width and height must be at least 1. From 3 pixels to 2 the step is 1.5: the first new pixel
    // takes all of old pixel 0 and half of pixel 1, divided by 1.5. Averaging premultiplied values
    // keeps transparent pixels from staining the edges.
    const double step_x = static_cast<double>(from_width) / width;
    const double step_y = static_cast<double>(from_height) / height;
    for (int y = 0; y < height; ++y) {
        const double top = y * step_y, bottom = (y + 1) * step_y;
        for (int x = 0; x < width; ++x) {
            const double left = x * step_x, right = (x + 1) * step_x;
            Rgba sum{};
            for (int from_y = static_cast<int>(top);
                 from_y < std::min(from_height, static_cast<int>(std::ceil(bottom))); ++from_y) {
                const double cover_y =
                    std::min(bottom, from_y + 1.0) - std::max(top, static_cast<double>(from_y));
                for (int from_x = static_cast<int>(left);
                     from_x < std::min(from_width, static_cast<int>(std::ceil(right))); ++from_x) {
                    const double cover = cover_y * (std::min(right, from_x + 1.0) -
                                                    std::max(left, static_cast<double>(from_x)));
                    const Rgba& pixel = from[static_cast<std::size_t>(from_y) * from_width + from_x];
                    for (int i = 0; i < 4; ++i)
                        sum[i] += static_cast<float>(cover * pixel[i]);
                }
            }
            const auto area = static_cast<float>(step_x * step_y);
            for (int i = 0; i < 4; ++i)
                sum[i] /= area;
            to[static_cast<std::size_t>(y) * width + x] = sum;
        }
    }
    return to;
}

// Straight alpha, as ImGui blends its texture.
std::uint32_t straight(const Rgba& pixel) {
    const float alpha = std::clamp(pixel[3], 0.0f, 1.0f);
    // Without alpha there is no colour to recover, and the division below would be by zero.
    if (alpha <= 0.0f)
        return IM_COL32(255, 255, 255, 0);
    // Premultiplied 0.25 at alpha 0.5 gives 0.5, stored as 128. The clamp absorbs rounding that
    // lifts a channel above its alpha.
    const auto channel = [&](float premultiplied) {
        return static_cast<unsigned>(std::lround(std::clamp(premultiplied / alpha, 0.0f, 1.0f) * 255.0f));
    };
    return IM_COL32(channel(pixel[0]), channel(pixel[1]), channel(pixel[2]), std::lround(alpha * 255.0f));
}

}  // namespace

std::optional<ColourGlyph> rasterise_colour_glyph(std::string_view font_file, int index, char32_t c,
                                                  float em_pixels, float max_height) {
    const FT_Face face = freetype_face(font_file, index);
    if (face == nullptr)
        return std::nullopt;
    // Index 0 means that the face lacks the character; the size then stays 0 and the check below
    // gives up.
    const FT_UInt glyph_index = FT_Get_Char_Index(face, c);
    const float drawn_em = glyph_index != 0 ? select_size(face, em_pixels) : 0.0f;
    if (drawn_em <= 0.0f || FT_Load_Glyph(face, glyph_index, FT_LOAD_COLOR) != 0)
        return std::nullopt;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return std::nullopt;

    ColourGlyph glyph;
    std::vector<Rgba> drawn;
    if (!read_bitmap(slot->bitmap, drawn, glyph.coloured))
        return std::nullopt;
    const int drawn_width = static_cast<int>(slot->bitmap.width);
    const int drawn_height = static_cast<int>(slot->bitmap.rows);
    // A 128 pixel face for an em of 16 gives 0.125. If its bitmap is 136 high, that makes 17; with
    // max_height 16 the scale drops to 16/136, and the advance and offsets below shrink with it.
    float scale = em_pixels / drawn_em;
    if (static_cast<float>(drawn_height) * scale > max_height && drawn_height > 0)
        scale = max_height / static_cast<float>(drawn_height);
    glyph.advance = static_cast<float>(slot->advance.x) / 64.0f * scale;
    glyph.left = static_cast<float>(slot->bitmap_left) * scale;
    glyph.top = static_cast<float>(slot->bitmap_top) * scale;
    if (drawn_width == 0 || drawn_height == 0)
        return glyph;  // nothing to draw: a joiner, a selector, a space
    // A thin picture could round to 0, which resample would divide by.
    glyph.width = std::max(1, static_cast<int>(std::lround(static_cast<float>(drawn_width) * scale)));
    glyph.height = std::max(1, static_cast<int>(std::lround(static_cast<float>(drawn_height) * scale)));
    const std::vector<Rgba> sized =
        glyph.width == drawn_width && glyph.height == drawn_height
            ? drawn
            : resample(drawn, drawn_width, drawn_height, glyph.width, glyph.height);
    glyph.pixels.reserve(sized.size());
    for (const Rgba& pixel : sized)
        glyph.pixels.push_back(straight(pixel));
    return glyph;
}

// Must run before the atlas is built, which gives the rectangle its position. Without pixels, rect
// keeps the caller's value, and place_glyphs takes a negative one as no rectangle. The vertical
// offset stays 0 here because place_glyphs sets it.
void reserve_room(ImFontAtlas& atlas, PlacedGlyph& glyph) {
    if (glyph.glyph != nullptr && !glyph.glyph->pixels.empty()) {
        glyph.rect = atlas.AddCustomRectFontGlyph(glyph.font, static_cast<ImWchar>(glyph.c),
                                                  glyph.glyph->width, glyph.glyph->height,
                                                  glyph.glyph->advance, ImVec2(glyph.glyph->left, 0.0f));
    }
}

void place_glyphs(ImFontAtlas& atlas, const std::vector<PlacedGlyph>& glyphs) {
    unsigned char* pixels = nullptr;
    int texture_width = 0, texture_height = 0;
    std::set<ImFont*> grown;
    for (const PlacedGlyph& placed : glyphs) {
        ImFont& font = *placed.font;
        if (placed.rect < 0) {
            const float advance = placed.glyph != nullptr ? placed.glyph->advance : 0.0f;
            // An empty glyph with an advance keeps ImGui from drawing its fallback glyph for this
            // character.
            font.AddGlyph(nullptr, static_cast<ImWchar>(placed.c), 0, 0, 0, 0, 0, 0, 0, 0, advance);
            grown.insert(&font);
            continue;
        }
        // Fetched once, and only when there is a picture to copy; the flag tells the renderer
        // backend that the texture holds colours.
        if (pixels == nullptr) {
            atlas.GetTexDataAsRGBA32(&pixels, &texture_width, &texture_height);
            atlas.TexPixelsUseColors = true;
        }
        const ColourGlyph& drawn = *placed.glyph;
        const ImFontAtlasCustomRect& rect = *atlas.GetCustomRectByIndex(placed.rect);
        for (int y = 0; y < drawn.height; ++y) {
            // In a texture 512 wide, a rectangle at X 10, Y 3 starts at pixel 3 * 512 + 10 = 1546.
            std::copy_n(drawn.pixels.data() + static_cast<std::size_t>(y) * drawn.width, drawn.width,
                        reinterpret_cast<std::uint32_t*>(pixels) +
                            static_cast<std::size_t>(rect.Y + y) * texture_width + rect.X);
        }
        // The lookup without fallback matters because the glyph is changed in place: otherwise the
        // font's shared fallback glyph could be altered.
        auto* glyph = const_cast<ImFontGlyph*>(font.FindGlyphNoFallback(static_cast<ImWchar>(placed.c)));
        if (glyph == nullptr)
            continue;
        // ImGui leaves a coloured glyph's own colours alone and tints the others with the text
        // colour.
        glyph->Colored = drawn.coloured ? 1 : 0;
        // Keeps the picture within the line: with font size 20, height 18, ascent 16 and top 17,
        // Y0 would be -1 and becomes 0. A picture taller than the line has no room and starts at
        // its top.
        const float room = std::max(0.0f, font.FontSize - static_cast<float>(drawn.height));
        glyph->Y0 = std::clamp(std::round(font.Ascent) - drawn.top, 0.0f, room);
        glyph->Y1 = glyph->Y0 + static_cast<float>(drawn.height);
    }
    // Added glyphs are found only after the table is rebuilt, done once per font after all
    // additions.
    for (ImFont* font : grown)
        font->BuildLookupTable();
}

}  // namespace ui
