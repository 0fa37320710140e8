#pragma once
// The installed face the window would take for a character, found as the program finds it: the
// system's order (platform/fonts.h), each face read by FreeType (ui/font_faces.h).

#include <optional>

#include "platform/fonts.h"
#include "ui/font_faces.h"

namespace ui {

inline std::optional<FaceFacts> facts_of_installed(const platform::FontFace& face) {
    const std::optional<platform::MappedFile> file = platform::map_font_file(face.file);
    return file ? read_face(file->bytes, face.index) : std::nullopt;
}

// The first installed face with the character (a colour face, where `colour_only`).
inline std::optional<platform::FontFace> installed_face_with(char32_t c, bool colour_only = false) {
    return platform::first_face(
        c,
        [&](const platform::FontFace& face) {
            const std::optional<FaceFacts> facts = facts_of_installed(face);
            return facts && facts->coverage.has(c) && (!colour_only || facts->colour);
        });
}

}  // namespace ui
