#pragma once
// The font atlas and the characters in it. Dear ImGui 1.86 bakes a fixed set of glyphs into one
// texture, so the atlas holds the characters in use: every text is checked where it is drawn, a
// character the atlas lacks is noted, and the atlas is rebuilt with it before the next frame. A
// character that the system font lacks comes from another installed face that has it, merged into
// the same font; one that no face has is noted once and shows as U+FFFD.

#include <string_view>

struct ImFont;

namespace ui {

// Logical sizes in points that the window uses. Fonts are rasterised at size x content scale.
inline constexpr float body_text_size = 14.0f;
inline constexpr float heading_text_size = 20.0f;

// Looks up the system UI face and a monospace face (any installed face with Cyrillic where the
// system UI face is missing, the face built into the program where there is none) and builds the
// atlas at the content scale. The body face starts with Latin and Russian letters, the others with
// the space, the digits and the ellipsis alone: the texts of the first frame bring the rest.
void install_fonts(float content_scale);
// The same faces at another content scale, with every character met so far.
void rescale_fonts(float content_scale);

// The UI face at one of the registered logical sizes (body, heading, 11.5, 12, 13, 18, 19); any
// other size is a slip that a debug build stops at.
ImFont* ui_font(float points);
// The monospace face at body size (record ids).
ImFont* mono_font();

// Notes the characters of a text drawn in `font` that the atlas lacks. Called wherever text is
// drawn; costs a table look-up per character while nothing is missing.
void need_glyphs(std::string_view utf8, ImFont* font);

// A frame met characters that the atlas has not been asked for yet. The atlas is in use between
// ImGui::NewFrame and ImGui::Render; rebuild it after Render, then make its texture anew.
bool font_atlas_stale();
void rebuild_font_atlas();
// How many times the atlas of the current context has been built.
int font_atlas_builds();

// Tests only: look up no system font at all, as on a system without any (the built-in face alone).
void ignore_system_fonts_for_tests(bool ignore);

}  // namespace ui
