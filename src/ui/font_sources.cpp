#include "ui/font_sources.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "ui/char_classes.h"
#include "ui/fonts.h"

// The built-in face, embedded by the build (cmake/embed-file.cmake).
extern const unsigned char fallback_face_ttf[];
extern const std::size_t fallback_face_ttf_size;

namespace ui {

namespace {

constexpr char32_t cyrillic_zhe = 0x0416;  // Ж: a face that has it has Russian

bool system_fonts_ignored = false;

using FaceKey = std::pair<std::filesystem::path, int>;

// What an installed face holds, read once with its file mapped for the moment; null where it
// cannot be read. Faces looked through and not taken keep no mapping.
const FaceFacts* facts_of(const platform::FontFace& face) {
    static std::map<FaceKey, std::optional<FaceFacts>> read;
    const FaceKey key(face.file, face.index);
    auto known = read.find(key);
    if (known == read.end()) {
        std::optional<FaceFacts> facts;
        if (const std::optional<platform::MappedFile> file = platform::map_font_file(face.file))
            facts = read_face(file->bytes, face.index);
        known = read.emplace(key, std::move(facts)).first;
    }
    return known->second ? &*known->second : nullptr;
}

const Source* load_source(const platform::FontFace& face) {
    static std::map<FaceKey, std::unique_ptr<Source>> loaded;
    const FaceKey key(face.file, face.index);
    auto found = loaded.find(key);
    if (found == loaded.end()) {
        std::unique_ptr<Source> source;
        const FaceFacts* facts = facts_of(face);
        std::optional<platform::MappedFile> file = facts ? platform::map_font_file(face.file) : std::nullopt;
        if (file) {
            source = std::make_unique<Source>(Source{file->bytes, face.index, facts->coverage,
                                                     facts->em_share, facts->colour, std::move(*file)});
        }
        found = loaded.emplace(key, std::move(source)).first;
    }
    return found->second.get();
}

const Source* built_in_face() {
    static const Source source = [] {
        const std::string_view bytes(reinterpret_cast<const char*>(fallback_face_ttf),
                                     fallback_face_ttf_size);
        const FaceFacts facts = read_face(bytes).value_or(FaceFacts{});
        return Source{bytes, 0, facts.coverage, facts.em_share, facts.colour, {}};
    }();
    return &source;
}

// The first installed face, in the system's order, that has the character (and is a colour face,
// where `colour_only`).
const Source* installed_source(char32_t c, bool colour_only) {
    const std::optional<platform::FontFace> face =
        platform::first_face(c, [&](const platform::FontFace& candidate) {
            const FaceFacts* facts = facts_of(candidate);
            return facts != nullptr && facts->coverage.has(c) && (!colour_only || facts->colour);
        });
    return face ? load_source(*face) : nullptr;
}

// The system UI face where it has Russian; else any installed face that has it; else the face
// built into the program, without which a system with no such font would show every text as "?".
Primaries system_primaries() {
    Primaries primaries;
    if (auto file = platform::system_font_file(platform::FontKind::ui))
        primaries.ui = load_source({*file, 0});
    if (primaries.ui == nullptr || !primaries.ui->coverage.has(cyrillic_zhe))
        primaries.ui = installed_source(cyrillic_zhe, false);
    if (primaries.ui == nullptr)
        primaries.ui = built_in_face();
    if (auto file = platform::system_font_file(platform::FontKind::monospace))
        primaries.mono = load_source({*file, 0});
    return primaries;
}

// The installed face for a character; null when none has it. Asked once per character.
const Source* fallback_source(char32_t c, bool colour_only) {
    if (system_fonts_ignored)
        return nullptr;
    static std::map<std::pair<char32_t, bool>, const Source*> found;
    auto known = found.find({c, colour_only});
    if (known == found.end())
        known = found.emplace(std::make_pair(c, colour_only), installed_source(c, colour_only)).first;
    return known->second;
}

}  // namespace

Primaries primary_sources() {
    if (system_fonts_ignored)
        return Primaries{built_in_face(), nullptr};
    static const Primaries found = system_primaries();
    return found;
}

const Source* source_for(char32_t c, bool as_emoji, const std::vector<const Source*>& chain) {
    if (as_emoji || is_emoji_presentation(c)) {
        if (const Source* colour = fallback_source(c, true))
            return colour;
    }
    for (const Source* candidate : chain)
        if (candidate->coverage.has(c))
            return candidate;
    return fallback_source(c, false);
}

void ignore_system_fonts_for_tests(bool ignore) {
    system_fonts_ignored = ignore;
}

}  // namespace ui
