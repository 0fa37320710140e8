#pragma once
// Fonts, spacing and the two stock themes.

struct ImFont;

// Logical sizes in points that the window uses. Fonts are rasterised at size x content scale.
inline constexpr float body_text_size = 14.0f;
inline constexpr float heading_text_size = 20.0f;

// The monitor's content scale that fonts and style were installed with; 1 until then.
float content_scale();
// A logical size in points turned into pixels at the content scale.
inline float pt(float logical) { return logical * content_scale(); }

// Registers the system UI face at every size the window uses (with Latin, Cyrillic and the
// punctuation of the texts: … — ×) and a monospace face, and builds the atlas.
void install_fonts(float content_scale);

// The UI face at one of the registered logical sizes (body, heading, 11.5, 12, 13, 18, 19).
ImFont* ui_font(float points);
// The monospace face at body size (record ids).
ImFont* mono_font();

// Item spacing 8 x 6 and button padding 10 x 4 on top of the style, all scaled.
void install_style(float content_scale);

// ImGui's stock dark or light colours.
void apply_theme(bool dark);
