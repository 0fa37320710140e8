#pragma once
// Where the system keeps its fonts: the system's UI and monospace faces, the installed faces in
// the system's order of preference, and font files mapped into memory. What a face holds is read
// by the window's own code (ui/font_faces.h), with the rasteriser that draws it.

#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace platform {

// One face of an installed font file; a collection (.ttc) holds several.
struct FontFace {
    std::filesystem::path file;
    int index = 0;

    bool operator==(const FontFace&) const = default;
};

enum class FontKind { ui, monospace };
// The system font file for this kind; nullopt when there is none.
std::optional<std::filesystem::path> system_font_file(FontKind kind);

// A font file mapped read-only: only the pages that are read take memory. Unmapped when the last
// copy of it goes.
struct MappedFile {
    std::string_view bytes;
    std::shared_ptr<const void> mapping;
};
// Nullopt when the file cannot be mapped (missing, empty, no rights).
std::optional<MappedFile> map_font_file(const std::filesystem::path& file);

// Says whether an installed face serves the caller.
using FaceFilter = std::function<bool(const FontFace&)>;
// The first installed face, in the system's order of preference for UI text, that `serves` takes:
// on Linux fontconfig's order for sans-serif, offering only the faces that fontconfig says have
// `c` (every font file under the usual font folders where fontconfig finds none); on Windows the
// usual faces for the scripts Segoe UI lacks, then the rest of the Fonts folder, then the fonts
// the user installed for themselves.
std::optional<FontFace> first_face(char32_t c, const FaceFilter& serves);

// The file names the program can read fonts from: .ttf, .otf and .ttc, in any letter case.
inline bool is_font_file_name(std::string_view name) {
    if (name.size() < 4 || name[name.size() - 4] != '.')
        return false;
    char tail[3];
    for (int i = 0; i < 3; ++i)
        tail[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[name.size() - 3 + i])));
    const std::string_view extension(tail, 3);
    return extension == "ttf" || extension == "otf" || extension == "ttc";
}

}  // namespace platform
