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

void on_key(GLFWwindow* window, int key, int /*scancode*/, int action, int mods) {
    push(window, key_event(key, key_action(action), (mods & GLFW_MOD_CONTROL) != 0));
}
void on_char(GLFWwindow* window, unsigned int code_point) {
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
    events.scale_changed = true;
    events.woken = true;
}

Key frame_key(int code) {
    switch (code) {
        case GLFW_KEY_S:
            return Key::s;
        case GLFW_KEY_N:
            return Key::n;
        case GLFW_KEY_ENTER:
        case GLFW_KEY_KP_ENTER:
            return Key::enter;
        default:
            return Key::other;
    }
}

bool down(const InputState& state, int key) {
    return state.keys_down[static_cast<std::size_t>(key)];
}

}  // namespace

int focus_key() {
    return GLFW_KEY_TAB;
}

void connect_window_events(GLFWwindow* window, WindowEvents& events) {
    glfwSetWindowUserPointer(window, &events);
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

    static_assert(key_slots == IM_ARRAYSIZE(io.KeysDown));
    for (int key = 0; key < key_slots; ++key)
        io.KeysDown[key] = state.keys_down[key];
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
    if (state.mouse_known && (state.cursor_inside || state.focused)) {
        io.MousePos = ImVec2(static_cast<float>(state.mouse_x), static_cast<float>(state.mouse_y));
    } else {
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    }
    io.MouseWheel += static_cast<float>(frame.wheel_y);
    io.MouseWheelH += static_cast<float>(frame.wheel_x);

    for (const std::uint32_t code_point : frame.characters)
        io.AddInputCharacter(code_point);

    std::vector<KeyDown> key_downs;
    for (const KeyPressEvent& press : frame.key_downs) {
        const Key key = frame_key(press.code);
        if (key != Key::other)
            key_downs.push_back({key, press.ctrl});
    }
    return key_downs;
}

}  // namespace shell
