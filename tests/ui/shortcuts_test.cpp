// Which row of a table of shortcuts a key-down asks for. The rows here are made up, with a key that
// has rows with more and fewer modifiers (undo and redo on Z), which the window's own table does
// not have yet; what the window's shortcuts do is tested through frames (frame_test.cpp).

#include "ui/shortcuts.h"

#include <gtest/gtest.h>

#include <iterator>

namespace ui {

namespace {

void nothing(App&, double) {}

constexpr Shortcut table[] = {
    {Key::z, mod_ctrl, nothing},              // 0
    {Key::z, mod_ctrl | mod_shift, nothing},  // 1
    {Key::y, mod_ctrl, nothing},              // 2
    {Key::escape, 0, nothing},                // 3
    {Key::y, mod_ctrl, nothing},              // 4: never chosen over 2
};

TEST(ShortcutFor, TheRowWithMostOfTheModifiersHeldWins) {
    struct Case {
        KeyDown down;
        int row;  // -1: none
    };
    const Case cases[] = {
        {{Key::z, mod_ctrl}, 0},
        {{Key::z, mod_ctrl | mod_shift}, 1},
        {{Key::z, mod_ctrl | mod_alt}, 0},  // a modifier no row asks for is passed over
        {{Key::z, mod_ctrl | mod_shift | mod_super}, 1},
        {{Key::z, mod_shift}, -1},  // Ctrl missing
        {{Key::z, 0}, -1},
        {{Key::y, mod_ctrl | mod_shift}, 2},  // the first of equal rows
        {{Key::escape, 0}, 3},
        {{Key::escape, mod_shift}, 3},
        {{Key::x, mod_ctrl}, -1},  // no row for the key
        {{Key::other, mod_ctrl}, -1},
    };
    for (const Case& c : cases) {
        const Shortcut* row = shortcut_for(table, c.down);
        const int found = row == nullptr ? -1 : static_cast<int>(row - std::begin(table));
        EXPECT_EQ(found, c.row) << "key " << static_cast<int>(c.down.key) << ", modifiers "
                                << static_cast<int>(c.down.mods);
    }
}

}  // namespace

}  // namespace ui
