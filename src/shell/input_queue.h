#pragma once
// Input events between frames, in arrival order, with no window-system type in them.
// ImGui 1.86 reads one state per key and mouse button and frame, so a press and its release that
// arrive between two frames (a touchpad tap, a fast key, a test driver) would cancel out. The
// queue hands each frame a slice of the events in which every key and button changes at most once.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace shell {

enum class InputKind { key, character, mouse_button, cursor_position, scroll, focus, cursor_enter };
enum class KeyAction { release, press, repeat };

struct InputEvent {
    InputKind kind = InputKind::key;
    int code = 0;                         // key code, mouse button, or character code point
    KeyAction action = KeyAction::press;  // keys and mouse buttons
    int mods = 0;                         // keys: the modifiers held, as the window system gives them
    double x = 0.0, y = 0.0;              // cursor position or scroll offsets
    bool on = false;                      // focus gained, cursor entered
};

InputEvent key_event(int code, KeyAction action, int mods);
InputEvent character_event(std::uint32_t code_point);
InputEvent mouse_button_event(int button, KeyAction action);
InputEvent cursor_position_event(double x, double y);
InputEvent scroll_event(double dx, double dy);
InputEvent focus_event(bool focused);
InputEvent cursor_enter_event(bool entered);

// Key codes at or above this are passed over (the size of ImGui's key array).
inline constexpr int key_slots = 512;
inline constexpr int mouse_button_slots = 5;

// What ImGui is told holds at the start of a frame; it carries over from frame to frame.
struct InputState {
    std::array<bool, key_slots> keys_down{};
    std::array<bool, mouse_button_slots> buttons_down{};
    double mouse_x = 0.0, mouse_y = 0.0;
    bool mouse_known = false;  // a cursor position has arrived
    bool cursor_inside = false;
    bool focused = false;
};

struct KeyPressEvent {
    int code = 0;
    int mods = 0;
};

// What one frame's events bring besides the state.
struct FrameEvents {
    std::vector<std::uint32_t> characters;
    std::vector<KeyPressEvent> key_downs;  // presses and auto-repeats, in order
    double wheel_x = 0.0, wheel_y = 0.0;
    bool focus_changed = false;  // the last focus event of the frame is in InputState::focused
    bool any = false;            // at least one event was taken
};

class InputQueue {
  public:
    // ImGui moves the keyboard focus for a press of `focus_key` (Tab) in the frame after it, and
    // the newly focused field ignores keys in that frame; the queue lets it pass without input.
    explicit InputQueue(std::optional<int> focus_key = std::nullopt) : focus_key_(focus_key) {}

    void push(const InputEvent& event) { pending_.push_back(event); }
    bool has_pending() const { return !pending_.empty(); }

    // Takes the next frame's events and applies them to state(). The frame ends before an event
    // that would change a key or button a second time, and right after a mouse button event, so
    // that ImGui sees every press and every release, each at the cursor position it happened at.
    // A press of the focus key ends its frame too, and the frame after it takes nothing.
    FrameEvents take_frame();

    const InputState& state() const { return state_; }

  private:
    std::optional<int> focus_key_;
    bool skip_next_frame_ = false;
    std::deque<InputEvent> pending_;
    InputState state_;
};

}  // namespace shell
