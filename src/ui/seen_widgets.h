#pragma once
// What the widget helpers (ui/widgets.h) laid out, as the tests see it: each helper appends its
// widget to the current context's list while a test watches (UiContext::seen_widgets), so that
// tests find widgets by their visible text, colour and face.

#include <imgui.h>

#include <string>
#include <vector>

namespace ui {

enum class WidgetKind { label, button, small_button, text_field, checkbox };

struct SeenWidget {
    WidgetKind kind = WidgetKind::label;
    std::string text;      // the visible text; a text field's current value
    std::string hint;      // a text field's hint text
    bool checked = false;  // a checkbox's state after this frame
    ImVec2 min, max;       // screen rectangle
    ImGuiID id = 0;        // ImGui's item id (0 for labels)
    ImU32 color = 0;       // a label's text colour
    float font_size = 0.0f;
    const ImFont* font = nullptr;  // the face its text is drawn in
};

// Where the current context's widgets go from now on; nullptr: nobody watches.
void watch_widgets(std::vector<SeenWidget>* seen);

}  // namespace ui
