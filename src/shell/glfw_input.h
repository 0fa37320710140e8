#pragma once
// The window's events: GLFW's callbacks feed the input queue, and each frame's slice of the queue
// goes to ImGui in place of the ImGui GLFW backend's own callbacks.

#include <array>
#include <functional>
#include <vector>

#include "keys.h"
#include "shell/input_queue.h"

struct GLFWwindow;

namespace shell {

// The key that moves the keyboard focus between fields (Tab).
int focus_key();

struct WindowEvents {
    InputQueue input{focus_key()};
    bool woken = false;          // a callback ran (input, resize, expose...) since the last look
    bool scale_changed = false;  // the window moved to a monitor with another content scale
    // Draws a frame at once when the system asks for the window's picture. Windows runs its own
    // loop while the user drags the window's edge, and only this keeps the picture in step.
    std::function<void()> redraw;
    // Offered every key first; true when it was taken (shell.h's AppHooks::key_offered).
    std::function<bool(int scancode, bool press, int mods)> key_taken;
    // A press that was taken types nothing; the press and release of one key go to the same side,
    // so that the program never holds a key down whose release it was not given.
    bool drop_characters = false;
    std::array<bool, key_slots> pressed_taken{};
};

// Whether a key GLFW reports goes elsewhere than to the program: offered to `events.key_taken`
// first; a repeat or release goes where its press went (a repeat may still be taken alone).
bool key_taken_elsewhere(WindowEvents& events, int key, int scancode, int action, int mods);

// Installs every callback of the window; `events` must outlive the window's callbacks.
void connect_window_events(GLFWwindow* window, WindowEvents& events);

// Hands one frame's events and the resulting key, button and cursor state to ImGui. Call it after
// ImGui_ImplGlfw_NewFrame (which polls the mouse itself) and before ImGui::NewFrame. Returns the
// frame's key-downs in GLFW's words translated into our own (keys.h), in order; keys that have no
// name there are left out.
std::vector<KeyDown> hand_frame_to_imgui(const FrameEvents& frame, const InputState& state);

}  // namespace shell
