#pragma once
// The window's keyboard shortcuts: one table of keys and what each does (shortcuts.cpp), read at
// the start of every frame. A shortcut is one row there. Enter in the input row is the field's
// own (records_panel.cpp), and Tab is ImGui's.

#include <span>

#include "keys.h"

struct App;

namespace ui {

struct Shortcut {
    Key key = Key::other;
    // Held with the key. Others may be held too (Ctrl+Shift+S saves as Ctrl+S does), unless a row
    // for the same key asks for more of them: of the rows that fit, the one with most modifiers
    // wins, so that Ctrl+Shift+Z can mean something other than Ctrl+Z.
    Mods mods = 0;
    // `now` is the frame's time on ImGui's input clock.
    void (*run)(App& app, double now) = nullptr;
    // While a text field is being edited the key is the field's own (its undo of typing), and the
    // row does nothing.
    bool not_while_typing = false;
};

// Whether a text field is being edited: the field that has the keyboard since the last frame.
bool text_field_in_use();

// The row of `table` that a key-down asks for: of the rows for its key whose modifiers are all
// held, the one with most of them (the first of equals); none when no row fits.
const Shortcut* shortcut_for(std::span<const Shortcut> table, const KeyDown& down);

// Runs the shortcuts that the frame's key-downs ask for, each once however many ask for it
// (auto-repeats, a key pressed twice between two frames), in the table's order. The key-downs are
// only read: the widgets of the frame still see the keys.
void run_shortcuts(App& app, const FrameInput& input, double now);

}  // namespace ui
