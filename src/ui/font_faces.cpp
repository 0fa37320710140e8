/*
 * Opens font faces with FreeType from memory and reports which characters they cover, how their em
 * relates to their height and whether they have colour. read_face opens a face just long enough to
 * gather these facts, while freetype_face keeps its faces in a map for later drawing. Both go
 * through open_face and share one FreeType library.
 */
#include "ui/font_faces.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace ui {

namespace {

FT_Library freetype() {
    // Made on first use; a failed start is remembered as null, and open_face then refuses every
    // font.
    static FT_Library library = [] {
        FT_Library made = nullptr;
        return FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }();
    return library;
}

struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using OwnedFace = std::unique_ptr<FT_FaceRec_, FaceCloser>;

OwnedFace open_face(std::string_view font_file, int index) {
    FT_Face face = nullptr;
    if (freetype() == nullptr || index < 0 ||
        FT_New_Memory_Face(freetype(), reinterpret_cast<const FT_Byte*>(font_file.data()),
                           static_cast<FT_Long>(font_file.size()), index, &face) != 0)
        return nullptr;
    // Owned before the charmap is chosen, so that a face without a Unicode map is closed on the
    // way out.
    OwnedFace owned(face);
    // As ImGui's FreeType rasteriser does: the Unicode map FreeType finds best.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
        return nullptr;
    return owned;
}

// The characters of the face's Unicode map that lead to a glyph, as ranges.
CharCoverage coverage_of(FT_Face face) {
    CharCoverage coverage;
    FT_UInt glyph = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &glyph); glyph != 0; c = FT_Get_Next_Char(face, c, &glyph)) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            continue;  // no character
        const auto code = static_cast<char32_t>(c);
        // FreeType walks the map in ascending order, so comparing with the last range is enough:
        // 65, 66, 67, 97 become 65–67 and 97–97.
        if (!coverage.ranges.empty() && coverage.ranges.back().last + 1 == code)
            coverage.ranges.back().last = code;
        else
            coverage.ranges.push_back({code, code});
    }
    return coverage;
}

}  // namespace

bool CharCoverage::has(char32_t c) const {
    const auto after =
        std::upper_bound(ranges.begin(), ranges.end(), c,
                         [](char32_t value, const CharRange& range) { return value < range.first; });
    // The candidate is the range before the first one that starts after `c`. With 65–90 and
    // 97–122, 95 leads to 65–90 and fails on its end.
    return after != ranges.begin() && c <= std::prev(after)->last;
}

std::optional<FaceFacts> read_face(std::string_view font_file, int index) {
    const OwnedFace face = open_face(font_file, index);
    if (!face)
        return std::nullopt;
    FaceFacts facts;
    facts.coverage = coverage_of(face.get());
    // The height ImGui's FreeType rasteriser sizes a face by: FreeType's ascender minus descender.
    const long height = static_cast<long>(face->ascender) - face->descender;
    // The descender is normally negative, so subtracting it adds to the height: 1000 units with
    // 1069 and -293 give 1000 / 1362, about 0.73.
    if (face->units_per_EM > 0 && height > 0)
        facts.em_share = static_cast<double>(face->units_per_EM) / static_cast<double>(height);
    facts.colour = FT_HAS_COLOR(face.get());
    return facts;
}

FT_Face freetype_face(std::string_view font_file, int index) {
    // Keyed by the address of the bytes, not their content. A face that cannot be opened is kept
    // as null and not tried again.
    static std::map<std::pair<const char*, int>, OwnedFace> faces;
    const auto key = std::make_pair(font_file.data(), index);
    auto known = faces.find(key);
    if (known == faces.end())
        known = faces.emplace(key, open_face(font_file, index)).first;
    return known->second.get();
}

}  // namespace ui
