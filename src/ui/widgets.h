#pragma once
// Small widget helpers over ImGui: labels with a size and colour, buttons with the wider button
// padding, text fields bound to std::string, and rows laid out by measured widths. Each helper adds
// its control to the accessibility tree, and reports what it drew to the tests where they watch
// (ui/seen_widgets.h).

#include <imgui.h>

#include <cfloat>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// --- Colours (sRGB, opaque) ------------------------------------------------------------------

inline constexpr ImU32 secondary_grey = IM_COL32(140, 148, 160, 255);
inline constexpr ImU32 id_grey = IM_COL32(120, 128, 142, 255);
inline constexpr ImU32 hint_grey = IM_COL32(150, 158, 172, 255);
inline constexpr ImU32 success_green = IM_COL32(108, 196, 155, 255);
inline constexpr ImU32 warning_amber = IM_COL32(226, 178, 84, 255);
inline constexpr ImU32 error_red = IM_COL32(232, 108, 108, 255);

// --- Widgets at the cursor -------------------------------------------------------------------

// The size a label takes in the given font.
ImVec2 label_size(std::string_view text, ImFont* font);
// A label longer than `max_width` is cut there with an ellipsis.
void label(std::string_view text, ImFont* font, ImU32 color, float max_width = FLT_MAX);
// A short label (a few characters) already measured with label_size: laid out and drawn as
// label() draws it, without measuring it again. For the rows of a list, drawn by the dozen.
void measured_label(std::string_view text, ImFont* font, ImU32 color, ImVec2 size);

ImVec2 button_padding();
ImVec2 button_size(std::string_view text);
// A button's height, whatever its text says.
float button_height();
// `stable_id`, for a button whose text changes: its ImGui id, so that it stays the same control
// (for the keyboard's focus and screen readers) whatever it shows.
bool button(const char* text, const char* stable_id = nullptr);

// The compact button: body text, no vertical padding.
ImVec2 small_button_size(std::string_view text);
bool small_button(const char* text);

// A box that is ticked or not, with its label on the right (a hidden "##name" for none). True in
// the frame in which a click changed `value`.
ImVec2 checkbox_size(std::string_view text);
bool checkbox(const char* text, bool* value);

struct FieldResponse {
    bool changed = false;
    bool deactivated = false;  // lost keyboard focus in this frame
    // The text as it was before this frame's typing, pasting or deleting changed it.
    std::optional<std::string> before;
    // A whole new text a screen reader asked for: not put in yet, since the caller decides what it
    // is (an undo step of its own, say). The field has stopped editing, so that its own copy of
    // the text cannot write over it.
    std::optional<std::string> asked;
};
float text_field_height();
// `imgui_label` is the field's hidden ImGui label ("##name"); `hint` may be null.
FieldResponse text_field(const char* imgui_label, std::string* text, const char* hint, float width);

// --- Floating windows ------------------------------------------------------------------------

// A small window over the panels with a close button in its title bar (the about window): ImGui
// places it and fits it to its contents in every frame; it cannot be collapsed or resized. Screen
// readers know it as a dialog, and the keyboard reaches its close button. Lay out the contents
// when it returns true; call end_floating_window in any case. `open` turns false when it is closed.
bool begin_floating_window(const char* title, bool* open);
void end_floating_window(bool began);

// --- Rows ------------------------------------------------------------------------------------

// One line of widgets, each centred vertically; items go from the left edge rightwards or from
// the right edge leftwards, the item spacing between neighbours.
struct Row {
    float top = 0.0f;
    float height = 0.0f;
    float left = 0.0f;   // next free x from the left
    float right = 0.0f;  // next free x from the right
};

Row begin_row(ImVec2 top_left, float width, float height);
// Moves the cursor to where an item of this size goes and reserves the space.
void place_left(Row& row, ImVec2 size);
void place_right(Row& row, ImVec2 size);

}  // namespace ui
