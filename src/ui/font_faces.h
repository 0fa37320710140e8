#pragma once
// What a face of a font file holds, read by FreeType, the rasteriser that draws it: so that a
// face is chosen for a character exactly where the atlas will find its glyph.

#include <optional>
#include <string_view>
#include <vector>

struct FT_FaceRec_;

namespace ui {

struct CharRange {
    char32_t first = 0;
    char32_t last = 0;  // inclusive

    bool operator==(const CharRange&) const = default;
};

// The Unicode characters a face maps to a glyph other than the missing-glyph box.
struct CharCoverage {
    std::vector<CharRange> ranges;  // sorted, disjoint, not touching

    bool has(char32_t c) const;
};

struct FaceFacts {
    CharCoverage coverage;
    // The em as a share of the height ImGui sizes a face by (ascender minus descender). Faces
    // merged into one font are sized to one em, not to one height: scripts with tall marks
    // (Devanagari, Thai) have a tall line and would otherwise come out small.
    double em_share = 1.0;
    bool colour = false;  // it has colour glyphs (colour bitmaps, or layers of colour)
};

// Face `index` of a TrueType or OpenType file or collection held in memory (index 0 for a single
// face). Nullopt when FreeType cannot read it as one, or it has no Unicode character map.
std::optional<FaceFacts> read_face(std::string_view font_file, int index = 0);

// FreeType's face of a font file held in memory, with its Unicode map selected, opened once and
// kept for the process (the bytes must live as long). Null when FreeType cannot read it.
FT_FaceRec_* freetype_face(std::string_view font_file, int index);

}  // namespace ui
