// The font atlas: built from the faces of the set, each a primary source and the installed faces
// merged into it for the characters it lacks, with colour glyphs placed beside them.

#include "ui/font_set.h"

#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "ui/char_classes.h"
#include "ui/ui_context.h"

namespace ui {

namespace {

constexpr ImWchar replacement_char = IM_UNICODE_CODEPOINT_INVALID;  // U+FFFD

// What the body face holds from the start: Latin, the Russian alphabet and the punctuation of
// Russian texts, which records and the input row are made of.
constexpr ImWchar body_start_ranges[] = {
    0x0020, 0x007E,  // Basic Latin
    0x00AB, 0x00AB,  // «
    0x00BB, 0x00BB,  // »
    0x00D7, 0x00D7,  // ×
    0x0401, 0x0401,  // Ё
    0x0410, 0x044F,  // А..я
    0x0451, 0x0451,  // ё
    0x2013, 0x2014,  // – —
    0x2026, 0x2026,  // …
    0x2116, 0x2116,  // №
    0,
};

// The atlas's ranges for a set of characters: pairs of first and last, then 0.
ImVector<ImWchar> ranges_of(const std::vector<char32_t>& chars) {
    ImVector<ImWchar> ranges;
    for (std::size_t i = 0; i < chars.size();) {
        std::size_t last = i;
        while (last + 1 < chars.size() && chars[last + 1] == chars[last] + 1)
            ++last;
        ranges.push_back(static_cast<ImWchar>(chars[i]));
        ranges.push_back(static_cast<ImWchar>(chars[last]));
        i = last + 1;
    }
    ranges.push_back(0);
    return ranges;
}

ImFont* add_source(FontSet& set, ImFontAtlas& atlas, const Source& source, const std::vector<char32_t>& chars,
                   float pixels, bool merge) {
    ImVector<ImWchar>& ranges = set.ranges.emplace_back(ranges_of(chars));
    ImFontConfig config;
    config.MergeMode = merge;
    config.FontNo = source.index;
    // Handed over as the atlas's own so that ImGui 1.86 takes no copy of the file, then taken back
    // so that it never frees it: the file's bytes are shared by every face and kept for the process.
    config.FontDataOwnedByAtlas = true;
    ImFont* font =
        atlas.AddFontFromMemoryTTF(const_cast<char*>(source.bytes.data()),
                                   static_cast<int>(source.bytes.size()), pixels, &config, ranges.Data);
    atlas.ConfigData.back().FontDataOwnedByAtlas = false;
    return font;
}

const ColourGlyph* colour_glyph(FontSet& set, const Source& source, char32_t c, float em_pixels,
                                float line_pixels) {
    const auto key = std::make_tuple(&source, c, em_pixels, line_pixels);
    auto known = set.colour_glyphs.find(key);
    if (known == set.colour_glyphs.end()) {
        known =
            set.colour_glyphs
                .emplace(key, rasterise_colour_glyph(source.bytes, source.index, c, em_pixels, line_pixels))
                .first;
    }
    return known->second ? &*known->second : nullptr;
}

// One face of the atlas: its primary source with the characters it has, then, merged into the
// same font, each installed face that has characters the primary lacks; colour glyphs and
// glyphs that draw nothing beside them.
void add_face(FontSet& set, ImFontAtlas& atlas, const Face& face) {
    const Primaries& primaries = set.primaries;
    std::vector<const Source*> chain;
    if (face.mono && primaries.mono != nullptr)
        chain.push_back(primaries.mono);
    chain.push_back(primaries.ui);

    std::vector<std::pair<const Source*, std::vector<char32_t>>> parts;
    parts.emplace_back(chain.front(), std::vector<char32_t>());
    std::vector<std::pair<const Source*, char32_t>> coloured;
    std::vector<char32_t> invisible;
    // True when the character goes into the font; false when no face has it.
    const auto route = [&](char32_t c) {
        if (is_default_ignorable(c)) {
            invisible.push_back(c);
            return true;
        }
        const Source* source = source_for(c, face.as_emoji.contains(c), chain);
        if (source == nullptr)
            return false;
        if (source->colour) {
            coloured.emplace_back(source, c);
            return true;
        }
        auto part =
            std::find_if(parts.begin(), parts.end(), [&](const auto& p) { return p.first == source; });
        if (part == parts.end())
            part = parts.insert(parts.end(), {source, std::vector<char32_t>()});
        part->second.push_back(c);
        return true;
    };
    bool lacks_some = false;
    for (const char32_t c : face.asked)
        lacks_some |= !route(c);

    // Every part is sized to the primary's em.
    const float pixels = face.points * set.scale;
    const double em_pixels = pixels * chain.front()->em_share;
    std::vector<PlacedGlyph> placed;
    const auto draw_coloured = [&](std::size_t from) {
        for (std::size_t i = from; i < coloured.size(); ++i) {
            const auto& [source, c] = coloured[i];
            const ColourGlyph* glyph = colour_glyph(set, *source, c, static_cast<float>(em_pixels), pixels);
            if (glyph == nullptr)
                lacks_some = true;
            else
                placed.push_back(PlacedGlyph{nullptr, c, -1, glyph});
        }
    };
    draw_coloured(0);
    // A character no face has is drawn as U+FFFD, which only such a face holds: ImGui sizes a
    // font's look-up table by its highest character, and U+FFFD would stretch every face's table
    // to 65,534 entries (8 bytes each, filled anew at every rebuild).
    if (lacks_some) {
        const std::size_t drawn = coloured.size();
        route(replacement_char);
        draw_coloured(drawn);
    }
    for (auto& part : parts)
        std::sort(part.second.begin(), part.second.end());

    ImFont* font = nullptr;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const float part_pixels = i == 0 ? pixels : static_cast<float>(em_pixels / parts[i].first->em_share);
        ImFont* added = add_source(set, atlas, *parts[i].first, parts[i].second, part_pixels, i > 0);
        if (i == 0)
            font = added;
    }
    for (PlacedGlyph& glyph : placed) {
        glyph.font = font;
        reserve_room(atlas, glyph);
        set.placed.push_back(glyph);
    }
    for (const char32_t c : invisible)
        set.placed.push_back(PlacedGlyph{font, c, -1, nullptr});
}

}  // namespace

