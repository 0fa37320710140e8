#pragma once
// What the font files share inside the user interface: the faces of one atlas and what each has
// been asked to hold. font_atlas.cpp builds the atlas from them; fonts.cpp hands the faces out by
// size and notes the characters the texts ask for.

#include <imgui.h>

#include <array>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "ui/colour_glyphs.h"
#include "ui/font_sources.h"
#include "ui/fonts.h"

namespace ui {

// Registration order is the font's index in the atlas; the first one is the default (body) face.
constexpr std::array<float, 7> ui_sizes = {body_text_size, heading_text_size, 11.5f, 12.0f, 13.0f, 18.0f,
                                           19.0f};
constexpr int mono_index = static_cast<int>(ui_sizes.size());
constexpr int face_count = mono_index + 1;

struct Face {
    float points = body_text_size;
    bool mono = false;
    std::set<char32_t> asked;     // every character this face has been asked to hold
    std::set<char32_t> as_emoji;  // characters its texts follow with U+FE0F, asking for an emoji
};

// The fonts of one ImGui context (one atlas).
struct FontSet {
    float scale = 1.0f;
    Primaries primaries;
    std::array<Face, face_count> faces;
    bool stale = false;
    int builds = 0;
    std::deque<ImVector<ImWchar>> ranges;  // read by the atlas during Build, so never moved
    std::vector<PlacedGlyph> placed;       // see colour_glyphs.h
    // Colour glyphs drawn so far, by face, character, em and line height: a rebuild draws only
    // what is new.
    std::map<std::tuple<const Source*, char32_t, float, float>, std::optional<ColourGlyph>> colour_glyphs;
};

// The fonts of the current ImGui context's atlas.
FontSet& current_set();
// Builds the atlas anew from the set's faces.
void build_atlas(FontSet& set);

}  // namespace ui
