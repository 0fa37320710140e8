#pragma once

struct App;

namespace ui {

// Spacing, the content scale and the two stock themes. Fonts are in ui/fonts.h.

// The monitor's content scale that the style was installed with; 1 until then.
float content_scale();
// A logical size in points turned into pixels at the content scale.
inline float pt(float logical) {
    return logical * content_scale();
}

// Item spacing 8 x 6 and button padding 10 x 4 on top of the style, all scaled.
void install_style(float content_scale);

// ImGui's stock dark or light colours.
void apply_theme(bool dark);

// The colours of the document's theme, applied where the style does not show them yet: at start,
// after a switch, an undo or a redo. `anew`: the style was reset (a new content scale).
void follow_theme(const App& app, bool anew = false);

}  // namespace ui
