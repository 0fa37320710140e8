#include "shell/shell.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) && defined(__linux__)
#include <dlfcn.h>
#include <link.h>
#endif

#include "shell/frame_clock.h"
#include "shell/glfw_input.h"

namespace shell {
namespace {

// ImGui lays out some things (auto-sized windows, hover) from the previous frame's measures, so
// after input a few more frames settle the picture.
constexpr int frames_after_input = 3;

std::string last_glfw_error;

void remember_glfw_error(int /*code*/, const char* description) {
    last_glfw_error = description != nullptr ? description : "";
}

Failure glfw_failure(const char* fallback) {
    return Failure{last_glfw_error.empty() ? std::string(fallback) : last_glfw_error};
}

// A stop request (Ctrl+C in the terminal, a kill) arrives on another thread; it closes the window
// as its close button does, so the last change is saved. GLFW may be woken from any thread, but
// only while it is running.
std::atomic<bool> stop_requested{false};
std::atomic<bool> frames_requested{false};
std::mutex glfw_running_guard;
bool glfw_running = false;

struct GlfwLibrary {
    GlfwLibrary() {
        const std::lock_guard lock(glfw_running_guard);
        glfw_running = true;
    }
    ~GlfwLibrary() {
        const std::lock_guard lock(glfw_running_guard);
        glfw_running = false;
        glfwTerminate();
    }
};

struct ContextVersion {
    int major;
    int minor;
    bool core;
    const char* glsl;
};

// Core 3.2 where the driver offers it, else a 3.0 context.
constexpr ContextVersion context_versions[] = {{3, 2, true, "#version 150"}, {3, 0, false, "#version 130"}};

GLFWwindow* open_window(const std::string& app_name, const WindowOptions& options, const char*& glsl) {
    for (const ContextVersion& version : context_versions) {
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, version.major);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, version.minor);
        if (version.core) {
            glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
            glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        }
        // The size is given in points: the window grows with the monitor's content scale.
        glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
        // Shown once its minimum size is set, so the window manager has it from the start.
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHintString(GLFW_X11_CLASS_NAME, app_name.c_str());
        glfwWindowHintString(GLFW_X11_INSTANCE_NAME, app_name.c_str());
        GLFWwindow* window =
            glfwCreateWindow(static_cast<int>(options.width), static_cast<int>(options.height),
                             options.title.c_str(), nullptr, nullptr);
        if (window != nullptr) {
            glsl = version.glsl;
            return window;
        }
    }
    return nullptr;
}

float window_content_scale(GLFWwindow* window) {
    float x_scale = 1.0f, y_scale = 1.0f;
    glfwGetWindowContentScale(window, &x_scale, &y_scale);
    return x_scale > 0.0f ? x_scale : 1.0f;
}

// The limits are in screen coordinates, which GLFW does not scale itself.
void set_size_limits(GLFWwindow* window, const WindowOptions& options, float scale) {
    glfwSetWindowSizeLimits(window, static_cast<int>(std::ceil(options.min_width * scale)),
                            static_cast<int>(std::ceil(options.min_height * scale)), GLFW_DONT_CARE,
                            GLFW_DONT_CARE);
}

// The font texture made anew from the atlas just built. The backend uploads it from a copy in
// RGBA; neither that copy nor the atlas's own image is needed once the texture holds it.
void upload_font_texture() {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    ImGui::GetIO().Fonts->ClearTexData();
}

// The atlas takes in the characters that the frames met and it lacks; true where it had to.
bool update_fonts(const AppHooks& hooks) {
    if (!hooks.font_atlas_stale())
        return false;
    hooks.rebuild_font_atlas();
    upload_font_texture();
    return true;
}

#if defined(__SANITIZE_ADDRESS__) && defined(__linux__)
// LeakSanitizer tells lost memory by what still points at it when the process ends. glfwTerminate
// unloads the OpenGL driver (Mesa's), and with it the driver's own data, which points at blocks the
// driver keeps for its whole life: they would be reported as lost (112 bytes) with no frame of
// ours. Under the sanitizer every library loaded by now stays loaded to the end.
void keep_libraries_loaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}
#else
void keep_libraries_loaded() {}
#endif

struct Shell {
    GLFWwindow* window = nullptr;
    ImGuiContext* ctx = nullptr;
    WindowEvents events;
    FrameClock clock;
};

void lay_out_frame(Shell& shell, const AppHooks& hooks, const FrameEvents& frame) {
    ImGui_ImplOpenGL3_NewFrame();  // makes the font texture at the first frame
    ImGui::GetIO().Fonts->ClearTexData();
    ImGui_ImplGlfw_NewFrame();
    ImGui::GetIO().DeltaTime = shell.clock.start_frame(glfwGetTime(), ImGui::GetTime());
    const std::vector<KeyDown> key_downs = hand_frame_to_imgui(frame, shell.events.input.state());
    ImGui::NewFrame();
    int window_x = 0, window_y = 0;
    glfwGetWindowPos(shell.window, &window_x, &window_y);
    hooks.frame(shell.ctx, FrameInput{key_downs, static_cast<float>(window_x), static_cast<float>(window_y),
                                      shell.events.input.state().focused});
    ImGui::Render();
}

