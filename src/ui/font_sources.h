#pragma once
// The faces the window draws with: the system's UI and monospace faces (else an installed face
// with Cyrillic, else the face built into the program), and, for a character they lack, an
// installed face that has it. A face's file is mapped for the rest of the process once it is
// used: the atlas reads it again at every rebuild.

#include <string_view>
#include <vector>

#include "platform/fonts.h"
#include "ui/font_faces.h"

namespace ui {

struct Source {
    std::string_view bytes;
    int index = 0;
    CharCoverage coverage;
    double em_share = 1.0;      // of the height ImGui sizes the face by
    bool colour = false;        // its glyphs are drawn in colour (colour_glyphs.h), not by the atlas
    platform::MappedFile file;  // keeps `bytes`; empty for the face built into the program
};

struct Primaries {
    const Source* ui = nullptr;
    const Source* mono = nullptr;  // null: the UI face serves the ids too
};
Primaries primary_sources();

// The face a character is drawn from: an emoji (or a character a text asks to be shown as one,
// `as_emoji`) from a colour face where there is one; else the first of `chain` that has it; else
// any installed face. Null when no face has it.
const Source* source_for(char32_t c, bool as_emoji, const std::vector<const Source*>& chain);

}  // namespace ui
