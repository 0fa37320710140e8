/*
 * Turns GLFW's window callbacks into queued input events and later hands each frame's share of
 * them to ImGui. The callbacks find their WindowEvents through the window's user pointer, and
 * either queue input or note that a new picture is wanted; none of them writes to ImGui's input
 * itself. Keys are first offered to the key_taken hook, whose answer also decides whether the
 * characters that follow are dropped. When a frame starts, the queue's state is copied into
 * ImGuiIO, and the key-downs go back to the caller as the program's own keys.
 */
#include "shell/glfw_input.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cfloat>

namespace shell {
namespace {

WindowEvents& events_of(GLFWwindow* window) {
    return *static_cast<WindowEvents*>(glfwGetWindowUserPointer(window));
}

void push(GLFWwindow* window, const InputEvent& event) {
    WindowEvents& events = events_of(window);
    events.input.push(event);
    events.woken = true;
}

KeyAction key_action(int action) {
    if (action == GLFW_PRESS)
        return KeyAction::press;
    if (action == GLFW_REPEAT)
        return KeyAction::repeat;
    return KeyAction::release;
}

// The flag is set anew by each key event and read by on_char, which relies on a key's character
// arriving after the key itself. A taken key neither enters the queue nor sets woken, so it asks
// for no frame.
void on_key(GLFWwindow* window, int key, int scancode, int action, int mods) {
    WindowEvents& events = events_of(window);
    events.drop_characters = key_taken_elsewhere(events, key, scancode, action, mods);
    if (!events.drop_characters)
        push(window, key_event(key, key_action(action), mods));
}
void on_char(GLFWwindow* window, unsigned int code_point) {
    if (!events_of(window).drop_characters)
        push(window, character_event(code_point));
}
void on_mouse_button(GLFWwindow* window, int button, int action, int /*mods*/) {
    push(window, mouse_button_event(button, key_action(action)));
}
void on_cursor_position(GLFWwindow* window, double x, double y) {
    push(window, cursor_position_event(x, y));
}
void on_scroll(GLFWwindow* window, double dx, double dy) {
    push(window, scroll_event(dx, dy));
}
void on_focus(GLFWwindow* window, int focused) {
    push(window, focus_event(focused != 0));
}
void on_cursor_enter(GLFWwindow* window, int entered) {
    push(window, cursor_enter_event(entered != 0));
}

// Events that only ask for a new picture.
void on_refresh(GLFWwindow* window) {
    WindowEvents& events = events_of(window);
    events.woken = true;
    // The hook is empty outside the frame loop, and calling an empty std::function throws. When
    // set, it draws before this callback returns.
    if (events.redraw)
        events.redraw();
}
void on_size(GLFWwindow* window, int, int) {
    events_of(window).woken = true;
}
void on_iconify(GLFWwindow* window, int) {
    events_of(window).woken = true;
}
void on_content_scale(GLFWwindow* window, float, float) {
    WindowEvents& events = events_of(window);
    // Only noted here: the shell's draw() sets the size limits and rebuilds the fonts before its
    // next frame.
    events.scale_changed = true;
    events.woken = true;
}

// GLFW's key codes for letters, digits and F1-F12 run in order, as ours do.
constexpr bool same_run(int first_code, int last_code, Key first, Key last) {
    // Compares the distance between the ends: GLFW's A is 65 and Z is 90, so Key::z must lie 25
    // after Key::a. Otherwise the build stops, as key_in_range would return wrong keys.
    return last_code - first_code == static_cast<int>(last) - static_cast<int>(first);
}
static_assert(same_run(GLFW_KEY_A, GLFW_KEY_Z, Key::a, Key::z));
static_assert(same_run(GLFW_KEY_0, GLFW_KEY_9, Key::digit_0, Key::digit_9));
static_assert(same_run(GLFW_KEY_F1, GLFW_KEY_F12, Key::f1, Key::f12));

// The code must lie in the run that starts at first_code. For F5, 294 - 290 = 4, so the result is
// four places after Key::f1.
Key key_in_range(int code, int first_code, Key first_key) {
    return static_cast<Key>(static_cast<int>(first_key) + (code - first_code));
}

// Codes with no name here, the keypad digits and GLFW_KEY_UNKNOWN (-1) among them, become
// Key::other, which hand_frame_to_imgui leaves out.
Key key_of(int code) {
    if (code >= GLFW_KEY_A && code <= GLFW_KEY_Z)
        return key_in_range(code, GLFW_KEY_A, Key::a);
    if (code >= GLFW_KEY_0 && code <= GLFW_KEY_9)
        return key_in_range(code, GLFW_KEY_0, Key::digit_0);
    if (code >= GLFW_KEY_F1 && code <= GLFW_KEY_F12)
        return key_in_range(code, GLFW_KEY_F1, Key::f1);
    switch (code) {
        case GLFW_KEY_SPACE:
            return Key::space;
        case GLFW_KEY_ENTER:
        case GLFW_KEY_KP_ENTER:
            return Key::enter;
        case GLFW_KEY_TAB:
            return Key::tab;
        case GLFW_KEY_ESCAPE:
            return Key::escape;
        case GLFW_KEY_BACKSPACE:
            return Key::backspace;
        case GLFW_KEY_DELETE:
            return Key::delete_key;
        case GLFW_KEY_INSERT:
            return Key::insert;
        case GLFW_KEY_LEFT:
            return Key::left;
        case GLFW_KEY_RIGHT:
            return Key::right;
        case GLFW_KEY_UP:
            return Key::up;
        case GLFW_KEY_DOWN:
            return Key::down;
        case GLFW_KEY_HOME:
            return Key::home;
        case GLFW_KEY_END:
            return Key::end;
        case GLFW_KEY_PAGE_UP:
            return Key::page_up;
        case GLFW_KEY_PAGE_DOWN:
            return Key::page_down;
        default:
            return Key::other;
    }
}

// The Caps Lock and Num Lock bits, which connect_window_events switches on, are dropped here, so
// they cannot spoil a comparison of shortcuts.
Mods mods_of(int glfw_mods) {
    Mods mods = 0;
    if (glfw_mods & GLFW_MOD_CONTROL)
        mods |= mod_ctrl;
    if (glfw_mods & GLFW_MOD_SHIFT)
        mods |= mod_shift;
    if (glfw_mods & GLFW_MOD_ALT)
        mods |= mod_alt;
    if (glfw_mods & GLFW_MOD_SUPER)
        mods |= mod_super;
    return mods;
}

// The index is not checked: key must be from 0 to key_slots - 1, as GLFW's named keys are.
bool down(const InputState& state, int key) {
    return state.keys_down[static_cast<std::size_t>(key)];
}

}  // namespace

bool key_taken_elsewhere(WindowEvents& events, int key, int scancode, int action, int mods) {
    const bool press = action != GLFW_RELEASE;
    // The hook hears of releases too, but for a key with a slot its answer to a release is
    // ignored.
    const bool offered = events.key_taken && events.key_taken(scancode, press, mods);
    // GLFW_KEY_UNKNOWN is -1 and has no slot to remember a press in, so the hook's answer to this
    // one event decides.
    if (key < 0 || key >= key_slots)
        return offered;
    bool& pressed_taken = events.pressed_taken[static_cast<std::size_t>(key)];
    if (action == GLFW_PRESS) {
        pressed_taken = offered;
        return offered;
    }
    if (action == GLFW_REPEAT)
        return pressed_taken || offered;  // a repeat dropped leaves the program's key held, as it was
    // The stored answer decides, then is cleared for the next press. If the press was taken and
    // the hook now declines the release, the result is still true, and the queue does not see a
    // release without its press.
    const bool taken = pressed_taken;
    pressed_taken = false;
    return taken;
}

// Gives the input queue its focus key without the header having to include GLFW.
int focus_key() {
    return GLFW_KEY_TAB;
}

void connect_window_events(GLFWwindow* window, WindowEvents& events) {
    // Comes before the callbacks are installed, because each of them dereferences this pointer.
    glfwSetWindowUserPointer(window, &events);
    // Screen readers are told whether Caps Lock and Num Lock are on with each key.
    glfwSetInputMode(window, GLFW_LOCK_KEY_MODS, GLFW_TRUE);
    glfwSetKeyCallback(window, on_key);
    glfwSetCharCallback(window, on_char);
    glfwSetMouseButtonCallback(window, on_mouse_button);
    glfwSetCursorPosCallback(window, on_cursor_position);
    glfwSetScrollCallback(window, on_scroll);
    glfwSetWindowFocusCallback(window, on_focus);
    glfwSetCursorEnterCallback(window, on_cursor_enter);
    glfwSetWindowRefreshCallback(window, on_refresh);
    glfwSetFramebufferSizeCallback(window, on_size);
    glfwSetWindowIconifyCallback(window, on_iconify);
    glfwSetWindowContentScaleCallback(window, on_content_scale);
}

std::vector<KeyDown> hand_frame_to_imgui(const FrameEvents& frame, const InputState& state) {
    ImGuiIO& io = ImGui::GetIO();
    if (frame.focus_changed)
        io.AddFocusEvent(state.focused);

    // Equal sizes keep the copy below within both arrays.
    static_assert(key_slots == IM_ARRAYSIZE(io.KeysDown));
    for (int key = 0; key < key_slots; ++key)
        io.KeysDown[key] = state.keys_down[key];
    // Taken from the keys held, so letting go of one Ctrl while the other is down keeps KeyCtrl
    // set.
    io.KeyCtrl = down(state, GLFW_KEY_LEFT_CONTROL) || down(state, GLFW_KEY_RIGHT_CONTROL);
    io.KeyShift = down(state, GLFW_KEY_LEFT_SHIFT) || down(state, GLFW_KEY_RIGHT_SHIFT);
    io.KeyAlt = down(state, GLFW_KEY_LEFT_ALT) || down(state, GLFW_KEY_RIGHT_ALT);
#ifdef _WIN32
    io.KeySuper = false;  // the Windows key belongs to the system
#else
    io.KeySuper = down(state, GLFW_KEY_LEFT_SUPER) || down(state, GLFW_KEY_RIGHT_SUPER);
#endif

    static_assert(mouse_button_slots == IM_ARRAYSIZE(io.MouseDown));
    for (int button = 0; button < mouse_button_slots; ++button)
        io.MouseDown[button] = state.buttons_down[button];
    // Like the backend: the cursor counts while it is over the window or the window has focus.
    if (state.mouse_known && (state.cursor_inside || state.focused))
        io.MousePos = ImVec2(static_cast<float>(state.mouse_x), static_cast<float>(state.mouse_y));
    else
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    // Added to, not assigned: ImGui clears the wheel itself at the end of a frame. When the shell
    // lays a frame out twice, the second pass brings an empty FrameEvents, so nothing scrolls or
    // is typed twice.
    io.MouseWheel += static_cast<float>(frame.wheel_y);
    io.MouseWheelH += static_cast<float>(frame.wheel_x);

    for (const std::uint32_t code_point : frame.characters)
        io.AddInputCharacter(code_point);

    std::vector<KeyDown> key_downs;
    // Each key-down keeps the modifiers of its own moment. If S and then Ctrl go down within one
    // frame, io.KeyCtrl is true but S is returned without mod_ctrl.
    for (const KeyPressEvent& press : frame.key_downs) {
        const Key key = key_of(press.code);
        if (key != Key::other)
            key_downs.push_back({key, mods_of(press.mods)});
    }
    return key_downs;
}

}  // namespace shell