void run_frame(Shell& shell, const AppHooks& hooks) {
    update_fonts(hooks);
    lay_out_frame(shell, hooks, shell.events.input.take_frame());
    // A frame that met characters the atlas lacks is not shown: the atlas takes them in and the
    // frame is laid out once more, with no new input, so that a character some installed font has
    // never shows as "�", not even for one frame.
    if (update_fonts(hooks))
        lay_out_frame(shell, hooks, FrameEvents{});

    int width = 0, height = 0;
    glfwGetFramebufferSize(shell.window, &width, &height);
    glViewport(0, 0, width, height);
    const ImVec4 clear = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    glClearColor(clear.x, clear.y, clear.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(shell.window);
}

// Sleeps until an event comes or the input clock reaches `deadline`.
void wait_for_events(const FrameClock& clock, double deadline) {
    if (std::isinf(deadline)) {
        glfwWaitEvents();
        return;
    }
    const double seconds = deadline - clock.input_time(glfwGetTime());
    if (seconds > 0.0)
        glfwWaitEventsTimeout(seconds);
    else
        glfwPollEvents();
}

void draw(Shell& shell, const AppHooks& hooks, const WindowOptions& options) {
    if (shell.events.scale_changed) {
        shell.events.scale_changed = false;
        const float scale = window_content_scale(shell.window);
        set_size_limits(shell.window, options, scale);
        // Fonts are rasterised for one scale: the texture follows them.
        hooks.rescale(scale);
        upload_font_texture();
    }
    run_frame(shell, hooks);
}

// Runs frames until a request to close is answered with an outcome, which it returns.
Result<void> run_loop(Shell& shell, const AppHooks& hooks, const WindowOptions& options) {
    shell.events.redraw = [&] { draw(shell, hooks, options); };
    int frames_owed = frames_after_input;  // the first frames size the panels from their contents
    for (;;) {
        const bool idle = frames_owed == 0 && !shell.events.input.has_pending();
        const double deadline = hooks.next_deadline(shell.clock.input_time(glfwGetTime()));
        if (idle)
            wait_for_events(shell.clock, deadline);
        else
            glfwPollEvents();
        if (stop_requested.exchange(false))
            glfwSetWindowShouldClose(shell.window, GLFW_TRUE);
        if (glfwWindowShouldClose(shell.window)) {
            // Input that came before the close request still reaches the frame (a title being typed).
            while (shell.events.input.has_pending())
                draw(shell, hooks, options);
            if (CloseAnswer outcome = hooks.close_requested()) {
                shell.events.redraw = nullptr;
                return std::move(*outcome);
            }
            // The window stays; the frame says why.
            glfwSetWindowShouldClose(shell.window, GLFW_FALSE);
            frames_owed = frames_after_input;
            continue;
        }
        if (shell.events.woken || frames_requested.exchange(false)) {
            shell.events.woken = false;
            frames_owed = frames_after_input;
        }
        const bool due = shell.clock.input_time(glfwGetTime()) >= deadline;
        // A wake-up for an event nobody listens to draws nothing.
        if (frames_owed == 0 && !shell.events.input.has_pending() && !due)
            continue;
        draw(shell, hooks, options);
        if (frames_owed > 0)
            --frames_owed;
        // Characters met by the frame laid out again (a window that opened in it) come next frame.
        if (hooks.font_atlas_stale())
            frames_owed = std::max(frames_owed, 1);
    }
}

}  // namespace

void request_stop() {
    stop_requested = true;
    const std::lock_guard lock(glfw_running_guard);
    if (glfw_running)
        glfwPostEmptyEvent();
}

void request_frames() {
    frames_requested = true;
    const std::lock_guard lock(glfw_running_guard);
    if (glfw_running)
        glfwPostEmptyEvent();
}

Result<void> run(const std::string& app_name, const WindowOptions& options, const AppHooks& hooks) {
    glfwSetErrorCallback(remember_glfw_error);
    if (!glfwInit())
        return glfw_failure("GLFW could not start");
    GlfwLibrary library;
    // Asked to stop before there is a window: nothing has changed, nothing to save.
    if (stop_requested)
        return {};

    Shell shell;
    const char* glsl = nullptr;
    shell.window = open_window(app_name, options, glsl);
    if (shell.window == nullptr)
        return glfw_failure("The window could not be created");
    const float scale = window_content_scale(shell.window);
    set_size_limits(shell.window, options, scale);
    glfwShowWindow(shell.window);
    glfwMakeContextCurrent(shell.window);
    keep_libraries_loaded();
    glfwSwapInterval(1);

    IMGUI_CHECKVERSION();
    shell.ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing but the data file is written
    io.LogFilename = nullptr;
    // Our own callbacks feed the input queue; the backend keeps clipboard, cursors and key map.
    ImGui_ImplGlfw_InitForOpenGL(shell.window, false);
    if (!ImGui_ImplOpenGL3_Init(glsl)) {
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext(shell.ctx);
        return Failure{"OpenGL: the renderer could not start"};
    }
    connect_window_events(shell.window, shell.events);
    shell.events.key_taken = [&hooks](int scancode, bool press, int mods) {
        return hooks.key_offered(KeyOffer{scancode, press, mods});
    };
    // GLFW tells focus changes alone: a window that has the focus from its start is told here.
    if (glfwGetWindowAttrib(shell.window, GLFW_FOCUSED))
        shell.events.input.push(focus_event(true));

    // The renderer's shaders and font texture are made before create, which may wait for the
    // program's data: a file still being read on another thread goes on meanwhile.
    hooks.load_fonts(scale);
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    hooks.create();
    Result<void> ended = run_loop(shell, hooks, options);

    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    hooks.ending();
    ImGui::DestroyContext(shell.ctx);
    glfwDestroyWindow(shell.window);
    return ended;
}

}  // namespace shell
