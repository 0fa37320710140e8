#pragma once
// What each frame shows, told in words for those who do not see it: a tree of the window's
// controls with their roles, names, values, states and places, rebuilt every frame by the same
// code that lays the controls out, and the changes between two frames as events. The window's
// tests read it, and so do the bridges to the system's screen readers. It knows no system's
// accessibility interface.

#include <imgui.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

enum class Role : std::uint8_t {
    frame,
    panel,
    push_button,
    check_box,
    entry,
    label,
    list,
    list_item,
    status_bar,
    dialog
};

// States, as bits.
inline constexpr std::uint32_t state_focused = 1;
inline constexpr std::uint32_t state_focusable = 2;
inline constexpr std::uint32_t state_editable = 4;
inline constexpr std::uint32_t state_checked = 8;

// Actions a control offers, as bits.
inline constexpr std::uint32_t action_press = 1;
inline constexpr std::uint32_t action_focus = 2;
inline constexpr std::uint32_t action_set_text = 4;

struct AccessNode {
    // The same for the same control in every frame: a control's ImGui id (a record's row carries
    // its record's id), a container's own key, a label's place among its neighbours.
    std::uint64_t key = 0;
    int parent = -1;  // index in the tree; -1 for the frame
    Role role = Role::label;
    std::string name;         // what it is or does, in Russian
    std::string description;  // more about it (a field's hint)
    std::string value;        // a field's text
    std::uint32_t states = 0;
    std::uint32_t actions = 0;
    bool live = false;  // its text is announced when it changes (the status bar's messages)
    ImVec2 min, max;    // screen pixels
    ImGuiID item = 0;   // the ImGui item an action goes to; 0 for none
};

struct AccessTree {
    std::vector<AccessNode> nodes;  // parents before their children, in reading order
};

// --- Building, during a frame --------------------------------------------------------------

// update_frame begins the tree with the frame's node and publishes it at the frame's end.
void access_begin_frame(std::string_view frame_name);
void access_end_frame();

// A container around what is laid out until its close: a panel, the list, a record's row.
void access_open(Role role, std::string_view name, std::uint64_t key);
void access_close();

// The name and description of the next control, where its visible text does not say what it
// does (a record's "×"), or where it shows none (a field).
void access_name_next(std::initializer_list<std::string_view> name_parts, std::string_view description = {});
// The next label's text is announced whenever it changes; `key` tells it from the other
// messages, which come and go beside it.
void access_live_next(std::uint64_t key);

// Called by the widget helpers for the item ImGui has just laid out. `hint` describes it where
// access_name_next gave no description.
void access_add_item(Role role, std::string_view visible_text, std::string_view value, std::string_view hint,
                     std::uint32_t states, std::uint32_t actions);

// --- Requests from outside the frame (a screen reader's bridge) ----------------------------

// Queued from any thread. The window's thread carries them out at the start of a frame through
// ImGui, as the keyboard would: a press activates the control's item, which answers in the frame
// after (ImGui queues it), so that the press does exactly what the user's own does.
void access_request(std::uint64_t key, std::uint32_t action);
// Called by update_frame before anything else; true when a request was handed to ImGui and the
// next frame must come without waiting for input.
bool access_carry_out_requests();

// --- Reading -------------------------------------------------------------------------------

// The last complete frame's tree (of the current ImGui context).
const AccessTree& access_tree();

enum class AccessEventKind : std::uint8_t {
    focus_moved,   // key: the control that has the focus now (0: none)
    text_changed,  // key: the control; text: its new value
    added,         // key: the node; text: its name (a record's row, a window)
    removed,       // key: the node; text: its name
    announced,     // key: the live label; text: what it says now
};

struct AccessEvent {
    AccessEventKind kind = AccessEventKind::focus_moved;
    std::uint64_t key = 0;
    std::string text;

    bool operator==(const AccessEvent&) const = default;
};

// What changed from one frame's tree to the next, in the order a listener should hear it.
std::vector<AccessEvent> access_changes(const AccessTree& before, const AccessTree& after);

}  // namespace ui
