#pragma once
// The window shell: a GLFW window with an OpenGL 3 context, the ImGui context and its backends,
// and the event loop that runs a frame only when input, a window event or a deadline asks for one.
// The program drives it through AppHooks: the frame at least; every other hook keeps its default.

#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "keys.h"
#include "result.h"

struct ImGuiContext;

namespace shell {

// Sizes in logical points; the shell scales them by the monitor's content scale.
struct WindowOptions {
    std::string title;
    float width = 0.0f;
    float height = 0.0f;
    float min_width = 0.0f;
    float min_height = 0.0f;
};

// A key as the system gave it, before the program sees it: `scancode` is the system's code of the
// key (on X11 the keycode), `mods` GLFW's modifier bits held with it (shift 1, control 2, alt 4,
// super 8, caps lock 16, num lock 32). A repeat is a press.
struct KeyOffer {
    int scancode = 0;
    bool press = true;
    int mods = 0;
};

// The answer to a request to close the window: nothing keeps the window; an outcome ends the loop,
// and run returns it.
using CloseAnswer = std::optional<Result<void>>;

// What the program does in the window, called on the main thread with the ImGui context current.
// Times are on ImGui's input clock (ImGui::GetTime()). A default does what an empty window needs.
struct AppHooks {
    // Once the ImGui context exists: the fonts and style at the window's content scale. The renderer
    // makes its shaders and font texture from them right after.
    std::function<void(float content_scale)> load_fonts = [](float) {};
    // Once, after load_fonts and the renderer's set-up, before the first frame.
    std::function<void()> create = [] {};
    // One frame's widgets, between ImGui::NewFrame and ImGui::Render, with the frame's key-downs.
    std::function<void(ImGuiContext*, const FrameInput&)> frame = [](ImGuiContext*, const FrameInput&) {};
    // The earliest time at which a frame must run although no input comes; infinity for none.
    std::function<double(double now)> next_deadline = [](double) {
        return std::numeric_limits<double>::infinity();
    };
    // The window moved to a monitor with another content scale: the fonts and style anew. The shell
    // makes the font texture anew after it.
    std::function<void(float content_scale)> rescale = [](float) {};
    // Whether the font atlas lacks characters that a frame met, and its rebuild with them. A frame
    // after which it lacks some is not shown: the shell has the atlas rebuilt, makes the texture
    // anew and lays the frame out once more.
    std::function<bool()> font_atlas_stale = [] { return false; };
    std::function<void()> rebuild_font_atlas = [] {};
    // Each key before the program handles it, on the main thread; true when something else took
    // it (a screen reader): the program then never sees it, nor the characters it types.
    std::function<bool(const KeyOffer&)> key_offered = [](const KeyOffer&) { return false; };
    // The window is asked to close (its close button, a stop request).
    std::function<CloseAnswer()> close_requested = [] { return CloseAnswer(Result<void>{}); };
    // After the last frame, before the ImGui context is destroyed: what the program hung on it goes.
    std::function<void()> ending = [] {};
};

// Opens the window, creates the ImGui context, calls the hooks' create, and runs frames until a
// request to close is answered with an outcome, which it returns. A failure to start carries
// GLFW's description.
Result<void> run(const std::string& app_name, const WindowOptions& options, const AppHooks& hooks);

// Closes the window as its close button does; before the window opens, no window opens. Safe from
// any thread at any time: the stop requests from outside (platform::catch_stop_requests).
void request_stop();

// Runs the frames that follow input, as soon as the loop can: for work handed to the window's
// thread from another one (a screen reader's request). Safe from any thread at any time.
void request_frames();

}  // namespace shell
