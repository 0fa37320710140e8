#pragma once
// What the building of the accessibility tree keeps from one frame to the next, per ImGui context
// (ui/ui_context.h), and the pieces that the building, the focus and the requests share. For
// src/ui/access*.cpp alone: the rest of the window goes through ui/access.h.

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "access_model.h"

namespace ui {

struct AccessFocus {
    std::uint64_t key = 0;  // the focused control; 0 for none
    bool shown = false;     // its mark is drawn: the keyboard moved it
    bool scroll = false;    // to be scrolled into view
};

// The tree being built in this frame and the last one finished. The two trees trade places at
// each frame's end, and a frame fills the nodes of the tree before last in place, so that a frame
// like the one before it allocates nothing.
struct AccessBuilder {
    AccessTree building;
    AccessTree published;
    std::size_t used = 0;               // nodes of `building` filled in this frame
    std::vector<int> open;              // the containers open now, innermost last
    std::vector<std::uint32_t> labels;  // labels so far under each open container
    std::string next_name, next_description, next_shortcut;
    std::optional<std::uint64_t> next_live;
    bool next_urgent = false;
    bool tell_focus_again = false;
    // A field whose edit was taken back: its whole text shown selected, as a field that has just
    // taken the focus shows it, until the focus leaves it or it is edited again. 0 for none.
    std::uint64_t shown_selected = 0;
    AccessFocus focus;
    // Where the focused control stood among the focusable ones of the last tree, and what held
    // it: where it goes away, the focus goes to what took its place.
    std::size_t focus_place = 0;
    Role focus_holder = Role::frame;
    std::uint64_t focus_outside_dialog = 0;  // where the focus returns when the about window goes
    // Asked for a field, by its item: taken by the field in the frame they were handed over in,
    // else dropped with the frame (its row was deleted or scrolled away meanwhile).
    std::vector<std::pair<ImGuiID, std::string>> texts_to_set;
    std::uint64_t scroll_to = 0;  // a record's row to scroll into view as it is laid out; 0 for none
};

// The current ImGui context's.
AccessBuilder& current_access();

// Keys of different kinds of node never meet: each is mixed with its kind.
std::uint64_t access_key(std::uint64_t kind, std::uint64_t value);
// The key of the control ImGui knows by this item.
inline std::uint64_t control_key(ImGuiID item) {
    return access_key(21, item);
}

// Whether the node at `index` lies in a dialog (the about window).
bool in_dialog(const AccessTree& tree, int index);

// A control of this frame: it takes the focus when the user clicks it, and shows the focus.
void note_focus(AccessBuilder& builder, AccessNode& node, ImDrawList* draw_list);
// The focus at the end of a frame, where the focused control went away.
void keep_focus_somewhere(AccessBuilder& builder);

}  // namespace ui
