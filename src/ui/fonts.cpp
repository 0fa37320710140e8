#include "ui/fonts.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/platform.h"

extern const unsigned char fallback_face_ttf[];
extern const std::size_t fallback_face_ttf_size;

namespace {

// Registration order is the font's index in the atlas; the first one is the default (body) face.
constexpr std::array<float, 7> ui_sizes = {body_text_size, heading_text_size, 11.5f, 12.0f, 13.0f, 18.0f,
                                           19.0f};
constexpr int mono_index = static_cast<int>(ui_sizes.size());
constexpr int face_count = mono_index + 1;

constexpr ImWchar replacement_char = IM_UNICODE_CODEPOINT_INVALID;  // U+FFFD
constexpr char32_t cyrillic_zhe = 0x0416;                           // Ж: a face that has it has Russian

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

// A font file's face as the atlas reads it: bytes that live as long as the process, since the
// atlas reads them again at every rebuild, and the characters the face has.
struct Source {
    std::string_view bytes;
    int index = 0;
    platform::CharCoverage coverage;
    double em_share = 1.0;  // of the height ImGui sizes the face by
};

Source make_source(std::string_view bytes, int index, platform::CharCoverage coverage) {
    return Source{bytes, index, std::move(coverage),
                  platform::em_share_of_height(bytes, index).value_or(1.0)};
}

const Source* load_source(const platform::FontFace& face) {
    static std::map<std::pair<std::filesystem::path, int>, std::unique_ptr<Source>> loaded;
    const auto key = std::make_pair(face.file, face.index);
    auto found = loaded.find(key);
    if (found == loaded.end()) {
        std::unique_ptr<Source> source;
        if (const std::optional<std::string_view> bytes = platform::map_font_file(face.file)) {
            if (auto coverage = platform::char_coverage_of(*bytes, face.index))
                source = std::make_unique<Source>(make_source(*bytes, face.index, std::move(*coverage)));
        }
        found = loaded.emplace(key, std::move(source)).first;
    }
    return found->second.get();
}

const Source* built_in_face() {
    static const Source source = [] {
        const std::string_view bytes(reinterpret_cast<const char*>(fallback_face_ttf),
                                     fallback_face_ttf_size);
        return make_source(bytes, 0, platform::char_coverage_of(bytes).value_or(platform::CharCoverage{}));
    }();
    return &source;
}

struct Primaries {
    const Source* ui = nullptr;
    const Source* mono = nullptr;  // null: the UI face serves the ids too
};

// The system UI face where it has Russian; else any installed face that has it; else the face
// built into the program, without which a system with no such font would show every text as "?".
Primaries system_primaries() {
    Primaries primaries;
    if (auto file = platform::system_font_file(platform::FontKind::ui))
        primaries.ui = load_source({*file, 0});
    if (primaries.ui == nullptr || !primaries.ui->coverage.has(cyrillic_zhe)) {
        const std::optional<platform::FontFace> face = platform::font_face_with(cyrillic_zhe);
        primaries.ui = face ? load_source(*face) : nullptr;
    }
    if (primaries.ui == nullptr)
        primaries.ui = built_in_face();
    if (auto file = platform::system_font_file(platform::FontKind::monospace))
        primaries.mono = load_source({*file, 0});
    return primaries;
}

bool system_fonts_ignored = false;

Primaries primaries() {
    if (system_fonts_ignored)
        return Primaries{built_in_face(), nullptr};
    static const Primaries found = system_primaries();
    return found;
}

// The installed face for a character that the primary faces lack; null when none has it.
const Source* fallback_source(char32_t c) {
    if (system_fonts_ignored)
        return nullptr;
    static std::unordered_map<char32_t, const Source*> found;
    auto known = found.find(c);
    if (known == found.end()) {
        const std::optional<platform::FontFace> face = platform::font_face_with(c);
        const Source* source = face ? load_source(*face) : nullptr;
        // The face is taken only where the rasteriser will find the glyph by the same map.
        if (source != nullptr && !source->coverage.has(c))
            source = nullptr;
        known = found.emplace(c, source).first;
    }
    return known->second;
}

struct Face {
    float points = body_text_size;
    bool mono = false;
    ImFontGlyphRangesBuilder asked;  // every character this face has been asked to hold
};

// The fonts of one ImGui context (one atlas).
struct FontSet {
    float scale = 1.0f;
    Primaries primaries;
    std::array<Face, face_count> faces;
    bool stale = false;
    int builds = 0;
    std::deque<ImVector<ImWchar>> ranges;  // read by the atlas during Build, so never moved
};

// Tests and benchmarks run several contexts; the shell, one.
std::map<const ImFontAtlas*, FontSet> font_sets;

FontSet& current_set() {
    return font_sets[ImGui::GetIO().Fonts];
}

template <typename Visit>
void for_each_char(const ImFontGlyphRangesBuilder& chars, Visit visit) {
    for (int word = 0; word < chars.UsedChars.Size; ++word) {
        ImU32 bits = chars.UsedChars[word];
        while (bits != 0) {
            const int bit = std::countr_zero(bits);
            bits &= bits - 1;
            visit(static_cast<char32_t>(word * 32 + bit));
        }
    }
}

void add_source(FontSet& set, ImFontAtlas& atlas, const Source& source, ImFontGlyphRangesBuilder& chars,
                float pixels, bool merge) {
    ImVector<ImWchar>& ranges = set.ranges.emplace_back();
    chars.BuildRanges(&ranges);
    ImFontConfig config;
    config.MergeMode = merge;
    config.FontNo = source.index;
    // Half the atlas of ImGui's default 3 and no visible difference; glyphs of other faces, above
    // all the many CJK ones, need none at all.
    config.OversampleH = merge ? 1 : 2;
    // Handed over as the atlas's own so that ImGui 1.86 takes no copy of the file, then taken back
    // so that it never frees it: the file's bytes are shared by every face and kept for the process.
    config.FontDataOwnedByAtlas = true;
    atlas.AddFontFromMemoryTTF(const_cast<char*>(source.bytes.data()), static_cast<int>(source.bytes.size()),
                               pixels, &config, ranges.Data);
    atlas.ConfigData.back().FontDataOwnedByAtlas = false;
}

// One face of the atlas: its primary source with the characters it has, then, merged into the
// same font, each installed face that has characters the primary lacks.
void add_face(FontSet& set, ImFontAtlas& atlas, const Face& face) {
    const Primaries& primaries = set.primaries;
    std::vector<const Source*> chain;
    if (face.mono && primaries.mono != nullptr)
        chain.push_back(primaries.mono);
    chain.push_back(primaries.ui);

    std::vector<std::pair<const Source*, ImFontGlyphRangesBuilder>> parts;
    parts.emplace_back(chain.front(), ImFontGlyphRangesBuilder());
    // True when the character goes into the font; false when no face has it.
    const auto route = [&](char32_t c) {
        const Source* source = nullptr;
        for (const Source* candidate : chain) {
            if (candidate->coverage.has(c)) {
                source = candidate;
                break;
            }
        }
        if (source == nullptr)
            source = fallback_source(c);
        if (source == nullptr)
            return false;
        auto part =
            std::find_if(parts.begin(), parts.end(), [&](const auto& p) { return p.first == source; });
        if (part == parts.end())
            part = parts.insert(parts.end(), {source, ImFontGlyphRangesBuilder()});
        part->second.AddChar(static_cast<ImWchar>(c));
        return true;
    };
    bool lacks_some = false;
    for_each_char(face.asked, [&](char32_t c) { lacks_some |= !route(c); });
    // A character no face has is drawn as U+FFFD, which only such a face holds: ImGui sizes a
    // font's look-up table by its highest character, and U+FFFD would stretch every face's table
    // to 65,534 entries (6 bytes each, filled anew at every rebuild).
    if (lacks_some)
        route(replacement_char);
    // Every part is sized to the primary's em.
    const double em_pixels = face.points * set.scale * chain.front()->em_share;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const float pixels =
            i == 0 ? face.points * set.scale : static_cast<float>(em_pixels / parts[i].first->em_share);
        add_source(set, atlas, *parts[i].first, parts[i].second, pixels, i > 0);
    }
}

