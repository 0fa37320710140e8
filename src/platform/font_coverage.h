#pragma once
// What a font file tells about its faces without being loaded: which characters a face has, read
// from its character map ('cmap') alone, so that fonts that may serve a character are looked
// through by their maps; and the size of its em. The same on every system.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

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

// Reads `size` bytes at `offset` of a font file; fewer, or none, where the file ends.
using ReadFontBytes = std::function<std::string(std::uint64_t offset, std::size_t size)>;

// The coverage of face `index` of a TrueType or OpenType file or collection (index 0 for a single
// face). Nullopt when the bytes are no such font or it has no Unicode character map.
std::optional<CharCoverage> read_char_coverage(const ReadFontBytes& read, int index = 0);
// The same for a font file held in memory.
std::optional<CharCoverage> char_coverage_of(std::string_view font_file, int index = 0);

// One face of an installed font file; a collection (.ttc) holds several.
struct FontFace {
    std::filesystem::path file;
    int index = 0;

    bool operator==(const FontFace&) const = default;
};

// Reads `size` bytes at `offset` of a file; fewer, or none, where it ends or cannot be read.
using ReadFilePart =
    std::function<std::string(const std::filesystem::path& file, std::uint64_t offset, std::size_t size)>;

// Says whether a face may serve; an empty filter takes every face.
using FaceFilter = std::function<bool(const FontFace&)>;

// Faces looked through in order for the first that has a character. A face's map is read from its
// file when it is first needed and kept, so a character is looked for among the maps in memory.
class FaceSearch {
  public:
    FaceSearch(std::vector<FontFace> faces, ReadFilePart read_part);
    std::optional<FontFace> first_with(char32_t c, const FaceFilter& accept = nullptr);
    std::size_t size() const { return faces_.size(); }

  private:
    std::vector<FontFace> faces_;
    std::vector<std::optional<CharCoverage>> maps_;
    std::size_t maps_read_ = 0;  // faces_[0 .. maps_read_) have their map in maps_
    ReadFilePart read_part_;
};

// The em square as a share of the height a face is sized by (ascender minus descender in its
// 'hhea' table). Faces merged into one font are sized to one em, not to one height: scripts with
// tall marks (Devanagari, Thai) have a tall line and would otherwise come out small.
std::optional<double> em_share_of_height(std::string_view font_file, int index = 0);

// The file names the program can read fonts from: .ttf, .otf and .ttc, in any letter case.
bool is_font_file_name(std::string_view name);

}  // namespace platform
