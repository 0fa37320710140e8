// Fonts on Linux and other POSIX systems: fontconfig, else the usual font folders.

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/fonts.h"
#include "platform/posix_calls.h"

namespace platform {

using std::filesystem::path;

namespace {

// Asks fontconfig for the best font of a family that covers Russian.
std::optional<path> fontconfig_match(const char* family) {
    if (!FcInit())
        return std::nullopt;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    if (pattern == nullptr)
        return std::nullopt;
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ru"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::optional<path> found;
    FcChar8* file = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        std::string name = reinterpret_cast<const char*>(file);
        if (is_font_file_name(name) && access(name.c_str(), R_OK) == 0)
            found = path(name);
    }
    if (match != nullptr)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return found;
}

// The faces fontconfig sorts for sans-serif text, best first, with the characters of each: the
// same order fontconfig's own users fall back in. Scalable faces only: outlines, and colour
// faces, whose bitmaps are scaled (no bitmap fonts of fixed sizes).
struct SortedFaces {
    FcFontSet* set = nullptr;  // kept for the process: the character sets below live in it
    std::vector<std::pair<FontFace, const FcCharSet*>> faces;
};

SortedFaces sort_faces() {
    SortedFaces sorted;
    if (!FcInit())
        return sorted;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (pattern == nullptr)
        return sorted;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    sorted.set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    if (sorted.set == nullptr)
        return sorted;
    for (int i = 0; i < sorted.set->nfont; ++i) {
        FcPattern* font = sorted.set->fonts[i];
        FcChar8* file = nullptr;
        FcCharSet* charset = nullptr;
        int index = 0;
        FcBool scalable = FcTrue;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
            FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch)
            continue;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        FcPatternGetBool(font, FC_SCALABLE, 0, &scalable);
        const std::string name = reinterpret_cast<const char*>(file);
        if (!scalable || !is_font_file_name(name))
            continue;
        // The upper half of the index names an instance of a variable font; its face is the lower.
        sorted.faces.push_back({FontFace{path(name), index & 0xFFFF}, charset});
    }
    return sorted;
}

// Without fontconfig's list: every font file under the usual folders, in the order of their paths.
std::vector<FontFace> faces_in_font_folders() {
    std::vector<FontFace> faces;
    for (const char* folder : {"/usr/share/fonts", "/usr/local/share/fonts"}) {
        std::error_code error;
        for (auto entry = std::filesystem::recursive_directory_iterator(
                 folder, std::filesystem::directory_options::skip_permission_denied, error);
             !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error))
            if (entry->is_regular_file(error) && is_font_file_name(entry->path().filename().native()))
                faces.push_back(FontFace{entry->path(), 0});
    }
    std::sort(faces.begin(), faces.end(),
              [](const FontFace& a, const FontFace& b) { return a.file < b.file; });
    return faces;
}

}  // namespace

std::optional<path> system_font_file(FontKind kind) {
    const bool mono = kind == FontKind::monospace;
    if (auto found = fontconfig_match(mono ? "monospace" : "sans-serif"))
        return found;
    const char* fallback = mono ? "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
                                : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (access(fallback, R_OK) == 0)
        return path(fallback);
    return std::nullopt;
}

std::optional<MappedFile> map_font_file(const path& file) {
    const int fd = retry_interrupted([&] { return open(file.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    const int queried = retry_interrupted([&] { return fstat(fd, &status); });
    void* mapped = MAP_FAILED;
    if (queried == 0 && status.st_size > 0)
        mapped = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);  // the mapping keeps the file
    if (mapped == MAP_FAILED)
        return std::nullopt;
    const auto size = static_cast<std::size_t>(status.st_size);
    return MappedFile{
        std::string_view(static_cast<const char*>(mapped), size),
        std::shared_ptr<const void>(mapped, [size](const void* at) { munmap(const_cast<void*>(at), size); })};
}

std::optional<FontFace> first_face(char32_t c, const FaceFilter& serves) {
    static const SortedFaces sorted = sort_faces();
    for (const auto& [face, charset] : sorted.faces)
        if (FcCharSetHasChar(charset, c) && serves(face))
            return face;
    if (!sorted.faces.empty())
        return std::nullopt;
    static const std::vector<FontFace> folders = faces_in_font_folders();
    for (const FontFace& face : folders)
        if (serves(face))
            return face;
    return std::nullopt;
}

}  // namespace platform
