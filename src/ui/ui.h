#pragma once
// The user interface: start-up of the GUI state, the per-frame update that lays out the whole
// window, and the answers the window shell (src/shell, GLFW and OpenGL) asks of the program.
// Dear ImGui 1.86 underneath.

#include <optional>

#include "keys.h"
#include "result.h"

struct App;
namespace store {
struct DataFileRead;
}
struct ImGuiContext;

namespace ui {

// The program's name: the window's title and the top bar's name label.
inline constexpr char app_name[] = "Тамбрик";

// The fonts at the monitor's content scale and the wider spacing, in the current ImGui context.
void install_fonts_and_style(float content_scale);
// The App from the data file's read, which may have gone on while the window opened: what is done
// about a file that cannot be loaded is done here. Then the stored theme.
App create_app(store::DataFileRead read);
// The same fonts, with every character met so far, the spacing and the theme at another scale.
void rescale_fonts_and_style(const App& app, float content_scale);

// One frame: the shortcuts (ui/shortcuts.h), the automatic save, then the top bar, the records
// panel, the status bar and, while it is open, the about window. `input` holds the frame's
// key-downs; the time is ImGui's input clock (ImGui::GetTime()).
void update_frame(App& app, ImGuiContext* ctx, const FrameInput& input);

// The window is asked to close (its close button, a stop request). Changes not yet written are
// written first. Where that fails, the first request is refused (nothing is returned): the window
// stays, and the status bar says that the changes are not saved and that the next close ends
// without them. The next request ends the program even so, with the save's failure, for "Error: "
// and status 1.
std::optional<Result<void>> answer_close_request(App& app);

// Whether the automatic save has something to write: changes not yet written, unless the data
// file must stay and this very state already lies in the temporary file.
bool autosave_waiting(const App& app);

// The earliest input-clock time at which a frame must run although no input comes: the
// automatic save's moment while it waits, the notice's end while it is after `now`. Nothing
// pending gives infinity.
double next_deadline(const App& app, double now);

// The automatic save waits this long after the previous attempt (strictly longer).
inline constexpr double autosave_delay = 1.5;

}  // namespace ui
