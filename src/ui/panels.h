#pragma once
// The window's regions and what each lays out. update_frame calls them in this order every frame.

#include <imgui.h>
#include <imgui_internal.h>

struct App;
struct FrameInput;

namespace ui {

// The rectangle with `dx` taken off the left and right and `dy` off the top and bottom.
inline ImRect inset(const ImRect& rect, float dx, float dy) {
    return ImRect(rect.Min.x + dx, rect.Min.y + dy, rect.Max.x - dx, rect.Max.y - dy);
}

// Heights in pixels from the fonts and frames the regions hold; never below 20 points.
float top_panel_height();
float status_panel_height();

// `area` is the region's inner rectangle (its margins already taken off), in screen pixels.
void top_bar(const ImRect& area, App& app, double now);
void records_panel(const ImRect& area, App& app, const FrameInput& input, double now);
void status_bar(const ImRect& area, const App& app, double now);
// The floating windows that are open, after the panels (ui/floating_windows.cpp), each with its
// contents (the commands that open them: ui/commands.cpp); Escape closes one.
void lay_out_floating_windows(App& app);
bool close_a_floating_window(App& app);
void about_contents(App& app);
void versions_contents(App& app);

// Starts the file manager on the data folder; a failure to start it stays silent.
void open_data_folder();

}  // namespace ui
