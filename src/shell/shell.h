#pragma once
// The window shell: a GLFW window with an OpenGL 3 context, the ImGui context and its backends,
// and the event loop that runs a frame only when input, a window event or a deadline asks for one.

#include <functional>
#include <string>

#include "result.h"

struct App;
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

// Makes the App. It calls `fonts_in` once the fonts are installed: the renderer then makes its
// shaders and font texture while slower work of the creator (the data file's read) goes on.
using AppCreator =
    std::function<App(ImGuiContext* ctx, float content_scale, const std::function<void()>& fonts_in)>;

// Opens the window, creates the ImGui context and the App, and runs frames until the window is
// closed. A change not yet written when the window is asked to close is written then; where that
// fails, the window stays until it is asked again (answer_close_request). A failure to start
// carries GLFW's description; a last save that failed carries the save message.
Result<void> run(const std::string& app_name, const WindowOptions& options, AppCreator create);

// Closes the window as its close button does; before the window opens, no window opens. Safe from
// any thread at any time: the stop requests from outside (platform::catch_stop_requests).
void request_stop();

}  // namespace shell
