// The floating windows over the panels, one row each: its title, the App flag that keeps it open,
// and what it shows (a function in a file of its own, declared in ui/panels.h). The frame lays out
// the open ones after the panels; a command opens one by setting its flag (ui/commands.cpp), its
// close button and Escape close it.

#include <iterator>

#include "app.h"
#include "ui/panels.h"
#include "ui/widgets.h"

namespace ui {

namespace {

struct FloatingWindow {
    const char* title;
    bool App::*shown;
    void (*contents)(App& app);
};

const FloatingWindow floating_windows[] = {
    {"О программе", &App::show_about, about_contents},
};

}  // namespace

void lay_out_floating_windows(App& app) {
    for (const FloatingWindow& window : floating_windows) {
        if (!(app.*window.shown))
            continue;
        bool open = true;
        // Placement and size are ImGui's own: a new window is placed by ImGui and fits its contents.
        const bool began = begin_floating_window(window.title, &open);
        if (began)
            window.contents(app);
        end_floating_window(began);
        if (!open)
            app.*window.shown = false;
    }
}

bool close_a_floating_window(App& app) {
    for (auto window = std::rbegin(floating_windows); window != std::rend(floating_windows); ++window) {
        if (app.*window->shown) {
            app.*window->shown = false;
            return true;
        }
    }
    return false;
}

}  // namespace ui
