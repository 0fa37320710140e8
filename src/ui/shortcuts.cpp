/*
 * Turns the frame's key-downs into commands on the App in two passes: the first marks the
 * requested table rows in a bitset, the second runs the marked rows from the top of the table
 * down. Small adapters give saving, adding, undo and redo the one signature that the table stores.
 * Undo and redo share a further step, which reapplies the colours after a theme change and leaves
 * a timed notice for the status bar.
 */
#include "ui/shortcuts.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <bit>
#include <bitset>
#include <iterator>
#include <optional>
#include <string>

#include "app.h"
#include "store/store.h"
#include "ui/outcomes.h"
#include "ui/panels.h"
#include "ui/theme.h"

namespace ui {

namespace {

void save(App& app, double now) {
    save_now(app, now);
}

void add(App& app, double /*now*/) {
    add_from_input(app);
}

const char* step_name(store::Step::Kind kind) {
    switch (kind) {
        case store::Step::Kind::add:
            return "добавление записи";
        case store::Step::Kind::remove:
            return "удаление записи";
        case store::Step::Kind::clear:
            return "очистка списка";
        case store::Step::Kind::edit:
            return "правка записи";
        case store::Step::Kind::theme:
            return "смена темы";
    }
    return "";
}

// The status bar says what was taken back or done again, as it says "Сохранено".
void announce(App& app, std::optional<store::Step::Kind> kind, const char* done, const char* nothing,
              double now) {
    // The undo or redo has already run, as its result is an argument here, so the flag is read
    // after the step. An empty `kind` equals no enumerator and leaves the colours alone.
    if (kind == store::Step::Kind::theme)
        apply_theme(app.session.document.dark);
    app.notice = Notice{kind ? std::string(done) + step_name(*kind) : std::string(nothing), now + 3.5};
}

void take_back(App& app, double now) {
    announce(app, store::undo(app.session), "Отменено: ", "Нечего отменять", now);
}

void do_again(App& app, double now) {
    announce(app, store::redo(app.session), "Повторено: ", "Нечего повторять", now);
}

// One row a shortcut. Where one frame asks for several, they run in this order: a save and an
// add in the same frame save the list as it was before the add.
constexpr Shortcut shortcuts[] = {
    {Key::s, mod_ctrl, save},
    {Key::n, mod_ctrl, add},
    {Key::z, mod_ctrl, take_back, true},
    {Key::z, mod_ctrl | mod_shift, do_again, true},
    {Key::y, mod_ctrl, do_again, true},
};

}  // namespace

bool text_field_in_use() {
    // A pressed button has an active id too, so the id must also be the one whose editing state
    // ImGui holds.
    const ImGuiID active = ImGui::GetActiveID();
    return active != 0 && ImGui::GetInputTextState(active) != nullptr;
}

const Shortcut* shortcut_for(std::span<const Shortcut> table, const KeyDown& down) {
    const Shortcut* found = nullptr;
    for (const Shortcut& row : table) {
        // Ctrl+Shift+Z fits both Z rows: the undo row is found first, then the redo row replaces
        // it because it asks for more modifiers.
        const bool fits = row.key == down.key && (down.mods & row.mods) == row.mods;
        if (fits && (found == nullptr || std::popcount(row.mods) > std::popcount(found->mods)))
            found = &row;
    }
    return found;
}

void run_shortcuts(App& app, const FrameInput& input, double now) {
    std::bitset<std::size(shortcuts)> asked;
    // Read once, before any command runs, so that every key-down of the frame is judged by the
    // same state.
    const bool typing = text_field_in_use();
    for (const KeyDown& down : input.key_downs) {
        const Shortcut* row = shortcut_for(shortcuts, down);
        // The pointer difference is the row's index, valid because the search was given this same
        // array: Ctrl+Y sets bit 4.
        if (row != nullptr && !(typing && row->not_while_typing))
            asked.set(static_cast<std::size_t>(row - shortcuts));
    }
    for (std::size_t row = 0; row < std::size(shortcuts); ++row)
        if (asked[row])
            shortcuts[row].run(app, now);
}

}  // namespace ui
