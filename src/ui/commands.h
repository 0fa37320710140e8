#pragma once
// The window's commands, one table (commands.cpp): each row is what the user can ask for by a
// button, a shortcut or a screen reader, with its label, its keys, what it runs (or the window it
// opens), the name of the change it makes (said when it is taken back or done again) and its
// description. The buttons, the shortcuts, the top bar, the floating windows, the about window's
// line of keys and the accessibility tree's shortcuts all read it, and a test holds the README's
// table of keys to it. A new command is a row.

#include <imgui.h>

#include <optional>
#include <span>
#include <string>

#include "keys.h"
#include "store/history.h"

struct App;

namespace ui {

// The name of each row of the table.
enum class CommandId {
    save,           // "Сохранить", Ctrl+S
    add,            // "Добавить", Ctrl+N
    undo,           // Ctrl+Z
    redo,           // Ctrl+Y, Ctrl+Shift+Z
    clear,          // "Очистить всё"
    open_folder,    // "Папка"
    theme,          // "Тема: …"
    versions,       // "Версии", Ctrl+H
    about,          // "О программе"
    delete_record,  // a row's "×"
    edit_title,     // typing in a record's title
};

// One key with the modifiers held with it. Others may be held too (Ctrl+Shift+S saves as Ctrl+S
// does), unless a row for the same key asks for more of them: of the rows that fit, the one with
// most modifiers wins, so that Ctrl+Shift+Z can mean something other than Ctrl+Z.
struct Chord {
    Key key = Key::other;  // `other`: no chord
    Mods mods = 0;
};

// A window over the panels that a command opens: its title, the App flag that keeps it open, and
// what it shows (a function in a file of its own, declared in ui/panels.h). Its close button and
// Escape close it (ui/floating_windows.cpp).
struct FloatingWindow {
    const char* title = nullptr;  // nullptr: the command opens none
    bool App::*shown = nullptr;
    void (*contents)(App& app) = nullptr;
};

struct Command {
    CommandId id = CommandId::save;
    // Its button's text, which may follow the state (the theme's); nullptr: no button of its own.
    const char* (*label)(const App& app) = nullptr;
    Chord keys[2] = {};
    // While a text field is being edited its keys are the field's own (its undo of typing).
    bool not_while_typing = false;
    // What it does; `now` is the frame's time on ImGui's input clock. nullptr for a change made in
    // its own place (a row's "×", typing in a title).
    void (*run)(App& app, double now) = nullptr;
    // The change it leaves in the history, and its name when taken back or done again.
    std::optional<store::Step::Kind> step = std::nullopt;
    const char* change_name = nullptr;
    // What it does, in the about window's words; and whether the about window names it.
    const char* description = nullptr;
    bool in_about = false;
    // Its button stands in the top bar's action group, which the table's rows fill from the right
    // edge leftwards in their order.
    bool in_top_bar = false;
    // The window it opens, when it runs nothing else.
    FloatingWindow opens = {};
};

// Every row, in the order in which the shortcuts of one frame run: a save and an add in the same
// frame save the list as it was before the add.
std::span<const Command> commands();
const Command& command(CommandId id);

// Its keys as people write them ("Ctrl+S", "Ctrl+Y, Ctrl+Shift+Z"); empty for none.
std::string keys_text(const Command& command);
// The name of a change of the history, as the status bar says it ("добавление записи").
const char* change_name(store::Step::Kind kind);
// The about window's line of keys: "Ctrl+S — сохранить, Ctrl+N — добавить запись."
std::string about_keys_line();

// The row of `table` that a key-down asks for: of the rows with a chord for its key whose
// modifiers are all held, the one with most of them (the first of equals); none when no row fits.
const Command* command_for(std::span<const Command> table, const KeyDown& down);

// Whether a text field is being edited: the field that has the keyboard since the last frame.
bool text_field_in_use();

// Runs the commands that the frame's key-downs ask for, each once however many ask for it
// (auto-repeats, a key pressed twice between two frames), in the table's order. The key-downs are
// only read: the widgets of the frame still see the keys.
void run_shortcuts(App& app, const FrameInput& input, double now);

// Runs a command as its button or its keys do, and shows its effect at once (the theme).
void run_command(const Command& command, App& app, double now);

// The command's button at the cursor, told to screen readers with its keys; runs it when clicked
// and returns true then. Its size, for the rows that place it: command_button_size.
bool command_button(const Command& command, App& app, double now);
ImVec2 command_button_size(const Command& command, const App& app);

}  // namespace ui
