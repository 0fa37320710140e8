/*
 * Builds input events and cuts the queue of them into per-frame slices. The factory functions fill
 * in just the fields their kind uses; the rest keep their defaults. take_frame consumes events
 * from the front, folding lasting facts (keys, buttons, cursor, focus) into the state and putting
 * passing ones (characters, key-downs, wheel) into the returned frame. Events it doesn't reach
 * stay queued in order for later calls.
 */
#include "shell/input_queue.h"

namespace shell {

InputEvent key_event(int code, KeyAction action, int mods) {
    InputEvent event;
    event.kind = InputKind::key;
    event.code = code;
    event.action = action;
    event.mods = mods;
    return event;
}

InputEvent character_event(std::uint32_t code_point) {
    InputEvent event;
    event.kind = InputKind::character;
    event.code = static_cast<int>(code_point);
    return event;
}

InputEvent mouse_button_event(int button, KeyAction action) {
    InputEvent event;
    event.kind = InputKind::mouse_button;
    event.code = button;
    event.action = action;
    return event;
}

InputEvent cursor_position_event(double x, double y) {
    InputEvent event;
    event.kind = InputKind::cursor_position;
    event.x = x;
    event.y = y;
    return event;
}

InputEvent scroll_event(double dx, double dy) {
    InputEvent event;
    event.kind = InputKind::scroll;
    event.x = dx;
    event.y = dy;
    return event;
}

InputEvent focus_event(bool focused) {
    InputEvent event;
    event.kind = InputKind::focus;
    event.on = focused;
    return event;
}

InputEvent cursor_enter_event(bool entered) {
    InputEvent event;
    event.kind = InputKind::cursor_enter;
    event.on = entered;
    return event;
}

FrameEvents InputQueue::take_frame() {
    FrameEvents frame;
    // Queued events are left untouched here and `any` stays false; the flag is cleared first, so
    // the next call takes events again.
    if (skip_next_frame_) {
        skip_next_frame_ = false;
        return frame;
    }
    // Starts clear on each call, so the first event is always taken and a loop that drains the
    // queue comes to an end.
    std::array<bool, key_slots> key_changed{};
    while (!pending_.empty()) {
        // Copied, and popped only once handled: the early return below leaves the event at the
        // front. With press and release of one key queued, the first call takes the press, the
        // second the release.
        const InputEvent event = pending_.front();
        bool ends_frame = false;
        switch (event.kind) {
            case InputKind::key: {
                // An auto-repeat counts as down, so it changes no state and may share a frame with
                // its press.
                const bool down = event.action != KeyAction::release;
                const bool tracked = event.code >= 0 && event.code < key_slots;
                if (tracked && state_.keys_down[event.code] != down) {
                    // A second change of this key would undo the first before ImGui sees it.
                    if (key_changed[event.code])
                        return frame;
                    key_changed[event.code] = true;
                    state_.keys_down[event.code] = down;
                }
                // Outside the range check: a code of 600 sets no state but is still listed.
                if (down)
                    frame.key_downs.push_back({event.code, event.mods});
                // Without a focus key the optional is empty and equals no code.
                if (down && event.code == focus_key_) {
                    // Keys that follow belong to the field the focus moves to.
                    ends_frame = true;
                    skip_next_frame_ = true;
                }
                break;
            }
            case InputKind::mouse_button:
                if (event.code >= 0 && event.code < mouse_button_slots)
                    state_.buttons_down[event.code] = event.action != KeyAction::release;
                // Later motion must not move the point where ImGui sees the press or release.
                ends_frame = true;
                break;
            case InputKind::character:
                frame.characters.push_back(static_cast<std::uint32_t>(event.code));
                break;
            case InputKind::cursor_position:
                state_.mouse_x = event.x;
                state_.mouse_y = event.y;
                state_.mouse_known = true;
                break;
            case InputKind::scroll:
                // Offsets add up within a frame: two scrolls of 1.0 give 2.0, while of several
                // cursor positions the last one holds.
                frame.wheel_x += event.x;
                frame.wheel_y += event.y;
                break;
            case InputKind::focus:
                state_.focused = event.on;
                frame.focus_changed = true;
                // ImGui releases every key when the window loses focus; the releases never come.
                if (!event.on)
                    state_.keys_down.fill(false);
                break;
            case InputKind::cursor_enter:
                state_.cursor_inside = event.on;
                break;
        }
        frame.any = true;
        pending_.pop_front();
        if (ends_frame)
            break;
    }
    return frame;
}

}  // namespace shell
