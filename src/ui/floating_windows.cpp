// The floating windows over the panels: each one a command's (ui/commands.h), which opens it. The
// frame lays out the open ones after the panels, so that they float above them; a window's close
// button and Escape close it.

#include "app.h"
#include "ui/commands.h"
#include "ui/panels.h"
#include "ui/widgets.h"

namespace ui {

void lay_out_floating_windows(App& app) {
    for (const Command& command : commands()) {
        const FloatingWindow& window = command.opens;
        if (window.title == nullptr || !(app.*window.shown))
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
    const auto rows = commands();
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        const FloatingWindow& window = row->opens;
        if (window.title != nullptr && app.*window.shown) {
            app.*window.shown = false;
            return true;
        }
    }
    return false;
}

}  // namespace ui
