#include "ui/shortcuts.h"

#include <bit>
#include <bitset>
#include <iterator>

#include "app.h"
#include "store/store.h"
#include "ui/panels.h"

namespace {

void save(App& app, double now) {
    save_now(app, now);
}

void add(App& app, double /*now*/) {
    add_record(app);
    note_list_change(app, ListChange::appended);
}

// One row a shortcut. Where one frame asks for several, they run in this order: a save and an
// add in the same frame save the list as it was before the add.
constexpr Shortcut shortcuts[] = {
    {Key::s, mod_ctrl, save},
    {Key::n, mod_ctrl, add},
};

}  // namespace

const Shortcut* shortcut_for(std::span<const Shortcut> table, const KeyDown& down) {
    const Shortcut* found = nullptr;
    for (const Shortcut& row : table) {
        const bool fits = row.key == down.key && (down.mods & row.mods) == row.mods;
        if (fits && (found == nullptr || std::popcount(row.mods) > std::popcount(found->mods)))
            found = &row;
    }
    return found;
}

void run_shortcuts(App& app, const FrameInput& input, double now) {
    std::bitset<std::size(shortcuts)> asked;
    for (const KeyDown& down : input.key_downs) {
        if (const Shortcut* row = shortcut_for(shortcuts, down))
            asked.set(static_cast<std::size_t>(row - shortcuts));
    }
    for (std::size_t row = 0; row < std::size(shortcuts); ++row) {
        if (asked[row])
            shortcuts[row].run(app, now);
    }
}
