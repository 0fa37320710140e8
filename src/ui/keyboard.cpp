#include "ui/keyboard.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "app.h"
#include "ui/access.h"
#include "ui/commands.h"
#include "ui/panels.h"
#include "ui/ui_context.h"

namespace ui {

namespace {

int index_of(const AccessTree& tree, std::uint64_t key) {
    for (std::size_t i = 0; i < tree.nodes.size(); ++i)
        if (tree.nodes[i].key == key)
            return static_cast<int>(i);
    return -1;
}

bool focusable(const AccessNode& node) {
    return (node.states & state_focusable) != 0;
}

// The next focusable control after `from` in reading order (before it for a negative step),
// round from the end to the start. With nothing focused, Tab goes to the input row first.
int next_in_reading_order(const AccessTree& tree, int from, int step) {
    const int count = static_cast<int>(tree.nodes.size());
    if (count == 0)
        return -1;
    if (from < 0) {
        for (int i = 0; i < count; ++i)
            if (step > 0 && tree.nodes[static_cast<std::size_t>(i)].role == Role::entry)
                return i;
        from = step > 0 ? count - 1 : 0;
    }
    for (int i = (from + step + count) % count; i != from; i = (i + step + count) % count)
        if (focusable(tree.nodes[static_cast<std::size_t>(i)]))
            return i;
    return -1;
}

// The same control (by its place in the row) of the record above or below; -1 at the list's ends or
// outside the list. The rows next to the focused one are always laid out (records_panel).
int in_neighbouring_row(const AccessTree& tree, int from, int step) {
    if (from < 0 || !in_a_record_row(tree, from))
        return -1;
    const int row = tree.nodes[static_cast<std::size_t>(from)].parent;
    const auto controls_of = [&](int row_index) {
        std::vector<int> controls;
        for (std::size_t i = 0; i < tree.nodes.size(); ++i)
            if (tree.nodes[i].parent == row_index && focusable(tree.nodes[i]))
                controls.push_back(static_cast<int>(i));
        return controls;
    };
    const std::vector<int> here = controls_of(row);
    const auto place = static_cast<std::size_t>(std::find(here.begin(), here.end(), from) - here.begin());
    const int list = tree.nodes[static_cast<std::size_t>(row)].parent;
    int other = row;
    do {
        other += step;
    } while (other >= 0 && other < static_cast<int>(tree.nodes.size()) &&
             tree.nodes[static_cast<std::size_t>(other)].parent != list);
    if (other < 0 || other >= static_cast<int>(tree.nodes.size()))
        return -1;
    const std::vector<int> there = controls_of(other);
    if (there.empty())
        return -1;
    return there[std::min(place, there.size() - 1)];
}

// Letters typed while the input row has the focus but is not being edited: ImGui begins editing
// in this frame and reads typing from the next one, so they are handed over again then.
void hand_over_typing() {
    ImVector<ImWchar>& typed_before_editing = ui_context().typed_before_editing;
    if (typed_before_editing.empty())
        return;
    ImVector<ImWchar>& queue = ImGui::GetIO().InputQueueCharacters;
    for (int i = typed_before_editing.Size - 1; i >= 0; --i)
        queue.insert(queue.begin(), typed_before_editing[i]);
    typed_before_editing.clear();
}

}  // namespace

void run_focus_keys(App& app, const FrameInput& input) {
    hand_over_typing();
    const AccessTree& tree = access_tree();
    const bool editing = text_field_in_use();
    for (const KeyDown& down : input.key_downs) {
        if ((down.mods & (mod_ctrl | mod_alt | mod_super)) != 0)
            continue;  // the shortcuts' keys
        const int at = index_of(tree, access_focus());
        const AccessNode* node = at >= 0 ? &tree.nodes[static_cast<std::size_t>(at)] : nullptr;
        int to = -1;
        switch (down.key) {
            case Key::tab:
                to = next_in_reading_order(tree, at, (down.mods & mod_shift) != 0 ? -1 : 1);
                break;
            case Key::up:
            case Key::down:
                to = in_neighbouring_row(tree, at, down.key == Key::up ? -1 : 1);
                break;
            case Key::space:
            case Key::enter:
                // In a field being edited these keys are the field's own (Enter ends the edit).
                if (node == nullptr || editing)
                    break;
                if (node->role == Role::entry && down.key == Key::enter)
                    to = at;
                else if (node->actions & action_press)
                    ImGui::ActivateItem(node->item);
                break;
            case Key::escape:
                if (editing && node != nullptr && node->item == ImGui::GetActiveID() &&
                    in_a_record_row(tree, at)) {
                    // A record's title: the field's own Escape takes the edit back to the title it
                    // had when it took the focus, and leaves it; the title is told anew.
                    access_field_taken_back();
                } else if (editing) {
                    // Out of the input row, the draft kept as typed: nothing has saved it yet.
                    ImGui::ClearActiveID();
                    if (node != nullptr)
                        access_focus_on(*node, true, false);
                } else {
                    close_a_floating_window(app);
                }
                break;
            default:
                break;
        }
        if (to >= 0) {
            if (editing)
                ImGui::ClearActiveID();
            access_focus_on(tree.nodes[static_cast<std::size_t>(to)], true);
        }
    }

    // Typing into the focused input row begins editing it.
    ImVector<ImWchar>& typed = ImGui::GetIO().InputQueueCharacters;
    const int at = index_of(tree, access_focus());
    if (!typed.empty() && !text_field_in_use() && at >= 0) {
        const AccessNode& node = tree.nodes[static_cast<std::size_t>(at)];
        if (node.role == Role::entry && !in_a_record_row(tree, at)) {
            ImGuiContext& g = *ImGui::GetCurrentContext();
            g.NavActivateInputId = node.item;
            g.NavActivateFlags = ImGuiActivateFlags_PreferInput;
            ui_context().typed_before_editing = typed;
            typed.clear();
        }
    }
}

}  // namespace ui
