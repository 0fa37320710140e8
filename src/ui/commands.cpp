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
    app.notice =
        Notice{kind ? std::string(done) + change_name(*kind) : std::string(nothing), now + notice_seconds};
}

const Command table[] = {
    {CommandId::save,
     [](const App&) { return "Сохранить"; },
     {{Key::s, mod_ctrl}},
     false,
     [](App& app, double now) { save_now(app, now); },
     std::nullopt,
     nullptr,
     "сохранить",
     true},
    {CommandId::add,
     [](const App&) { return "Добавить"; },
     {{Key::n, mod_ctrl}},
     false,
     [](App& app, double) { add_from_input(app); },
     store::Step::Kind::add,
     "добавление записи",
     "добавить запись",
     true},
    {CommandId::undo,
     nullptr,
     {{Key::z, mod_ctrl}},
     true,
     [](App& app, double now) {
         announce(app, store::undo(app.session), "Отменено: ", "Нечего отменять", now);
     },
     std::nullopt,
     nullptr,
     "отменить",
     false},
    {CommandId::redo,
     nullptr,
     {{Key::y, mod_ctrl}, {Key::z, mod_ctrl | mod_shift}},
     true,
     [](App& app, double now) {
         announce(app, store::redo(app.session), "Повторено: ", "Нечего повторять", now);
     },
     std::nullopt,
     nullptr,
     "повторить",
     false},
    {CommandId::clear,
     [](const App&) { return "Очистить всё"; },
     {},
     false,
     [](App& app, double) { store::clear_records(app.session); },
     store::Step::Kind::clear,
     "очистка списка",
     "очистить список",
     false},
    {CommandId::theme,
     [](const App& app) { return app.session.document.dark ? "Тема: тёмная" : "Тема: светлая"; },
     {},
     false,
     [](App& app, double) { store::set_dark(app.session, !app.session.document.dark); },
     store::Step::Kind::theme,
     "смена темы",
     "сменить тему",
     false},
    {CommandId::open_folder,
     [](const App&) { return "Папка"; },
     {},
     false,
     [](App&, double) { open_data_folder(); },
     std::nullopt,
     nullptr,
     "открыть папку с данными",
     false},
    {CommandId::about,
     [](const App&) { return "О программе"; },
     {},
     false,
     [](App& app, double) { app.show_about = true; },
     std::nullopt,
     nullptr,
     "о программе",
     false},
    {CommandId::delete_record,
     [](const App&) { return "×"; },
     {},
     false,
     nullptr,
     store::Step::Kind::remove,
     "удаление записи",
     "удалить запись",
     false},
    {CommandId::edit_title,
     nullptr,
     {},
     false,
     nullptr,
     store::Step::Kind::edit,
     "правка записи",
     "править запись",
     false},
};

// A key as people write it in a shortcut: the letter, the digit, F1, Enter.
std::string key_name(Key key) {
    const int k = static_cast<int>(key);
    if (key >= Key::a && key <= Key::z)
        return std::string(1, static_cast<char>('A' + (k - static_cast<int>(Key::a))));
    if (key >= Key::digit_0 && key <= Key::digit_9)
        return std::string(1, static_cast<char>('0' + (k - static_cast<int>(Key::digit_0))));
    if (key >= Key::f1 && key <= Key::f12)
        return "F" + std::to_string(1 + k - static_cast<int>(Key::f1));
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

std::string chord_text(const Chord& chord) {
    std::string text;
    if (chord.mods & mod_ctrl)
        text += "Ctrl+";
    if (chord.mods & mod_shift)
        text += "Shift+";
    if (chord.mods & mod_alt)
        text += "Alt+";
    return text + key_name(chord.key);
}

}  // namespace

std::span<const Command> commands() {
    return table;
}

const Command& command(CommandId id) {
    for (const Command& row : table)
        if (row.id == id)
            return row;
    IM_ASSERT(false && "every command has its row");
    return table[0];
}

std::string keys_text(const Command& command) {
    std::string text;
    for (const Chord& chord : command.keys) {
        if (chord.key == Key::other)
            continue;
        if (!text.empty())
            text += ", ";
        text += chord_text(chord);
    }
    return text;
}

const char* change_name(store::Step::Kind kind) {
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
        line += (line.empty() ? "" : ", ") + keys_text(row) + " — " + row.description;
    }
    return line + ".";
}

const Command* command_for(std::span<const Command> rows, const KeyDown& down) {
    const Command* found = nullptr;
    int found_mods = -1;
    for (const Command& row : rows) {
        for (const Chord& chord : row.keys) {
            const bool fits =
                chord.key != Key::other && chord.key == down.key && (down.mods & chord.mods) == chord.mods;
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
    return active != 0 && ImGui::GetInputTextState(active) != nullptr;
}

void run_shortcuts(App& app, const FrameInput& input, double now) {
    std::bitset<std::size(table)> asked;
    const bool typing = text_field_in_use();
    for (const KeyDown& down : input.key_downs) {
        const Command* row = command_for(table, down);
        if (row != nullptr && row->run != nullptr && !(typing && row->not_while_typing))
            asked.set(static_cast<std::size_t>(row - table));
    }
    for (std::size_t row = 0; row < std::size(table); ++row)
        if (asked[row])
            run_command(table[row], app, now);
}

void run_command(const Command& command, App& app, double now) {
    if (command.run == nullptr)
        return;
    command.run(app, now);
    follow_theme(app);
}

ImVec2 command_button_size(const Command& command, const App& app) {
    return button_size(command.label(app));
}

bool command_button(const Command& command, App& app, double now) {
    access_shortcut_next(keys_text(command));
    // The id stays the same whatever the label shows (the theme's), so that the control stays the
    // same for the keyboard's focus and screen readers.
    const std::string id = "command " + std::to_string(static_cast<int>(command.id));
    if (!button(command.label(app), id.c_str()))
        return false;
    run_command(command, app, now);
    return true;
}

}  // namespace ui
