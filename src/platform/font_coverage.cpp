/*
 * Works out which characters a font face can show by parsing the raw bytes of its 'cmap' table,
 * fetched through a caller's read function so the rest of the file stays unread. The face's table
 * directory leads to the table, the best Unicode map in it is decoded, and the result is a sorted
 * list of ranges searched by bisection. A face search keeps these lists and reads a face's map
 * only when the search first gets that far. The same directory lookup serves the em ratio. Damaged
 * or short data gives nullopt or less coverage, so sizes are checked before bytes are decoded.
 */
#include "platform/font_coverage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace platform {
namespace {

// Character maps larger than this are taken for damaged files.
constexpr std::uint32_t largest_map = 16u << 20;
constexpr char32_t last_code_point = 0x10FFFF;

// Font files are big-endian. The casts stop bytes from 0x80 up from being sign-extended, and the
// caller must have checked that `at + 1` lies inside.
std::uint16_t u16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                      static_cast<unsigned char>(bytes[at + 1]));
}

std::uint32_t u32(std::string_view bytes, std::size_t at) {
    return (static_cast<std::uint32_t>(u16(bytes, at)) << 16) | u16(bytes, at + 2);
}

// Collects ranges in whatever order a map yields them; finish() then gives them the sorted,
// disjoint, non-touching form that CharCoverage::has depends on.
class RangeList {
  public:
    // An empty range is dropped, so callers may pass one when a split leaves nothing on one side.
    // Only a direct successor of the last range is joined here: adding 0x41, 0x42 and 0x43 singly
    // leaves one range.
    void add(char32_t first, char32_t last) {
        if (first > last)
            return;
        if (!ranges_.empty() && ranges_.back().last + 1 == first) {
            ranges_.back().last = last;
        } else {
            ranges_.push_back({first, last});
        }
    }

    // Segments are meant to come sorted, but a font file is not trusted to keep that promise.
    CharCoverage finish() {
        std::sort(ranges_.begin(), ranges_.end(),
                  [](const CharRange& a, const CharRange& b) { return a.first < b.first; });
        CharCoverage coverage;
        for (const CharRange& range : ranges_) {
            // The + 1 also joins ranges that merely touch: 1-4 and 5-9 become 1-9. The maximum
            // matters when a range lies inside the one before: 10-50 followed by 20-30 must still
            // end at 50.
            if (!coverage.ranges.empty() && range.first <= coverage.ranges.back().last + 1) {
                coverage.ranges.back().last = std::max(coverage.ranges.back().last, range.last);
            } else {
                coverage.ranges.push_back(range);
            }
        }
        return coverage;
    }

  private:
    std::vector<CharRange> ranges_;
};

// Format 4: segments of the Basic Multilingual Plane, each mapped by an offset or by an array.
std::optional<CharCoverage> read_format_4(std::string_view table) {
    if (table.size() < 14)
        return std::nullopt;
    // The header stores twice the number of segments.
    const std::size_t segments = u16(table, 6) / 2;
    // Four parallel arrays of 16-bit values follow the header, with two bytes of padding after the
    // first. For two segments they begin at 14, 20, 24 and 28, and the table needs 32 bytes.
    const std::size_t ends = 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                      offsets = deltas + 2 * segments;
    if (offsets + 2 * segments > table.size())
        return std::nullopt;
    RangeList list;
    for (std::size_t i = 0; i < segments; ++i) {
        const char32_t start = u16(table, starts + 2 * i);
        // 0xFFFF closes the table and is no character.
        const char32_t end = std::min<char32_t>(u16(table, ends + 2 * i), 0xFFFE);
        const std::uint16_t delta = u16(table, deltas + 2 * i);
        const std::size_t offset_at = offsets + 2 * i;
        const std::uint16_t offset = u16(table, offset_at);
        if (start > end)
            continue;
        if (offset == 0) {
            // Glyph = character + delta (mod 65536): one character of the segment may land on glyph 0.
            const char32_t to_missing = (0x10000u - delta) & 0xFFFFu;
            // With delta 0xFFC0 the character 0x40 lands on glyph 0, so a segment 0x20-0x7E is
            // added as 0x20-0x3F and 0x41-0x7E. If the hole is the last character, the second
            // range is empty and add() drops it.
            if (to_missing >= start && to_missing <= end) {
                if (to_missing > start)
                    list.add(start, to_missing - 1);
                list.add(to_missing + 1, end);
            } else {
                list.add(start, end);
            }
            continue;
        }
        for (char32_t c = start; c <= end; ++c) {
            // The offset counts from the position of its own entry in the offsets array, not from
            // the start of the table. Later characters lie further on, so the first one past the
            // end stops the segment.
            const std::size_t at = offset_at + offset + 2 * (c - start);
            if (at + 2 > table.size())
                break;
            const std::uint16_t glyph = u16(table, at);
            // Glyph 0 in the array means missing before delta is applied; a nonzero entry can
            // still become 0 once delta is added mod 65536.
            if (glyph != 0 && static_cast<std::uint16_t>(glyph + delta) != 0)
                list.add(c, c);
        }
    }
    return list.finish();
}