void build_atlas(FontSet& set) {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    atlas.Clear();
    // The shell draws the system's own mouse cursors, never ImGui's.
    atlas.Flags |= ImFontAtlasFlags_NoMouseCursors;
    // FreeType draws every face: hinted, so small text is as crisp as the system's own, in an
    // atlas half the size of stb_truetype's oversampled one and built in the same time; and it
    // is the rasteriser that draws the colour glyphs too.
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    set.ranges.clear();
    set.placed.clear();
    for (const Face& face : set.faces)
        add_face(set, atlas, face);
    atlas.Build();
    place_glyphs(atlas, set.placed);
    set.stale = false;
    ++set.builds;
}

FontSet& current_set() {
    return ui_context().fonts;
}

void install_fonts(float scale) {
    FontSet& set = current_set();
    set = FontSet{};
    set.scale = scale;
    set.primaries = primary_sources();
    for (int i = 0; i < face_count; ++i) {
        Face& face = set.faces[static_cast<std::size_t>(i)];
        face.mono = i == mono_index;
        face.points = face.mono ? body_text_size : ui_sizes[static_cast<std::size_t>(i)];
        face.asked.clear();
        // Digits for the counts and ids, which change as records come and go; the ellipsis, drawn
        // where a text is cut without being part of it.
        face.asked.insert(' ');
        for (char32_t digit = '0'; digit <= '9'; ++digit)
            face.asked.insert(digit);
        face.asked.insert(0x2026);
    }
    for (const ImWchar* range = body_start_ranges; range[0] != 0; range += 2)
        for (char32_t c = range[0]; c <= range[1]; ++c)
            set.faces[0].asked.insert(c);
    build_atlas(set);
}

void rescale_fonts(float scale) {
    FontSet& set = current_set();
    if (set.primaries.ui == nullptr) {
        install_fonts(scale);
        return;
    }
    set.scale = scale;
    set.colour_glyphs.clear();
    build_atlas(set);
}

void rebuild_font_atlas() {
    build_atlas(current_set());
}

int font_atlas_builds() {
    return current_set().builds;
}

}  // namespace ui
