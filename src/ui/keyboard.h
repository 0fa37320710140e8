#pragma once
// The keyboard without the mouse: Tab and Shift+Tab walk every control in reading order, Up and
// Down move between records, Space and Enter press the focused button, Escape leaves a field and
// closes the about window. Typing into the focused input row begins editing it.

#include "keys.h"

struct App;

namespace ui {

// Before the frame's layout, on the last frame's tree (ui/access.h).
void run_focus_keys(App& app, const FrameInput& input);

}  // namespace ui
