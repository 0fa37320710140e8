#pragma once
// The user interface: start-up of the GUI state and the per-frame update that lays out the
// whole window. Dear ImGui 1.86 underneath; the window shell (GLFW, OpenGL) lives in src/shell.

#include <functional>
#include <span>

#include "result.h"

struct App;
struct DataFileRead;
struct ImGuiContext;

// The program's name: the window's title and the top bar's name label.
inline constexpr char app_name[] = "Тамбрик";

// A key-down event that reached the window since the previous frame, auto-repeats included.
// ImGui 1.86 keeps one state per key and frame, so the shell records the events for the frame.
enum class Key { s, n, enter, other };
struct KeyDown {
    Key key = Key::other;
    bool ctrl = false;  // Ctrl was held with it
};

struct FrameInput {
    std::span<const KeyDown> key_downs;
};

// Fonts at the monitor's content scale, the wider spacing, the data file, the stored theme. The
// data file is being read elsewhere meanwhile (read_data_file): once the fonts are in, `fonts_in`
// lets the renderer prepare, then `data_read` waits for the read. What is done about the file is
// done here.
App create_app(ImGuiContext* ctx, float content_scale, const std::function<void()>& fonts_in,
               const std::function<DataFileRead()>& data_read);

// One frame: the shortcuts, the automatic save, then the top bar, the records panel, the status
// bar and, while it is open, the about window. `now` is ImGui's input clock (ImGui::GetTime()).
void update_frame(App& app, ImGuiContext* ctx, const FrameInput& input);

// The window is asked to close (its close button, a stop request). Changes not yet written are
// written first. Where that fails, the first request is refused: the window stays, and the status
// bar says that the changes are not saved and that the next close ends without them. The next
// request ends the program even so, with the save's failure, for "Error: " and status 1.
struct CloseAnswer {
    bool close = true;
    Result<void> unsaved;
};
CloseAnswer answer_close_request(App& app);

// Whether the automatic save has something to write: changes not yet written, unless the data
// file must stay and this very state already lies in the temporary file.
bool autosave_waiting(const App& app);

// The earliest input-clock time at which a frame must run although no input comes: the
// automatic save's moment while it waits, the notice's end while it is after `now`. Nothing
// pending gives infinity.
double next_deadline(const App& app, double now);

// The automatic save waits this long after the previous attempt (strictly longer).
inline constexpr double autosave_delay = 1.5;