void build(FontSet& set) {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    atlas.Clear();
    // The shell draws the system's own mouse cursors, never ImGui's.
    atlas.Flags |= ImFontAtlasFlags_NoMouseCursors;
    set.ranges.clear();
    for (const Face& face : set.faces)
        add_face(set, atlas, face);
    atlas.Build();
    set.stale = false;
    ++set.builds;
}

void note_missing(ImFont* font, char32_t c) {
    FontSet& set = current_set();
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    for (int i = 0; i < atlas.Fonts.Size && i < face_count; ++i) {
        if (atlas.Fonts[i] != font)
            continue;
        ImFontGlyphRangesBuilder& asked = set.faces[static_cast<std::size_t>(i)].asked;
        if (!asked.GetBit(c)) {
            asked.SetBit(c);
            set.stale = true;
        }
        return;
    }
}

}  // namespace

void install_fonts(float scale) {
    FontSet& set = current_set();
    set = FontSet{};
    set.scale = scale;
    set.primaries = primaries();
    for (int i = 0; i < face_count; ++i) {
        Face& face = set.faces[static_cast<std::size_t>(i)];
        face.mono = i == mono_index;
        face.points = face.mono ? body_text_size : ui_sizes[static_cast<std::size_t>(i)];
        face.asked.Clear();
        // Digits for the counts and ids, which change as records come and go; the ellipsis, drawn
        // where a text is cut without being part of it.
        face.asked.AddChar(' ');
        for (ImWchar digit = '0'; digit <= '9'; ++digit)
            face.asked.AddChar(digit);
        face.asked.AddChar(0x2026);
    }
    set.faces[0].asked.AddRanges(body_start_ranges);
    build(set);
}

void rescale_fonts(float scale) {
    FontSet& set = current_set();
    if (set.primaries.ui == nullptr) {
        install_fonts(scale);
        return;
    }
    set.scale = scale;
    build(set);
}

ImFont* ui_font(float points) {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    for (int i = 0; i < static_cast<int>(ui_sizes.size()) && i < atlas.Fonts.Size; ++i) {
        if (ui_sizes[static_cast<std::size_t>(i)] == points)
            return atlas.Fonts[i];
    }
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

void rebuild_font_atlas() {
    build(current_set());
}

int font_atlas_builds() {
    return current_set().builds;
}

void ignore_system_fonts_for_tests(bool ignore) {
    system_fonts_ignored = ignore;
}
