// The keyboard focus of the accessibility tree: what a click or the keyboard moves it to, its mark,
// and where it goes when the focused control goes away.

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "ui/access.h"
#include "ui/access_state.h"
#include "ui/theme.h"

namespace ui {

namespace {

bool has_key(const AccessTree& tree, std::uint64_t key) {
    return std::any_of(
        tree.nodes.begin(), tree.nodes.end(), [key](const AccessNode& node) { return node.key == key; });
}

// What holds a control: a window over the panels (the rows of a list in it too), a record's row,
// or the window itself.
Role holder(const AccessTree& tree, int index) {
    if (in_dialog(tree, index))
        return Role::dialog;
    return in_a_record_row(tree, index) ? Role::list_item : Role::frame;
}

// The mark around the focused control: 2 pixels wide (more at a larger scale), 1 pixel clear of
// it, in the theme's focus colour.
void draw_focus_mark(ImDrawList* list, AccessPoint min, AccessPoint max) {
    const float width = std::max(2.0f, std::round(2.0f * content_scale()));
    const float offset = 1.0f + width * 0.5f + 0.5f;
    list->AddRect(ImVec2(min.x - offset, min.y - offset), ImVec2(max.x + offset, max.y + offset),
                  ImGui::GetColorU32(ImGuiCol_NavHighlight), ImGui::GetStyle().FrameRounding, 0, width);
}

// The first control of a window that this frame opened; -1 for none.
int first_control_of_new_dialog(const AccessBuilder& builder) {
    const AccessTree& tree = builder.building;
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
        if (tree.nodes[i].role != Role::dialog || has_key(builder.published, tree.nodes[i].key))
            continue;
        for (std::size_t j = i + 1; j < tree.nodes.size(); ++j)
            if ((tree.nodes[j].states & state_focusable) && in_dialog(tree, static_cast<int>(j)))
                return static_cast<int>(j);
    }
    return -1;
}

}  // namespace

bool in_dialog(const AccessTree& tree, int index) {
    for (int at = index; at >= 0; at = tree.nodes[static_cast<std::size_t>(at)].parent)
        if (tree.nodes[static_cast<std::size_t>(at)].role == Role::dialog)
            return true;
    return false;
}

// A control of this frame: it takes the focus when the user clicks it, and shows the focus.
void note_focus(AccessBuilder& builder, AccessNode& node, ImDrawList* draw_list) {
    AccessFocus& focus = builder.focus;
    // A click focuses what it clicks; a press from the keyboard or a screen reader leaves the
    // focus where it is.
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (node.item != 0 && node.item == g.ActiveId && g.ActiveIdSource == ImGuiInputSource_Mouse)
        focus.key = node.key;
    if (node.key != focus.key)
        return;
    node.states |= state_focused;
    if (focus.shown)
        draw_focus_mark(draw_list, node.min, node.max);
    if (focus.scroll) {
        focus.scroll = false;
        ImGui::ScrollToBringRectIntoView(ImGui::GetCurrentWindow(),
                                         ImRect(node.min.x, node.min.y, node.max.x, node.max.y));
    }
}

// The focus at the end of a frame. At start it goes to the input row, for typing at once; a
// window that opens takes it. Where the focused control went away (its record deleted, its
// window closed), it goes to what took its place: the control now at its place in the list, the
// first field when the list is empty; in a window that stays open, its control now at that place;
// the control that had it before the window opened.
void keep_focus_somewhere(AccessBuilder& builder) {
    AccessFocus& focus = builder.focus;
    AccessTree& tree = builder.building;
    int chosen = first_control_of_new_dialog(builder);
    std::size_t place = 0;
    int last_in_list = -1, first_entry = -1, in_list_at_place = -1, before_dialog = -1;
    int last_in_dialog = -1, in_dialog_at_place = -1;
    for (std::size_t i = 0; i < tree.nodes.size() && chosen < 0; ++i) {
        const AccessNode& node = tree.nodes[i];
        if (!(node.states & state_focusable))
            continue;
        const Role held_by = holder(tree, static_cast<int>(i));
        if (node.key == focus.key) {
            builder.focus_place = place;
            builder.focus_holder = held_by;
            if (held_by != Role::dialog)
                builder.focus_outside_dialog = node.key;
            return;
        }
        if (first_entry < 0 && node.role == Role::entry && held_by == Role::frame)
            first_entry = static_cast<int>(i);
        if (node.key == builder.focus_outside_dialog)
            before_dialog = static_cast<int>(i);
        if (held_by == Role::list_item && in_list_at_place < 0) {
            last_in_list = static_cast<int>(i);
            if (place >= builder.focus_place)
                in_list_at_place = static_cast<int>(i);
        }
        if (held_by == Role::dialog && in_dialog_at_place < 0) {
            last_in_dialog = static_cast<int>(i);
            if (place >= builder.focus_place)
                in_dialog_at_place = static_cast<int>(i);
        }
        ++place;
    }
    if (chosen >= 0)
        ;
    else if (focus.key == 0)
        chosen = first_entry;
    else if (builder.focus_holder == Role::list_item)
        chosen = in_list_at_place >= 0 ? in_list_at_place : last_in_list >= 0 ? last_in_list : first_entry;
    else if (builder.focus_holder == Role::dialog)
        chosen = in_dialog_at_place >= 0 ? in_dialog_at_place
                 : last_in_dialog >= 0   ? last_in_dialog
                                         : before_dialog;
    const bool moved = focus.key != 0;
    focus.key = 0;
    if (chosen >= 0) {
        AccessNode& node = tree.nodes[static_cast<std::size_t>(chosen)];
        node.states |= state_focused;
        focus.key = node.key;
        focus.scroll = moved;
        builder.focus_holder = holder(tree, chosen);
    }
}

bool in_a_record_row(const AccessTree& tree, int index) {
    const int parent = tree.nodes[static_cast<std::size_t>(index)].parent;
    return parent >= 0 && tree.nodes[static_cast<std::size_t>(parent)].role == Role::list_item;
}

std::uint64_t access_focus() {
    return current_access().focus.key;
}

bool access_focus_shown() {
    return current_access().focus.shown;
}

bool access_item_focused(ImGuiID item) {
    return item != 0 && current_access().focus.key == control_key(item);
}

void access_focus_on(const AccessNode& node, bool by_keyboard, bool edit) {
    AccessFocus& focus = current_access().focus;
    focus.key = node.key;
    focus.shown = by_keyboard;
    focus.scroll = by_keyboard;
    // A field takes the keyboard from the next frame on, as a click into it does.
    if (edit && node.role == Role::entry && node.item != 0) {
        ImGui::ActivateItem(node.item);
        ImGui::GetCurrentContext()->NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
    }
}

}  // namespace ui