// Format 12: groups of consecutive characters over all of Unicode.
std::optional<CharCoverage> read_format_12(std::string_view table) {
    if (table.size() < 16)
        return std::nullopt;
    const std::uint32_t groups = u32(table, 12);
    // Dividing the space that is left avoids multiplying a count from the file, which could
    // overflow; the check above keeps the subtraction from wrapping.
    if (groups > (table.size() - 16) / 12)
        return std::nullopt;
    RangeList list;
    for (std::uint32_t i = 0; i < groups; ++i) {
        const std::size_t at = 16 + 12 * static_cast<std::size_t>(i);
        char32_t first = u32(table, at);
        // Capping the end at the last code point also keeps the `last + 1` in RangeList from
        // wrapping to 0.
        const char32_t last = std::min<char32_t>(u32(table, at + 4), last_code_point);
        if (u32(table, at + 8) == 0)
            ++first;  // the group's first character is the missing-glyph box
        list.add(first, last);
    }
    return list.finish();
}

// How much a character map is worth: full Unicode before the Basic Multilingual Plane, Windows'
// maps before the others; 0 for maps of symbol fonts and other encodings.
int map_rank(std::uint16_t platform_id, std::uint16_t encoding_id) {
    if (platform_id == 3 && encoding_id == 10)
        return 5;
    if (platform_id == 0 && (encoding_id == 4 || encoding_id == 6))
        return 4;
    if (platform_id == 3 && encoding_id == 1)
        return 3;
    if (platform_id == 0)
        return encoding_id == 3 ? 2 : 1;
    return 0;
}

// The offset of face `index`'s table directory: 0 for a single face.
std::optional<std::uint64_t> face_offset(const ReadFontBytes& read, int index) {
    // Twelve bytes are enough: a collection has its tag at 0, its face count at 8 and a list of
    // 32-bit offsets from 12. The offset of face 2 is thus at byte 20.
    const std::string header = read(0, 16);
    if (header.size() < 12)
        return std::nullopt;
    if (header.compare(0, 4, "ttcf") != 0)
        return index == 0 ? std::optional<std::uint64_t>(0) : std::nullopt;
    // Negative indexes are refused first, since the cast would turn them into huge numbers.
    if (index < 0 || static_cast<std::uint32_t>(index) >= u32(header, 8))
        return std::nullopt;
    const std::string entry = read(12 + 4 * static_cast<std::uint64_t>(index), 4);
    if (entry.size() < 4)
        return std::nullopt;
    return u32(entry, 0);
}

struct TableSpan {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// Where face `index` keeps the table `tag`.
std::optional<TableSpan> find_table(const ReadFontBytes& read, int index, const char (&tag)[5]) {
    const std::optional<std::uint64_t> face = face_offset(read, index);
    if (!face)
        return std::nullopt;
    const std::string directory_head = read(*face, 12);
    if (directory_head.size() < 12)
        return std::nullopt;
    const std::uint32_t version = u32(directory_head, 0);
    if (version != 0x00010000 && directory_head.compare(0, 4, "OTTO") != 0 &&
        directory_head.compare(0, 4, "true") != 0)
        return std::nullopt;
    const std::size_t table_count = u16(directory_head, 4);
    const std::string directory = read(*face + 12, 16 * table_count);
    if (directory.size() < 16 * table_count)
        return std::nullopt;
    for (std::size_t i = 0; i < table_count; ++i) {
        // Each 16-byte record holds the tag, a checksum, the offset and the length. The offset
        // counts from the start of the file, even in a collection, so callers do not add the
        // face's own offset.
        if (directory.compare(16 * i, 4, tag) == 0)
            return TableSpan{u32(directory, 16 * i + 8), u32(directory, 16 * i + 12)};
    }
    return std::nullopt;
}

ReadFontBytes read_from(std::string_view font_file) {
    // The lambda keeps only a view, so the font's bytes must outlive it. The offset is tested
    // before substr, which throws for a start past the end but shortens a size that is too long.
    return [font_file](std::uint64_t offset, std::size_t size) {
        if (offset >= font_file.size())
            return std::string();
        return std::string(font_file.substr(static_cast<std::size_t>(offset), size));
    };
}

}  // namespace

