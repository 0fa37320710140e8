#pragma once
// What the window shows, told in words for those who do not see it: a tree of its controls with
// their roles, names, values, states and places, and the changes between two frames as events.
// The user interface builds it in every frame (ui/access.h); the bridges to the system's screen
// readers (platform/screen_reader.h) serve it. It knows no toolkit and no system's interface.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "utf8.h"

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
// The frame's alone: the window has the desktop's keyboard focus. Screen readers hear the window
// activated when it comes, deactivated when it goes.
inline constexpr std::uint32_t state_active = 16;

// Actions a control offers, as bits.
inline constexpr std::uint32_t action_press = 1;
inline constexpr std::uint32_t action_focus = 2;
inline constexpr std::uint32_t action_set_text = 4;
inline constexpr std::uint32_t action_scroll_into_view = 8;  // a record's row, scrolled into the list's view

// A place in the window's client area, in pixels from its top left corner.
struct AccessPoint {
    float x = 0.0f;
    float y = 0.0f;

    bool operator==(const AccessPoint&) const = default;
};

struct AccessNode {
    // The same for the same control in every frame, and no two nodes of a tree share one: a
    // control's toolkit id (a record's row carries its record's run-time key), a container's own
    // key, a label's place among its neighbours.
    std::uint64_t key = 0;
    int parent = -1;  // index in the tree; -1 for the frame
    Role role = Role::label;
    std::string name;         // what it is or does, in Russian
    std::string description;  // more about it (a field's hint)
    std::string value;        // a field's text
    std::string shortcut;     // the keys that do what it does from anywhere ("Ctrl+S"); empty for none
    std::uint32_t states = 0;
    std::uint32_t actions = 0;
    bool live = false;    // its text is announced when it changes (the status bar's messages)
    bool urgent = false;  // a live label whose words interrupt what is being said (an error)
    // A field's text cursor and selection, in characters from its start: where the user edits, or
    // the text's end where nobody does. No selection: start == end == caret.
    std::int32_t caret = 0;
    std::int32_t selection_start = 0;
    std::int32_t selection_end = 0;
    AccessPoint min, max;    // its rectangle
    std::uint32_t item = 0;  // the toolkit's item an action goes to; 0 for none

    bool operator==(const AccessNode&) const = default;
};

struct AccessTree {
    std::vector<AccessNode> nodes;  // parents before their children, in reading order
    // Counts the times the focused control is to be told again although the focus stayed (the
    // window came back, a field's edit was taken back): a change of it is a focus event.
    std::uint32_t focus_told = 0;
};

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

// --- What a screen reader may ask -------------------------------------------------------------
// Any process of the session can reach the accessibility bus, so what a client sends is outside
// input: each bridge checks it where it enters, and the window's queue checks it again.

// The longest text a client may put into a field: far above any record's title, far below what
// would slow the window down.
inline constexpr std::size_t max_client_text_bytes = std::size_t{1} << 20;
// Requests waiting for the window's next frame; more are refused until it has taken them.
inline constexpr std::size_t max_queued_requests = 256;

// Whether a client's text may become a field's text as it stands: valid UTF-8, no NUL (a field's
// text ends at one), at most max_client_text_bytes.
inline bool client_text_acceptable(std::string_view text) {
    return text.size() <= max_client_text_bytes && text.find('\0') == std::string_view::npos &&
           is_valid_utf8(text);
}
