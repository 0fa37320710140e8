/*
 * Ties each user command to one row of a constant table and answers lookups from it: button
 * labels, key texts, names of changes, the row for a key-down. A shortcut and a button take
 * different ways in, key-downs being matched against the rows at once and a button being laid out
 * and clicked, but both end in run_command. That either raises the App flag of a floating window,
 * runs the row's function, or both, and then applies the theme. The order of the rows matters: it
 * settles ties between equal chords and the order in which one frame's shortcuts run.
 */
#include "ui/commands.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <bit>
#include <bitset>
#include <iterator>

#include "app.h"
#include "platform/processes.h"
#include "store/store.h"
#include "ui/access.h"
#include "ui/outcomes.h"
#include "ui/panels.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "ui/words.h"

namespace ui {

namespace {

// The status bar says what was taken back or done again, as it says "Сохранено".
void announce(App& app, std::optional<store::Step::Kind> kind, const char* done, const char* nothing,
              double now) {
    // No kind means that the history had nothing to step over. The notice's second value is a
    // point in time on the same clock as `now`, not a duration.
    app.notice =
        Notice{kind ? std::string(done) + change_name(*kind) : std::string(nothing), now + notice_seconds};
}

// clang-format off
const Command table[] = {
    {.id = CommandId::save, .label = [](const App&) { return "Сохранить"; }, .keys = {{Key::s, mod_ctrl}},
     .run = [](App& app, double now) { save_now(app, now); },
     .description = "сохранить", .in_about = true, .in_top_bar = true},
    {.id = CommandId::add, .label = [](const App&) { return "Добавить"; }, .keys = {{Key::n, mod_ctrl}},
     .run = [](App& app, double) { add_from_input(app); },
     .step = store::Step::Kind::add, .change_name = "добавление записи",
     .description = "добавить запись", .in_about = true},
    {.id = CommandId::undo, .keys = {{Key::z, mod_ctrl}}, .not_while_typing = true,
     .run = [](App& app, double now) {
         // The undo happens first, and the kind it returns picks the words: taking back an add
         // gives "Отменено: добавление записи".
         announce(app, store::undo(app.session), "Отменено: ", "Нечего отменять", now);
     },
     .description = "отменить"},
    {.id = CommandId::redo, .keys = {{Key::y, mod_ctrl}, {Key::z, mod_ctrl | mod_shift}}, .not_while_typing = true,
     .run = [](App& app, double now) {
         announce(app, store::redo(app.session), "Повторено: ", "Нечего повторять", now);
     },
     .description = "повторить"},
    {.id = CommandId::clear, .label = [](const App&) { return "Очистить всё"; },
     .run = [](App& app, double) { store::clear_records(app.session); },
     .step = store::Step::Kind::clear, .change_name = "очистка списка", .description = "очистить список"},
    {.id = CommandId::open_folder, .label = [](const App&) { return "Папка"; },
     .run = [](App&, double) { open_data_folder(); }, .description = "открыть папку с данными", .in_top_bar = true},
    // Its button stands in the input row (ui/records_panel.cpp): at the smallest window the top bar
    // has no room for it beside the button of the guide's window (docs/extending.md).
    {.id = CommandId::versions, .label = [](const App&) { return "Версии"; }, .keys = {{Key::h, mod_ctrl}},
     .step = store::Step::Kind::restore, .change_name = "восстановление версии", .description = "версии списка",
     .opens = {"Версии", &App::show_versions, versions_contents}},
    {.id = CommandId::theme,
     .label = [](const App& app) { return app.session.document.dark ? "Тема: тёмная" : "Тема: светлая"; },
     .run = [](App& app, double) { store::set_dark(app.session, !app.session.document.dark); },
     .step = store::Step::Kind::theme, .change_name = "смена темы", .description = "сменить тему",
     .in_top_bar = true},
    {.id = CommandId::about, .label = [](const App&) { return "О программе"; }, .description = "о программе",
     .in_top_bar = true, .opens = {"О программе", &App::show_about, about_contents}},
    // Changes made in their own place: a row's "×", typing in a title.
    {.id = CommandId::delete_record, .label = [](const App&) { return "×"; },
     .step = store::Step::Kind::remove, .change_name = "удаление записи", .description = "удалить запись"},
    {.id = CommandId::edit_title,
     .step = store::Step::Kind::edit, .change_name = "правка записи", .description = "править запись"},
};
// clang-format on

// A key as people write it in a shortcut: the letter, the digit, F1, Enter.
std::string key_name(Key key) {
    const int k = static_cast<int>(key);
    // Counts from the first letter, so Key must keep its letters consecutive and in alphabetical
    // order; the digits and F keys below need the same. Key::s is 18 after Key::a, and 'A' + 18 is
    // 'S'.
    if (key >= Key::a && key <= Key::z)
        return std::string(1, static_cast<char>('A' + (k - static_cast<int>(Key::a))));
    if (key >= Key::digit_0 && key <= Key::digit_9)
        return std::string(1, static_cast<char>('0' + (k - static_cast<int>(Key::digit_0))));
    if (key >= Key::f1 && key <= Key::f12)
        // Appended rather than `"F" + std::string&&`, which g++ 12 takes for an overlapping copy.
        return std::string("F").append(std::to_string(1 + k - static_cast<int>(Key::f1)));
    switch (key) {
        case Key::space:
            return "Space";
        case Key::enter:
            return "Enter";
        case Key::tab:
            return "Tab";
        case Key::escape:
            return "Escape";
        case Key::backspace:
            return "Backspace";
        case Key::delete_key:
            return "Delete";
        case Key::insert:
            return "Insert";
        case Key::left:
            return "Left";
        case Key::right:
            return "Right";
        case Key::up:
            return "Up";
        case Key::down:
            return "Down";
        case Key::home:
            return "Home";
        case Key::end:
            return "End";
        case Key::page_up:
            return "PageUp";
        case Key::page_down:
            return "PageDown";
        default:
            return "?";
    }
}

// The modifiers come in a fixed order, whatever their bit values, so a chord has one spelling:
// Ctrl+Shift+Z, never Shift+Ctrl+Z.
std::string chord_text(const Chord& chord) {
    std::string text;
    if (chord.mods & mod_ctrl)
        text += "Ctrl+";
    if (chord.mods & mod_shift)
        text += "Shift+";
    if (chord.mods & mod_alt)
        text += "Alt+";
    text += key_name(chord.key);
    return text;
}

}  // namespace

std::span<const Command> commands() {
    return table;
}

const Command& command(CommandId id) {
    for (const Command& row : table)
        if (row.id == id)
            return row;
    // Where asserts are compiled out, an id without a row yields the first row, save, since a
    // reference has to refer to something.
    IM_ASSERT(false && "every command has its row");
    return table[0];
}

std::string keys_text(const Command& command) {
    std::string text;
    for (const Chord& chord : command.keys) {
        // Each row has two chord places and the unused ones hold Key::other; without the skip they
        // would be written as "?".
        if (chord.key == Key::other)
            continue;
        if (!text.empty())
            text += ", ";
        text += chord_text(chord);
    }
    return text;
}

const char* change_name(store::Step::Kind kind) {
    // An empty step equals no kind, so rows that change nothing in the history are passed over. A
    // row with a step needs a change_name too: announce appends the result to a string, which must
    // not be null.
    for (const Command& row : table)
        if (row.step == kind)
            return row.change_name;
    return "";
}

std::string about_keys_line() {
    std::string line;
    for (const Command& row : table) {
        if (!row.in_about)
            continue;
        // A row shown here needs both keys and a description, as neither is checked.
        line += (line.empty() ? "" : ", ") + keys_text(row) + " — " + row.description;
    }
    return line + ".";
}

const Command* command_for(std::span<const Command> rows, const KeyDown& down) {
    const Command* found = nullptr;
    // Below zero, so that a chord without modifiers, which counts 0, can still be chosen.
    int found_mods = -1;
    for (const Command& row : rows) {
        for (const Chord& chord : row.keys) {
            const bool fits =
                chord.key != Key::other && chord.key == down.key && (down.mods & chord.mods) == chord.mods;
            // Strictly more, so the earlier row keeps a tie. With Ctrl+Shift+Z held, undo's Ctrl+Z
            // fits with 1 modifier, then redo's second chord fits with 2 and replaces it.
            if (fits && std::popcount(chord.mods) > found_mods) {
                found = &row;
                found_mods = std::popcount(chord.mods);
            }
        }
    }
    return found;
}

bool text_field_in_use() {
    const ImGuiID active = ImGui::GetActiveID();
    // ImGui gives the state only when the id is that of the field it last edited. Zero is ruled
    // out first, because it would match a state that no field has used yet.
    return active != 0 && ImGui::GetInputTextState(active) != nullptr;
}

void run_shortcuts(App& app, const FrameInput& input, double now) {
    std::bitset<std::size(table)> asked;
    // Read once, before any command runs, so that one command cannot change how the frame's other
    // keys are taken.
    const bool typing = text_field_in_use();
    for (const KeyDown& down : input.key_downs) {
        const Command* row = command_for(table, down);
        // The subtraction gives the row's index because command_for returns a pointer into the
        // very table it was given. A row barred while typing is dropped, with no second choice
        // among the others.
        if (row != nullptr && !(typing && row->not_while_typing))
            asked.set(static_cast<std::size_t>(row - table));
    }
    for (std::size_t row = 0; row < std::size(table); ++row)
        if (asked[row])
            run_command(table[row], app, now);
}

void run_command(const Command& command, App& app, double now) {
    if (command.opens.title != nullptr)
        app.*command.opens.shown = true;
    // Rows that only open a window stop here, as do those whose change is made in its own place.
    if (command.run == nullptr)
        return;
    command.run(app, now);
    // After every run, not just the theme command's: undo and redo can change the theme as well.
    follow_theme(app);
}

// Only for rows with a label, which is called unchecked; undo, redo and edit_title have none.
ImVec2 command_button_size(const Command& command, const App& app) {
    return button_size(command.label(app));
}

bool command_button(const Command& command, App& app, double now) {
    // Must come right before the button, since it applies to the next control laid out.
    access_shortcut_next(keys_text(command));
    // The id stays the same whatever the label shows (the theme's), so that the control stays the
    // same for the keyboard's focus and screen readers.
    const std::string id = "command " + std::to_string(static_cast<int>(command.id));
    if (!button(command.label(app), id.c_str()))
        return false;
    // Runs in the middle of the layout, so whatever is laid out after this button already sees the
    // changed state.
    run_command(command, app, now);
    return true;
}

}  // namespace ui