bool CharCoverage::has(char32_t c) const {
    // Finds the first range that starts after `c`; only the one before it can hold `c`. With
    // 0x20-0x7E and 0xA0-0xFF, 0x80 leads back to the first range, which ends too early.
    auto after = std::upper_bound(ranges.begin(), ranges.end(), c,
                                  [](char32_t value, const CharRange& range) { return value < range.first; });
    return after != ranges.begin() && c <= std::prev(after)->last;
}

std::optional<CharCoverage> read_char_coverage(const ReadFontBytes& read, int index) {
    const std::optional<TableSpan> cmap_table = find_table(read, index, "cmap");
    if (!cmap_table)
        return std::nullopt;
    const auto [cmap_at, cmap_length] = *cmap_table;
    if (cmap_length < 4 || cmap_length > largest_map)
        return std::nullopt;
    // The map is read whole: a format 4 table's own length field overflows in large fonts.
    const std::string cmap = read(cmap_at, cmap_length);
    if (cmap.size() < 4)
        return std::nullopt;
    const std::size_t map_count = u16(cmap, 2);
    if (cmap.size() < 4 + 8 * map_count)
        return std::nullopt;

    struct Candidate {
        int rank;
        std::uint32_t offset;
    };
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < map_count; ++i) {
        const std::size_t record = 4 + 8 * i;
        const int rank = map_rank(u16(cmap, record), u16(cmap, record + 2));
        if (rank > 0)
            candidates.push_back({rank, u32(cmap, record + 4)});
    }
    // The best map comes first, and maps of equal rank stay in file order. A map that cannot be
    // decoded gives way to the next.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.rank > b.rank; });
    for (const Candidate& candidate : candidates) {
        // Eight bytes cover the format number and the length field of format 12, both read below.
        if (candidate.offset + std::size_t{8} > cmap.size())
            continue;
        const std::string_view table = std::string_view(cmap).substr(candidate.offset);
        std::optional<CharCoverage> coverage;
        if (u16(table, 0) == 4) {
            // Format 4 gets everything up to the end of 'cmap' because its own length is not
            // relied on; format 12 is cut to its stated length.
            coverage = read_format_4(table);
        } else if (u16(table, 0) == 12 && u32(table, 4) <= table.size()) {
            coverage = read_format_12(table.substr(0, u32(table, 4)));
        }
        if (coverage)
            return coverage;
    }
    return std::nullopt;
}

std::optional<CharCoverage> char_coverage_of(std::string_view font_file, int index) {
    return read_char_coverage(read_from(font_file), index);
}

std::optional<double> em_share_of_height(std::string_view font_file, int index) {
    const ReadFontBytes read = read_from(font_file);
    const std::optional<TableSpan> head = find_table(read, index, "head");
    const std::optional<TableSpan> hhea = find_table(read, index, "hhea");
    if (!head || !hhea)
        return std::nullopt;
    const std::string units = read(head->offset + 18, 2);
    const std::string heights = read(hhea->offset + 4, 4);
    if (units.size() < 2 || heights.size() < 4)
        return std::nullopt;
    // Both heights are signed, and the descender is usually negative. With 1000 units per em,
    // ascender 900 and descender -300, the share is 1000 / 1200, about 0.83.
    const auto ascender = static_cast<std::int16_t>(u16(heights, 0));
    const auto descender = static_cast<std::int16_t>(u16(heights, 2));
    if (u16(units, 0) == 0 || ascender - descender <= 0)
        return std::nullopt;
    return static_cast<double>(u16(units, 0)) / (ascender - descender);
}

FaceSearch::FaceSearch(std::vector<FontFace> faces, ReadFilePart read_part)
    : faces_(std::move(faces)), read_part_(std::move(read_part)) {}

std::optional<FontFace> FaceSearch::first_with(char32_t c, const FaceFilter& accept) {
    for (std::size_t i = 0; i < faces_.size(); ++i) {
        // Maps are read strictly in face order, so `i` never passes maps_read_ and maps_[i] exists
        // below. A face without a usable map is kept as nullopt and not read again.
        if (i == maps_read_) {
            const std::filesystem::path& file = faces_[i].file;
            maps_.push_back(read_char_coverage(
                [&](std::uint64_t offset, std::size_t size) { return read_part_(file, offset, size); },
                faces_[i].index));
            ++maps_read_;
        }
        // The filter runs last, only for faces that have the character, and is asked anew on each
        // search.
        if (maps_[i] && maps_[i]->has(c) && (!accept || accept(faces_[i])))
            return faces_[i];
    }
    return std::nullopt;
}

bool is_font_file_name(std::string_view name) {
    if (name.size() < 4)
        return false;
    std::string tail(name.substr(name.size() - 4));
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".ttf" || tail == ".otf" || tail == ".ttc";
}

}  // namespace platform
