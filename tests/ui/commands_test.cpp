// The table of commands: which row a key-down asks for, and what reads the table (the about
// window's line of keys, the README's table of keys, the accessibility tree's shortcuts). The rows
// of the first test are made up; what the window's shortcuts do is tested through frames
// (frame_test.cpp, undo_test.cpp).

#include "ui/commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "frame_harness.h"
#include "ui/access.h"

namespace ui {

namespace {

Command row(Chord chord) {
    Command made;
    made.keys[0] = chord;
    return made;
}

const Command table[] = {
    row({Key::z, mod_ctrl}),              // 0
    row({Key::z, mod_ctrl | mod_shift}),  // 1
    row({Key::y, mod_ctrl}),              // 2
    row({Key::escape, 0}),                // 3
    row({Key::y, mod_ctrl}),              // 4: never chosen over 2
};

TEST(CommandFor, TheRowWithMostOfTheModifiersHeldWins) {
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
        const Command* row = command_for(table, c.down);
        const int found = row == nullptr ? -1 : static_cast<int>(row - std::begin(table));
        EXPECT_EQ(found, c.row) << "key " << static_cast<int>(c.down.key) << ", modifiers "
                                << static_cast<int>(c.down.mods);
    }
}

// The README's table of keys says what the table of commands does: each command with keys has its
// row there, with the same keys and the same "where" (anywhere, or outside a text field).
TEST(Commands, TheReadmesKeysAreTheTables) {
    std::ifstream readme(TAMBRIK_SOURCE_DIR "/README.md");
    ASSERT_TRUE(readme);
    std::stringstream text;
    text << readme.rdbuf();
    const std::string all = text.str();
    for (const Command& command : commands()) {
        const std::string keys = keys_text(command);
        if (keys.empty())
            continue;
        const std::string where = command.not_while_typing ? "outside a text field" : "anywhere";
        const std::string line = "| " + keys + " | " + where + " | ";
        EXPECT_NE(all.find(line), std::string::npos) << "the README has no row " << line;
    }
}

// The about window's line of keys, made from the table, says what it always said; a command's
// button tells screen readers its keys.
TEST(Commands, TheAboutWindowAndScreenReadersReadTheirKeysFromTheTable) {
    EXPECT_EQ(about_keys_line(), "Ctrl+S — сохранить, Ctrl+N — добавить запись.");
    EXPECT_EQ(keys_text(command(CommandId::redo)), "Ctrl+Y, Ctrl+Shift+Z");
    FrameHarness ui;
    ui.frame();
    const struct {
        const char* button;
        const char* shortcut;
    } cases[] = {{"Сохранить", "Ctrl+S"}, {"Добавить", "Ctrl+N"}, {"Очистить всё", ""}, {"Папка", ""}};
    for (const auto& c : cases) {
        const AccessNode* found = nullptr;
        for (const AccessNode& node : access_tree().nodes)
            if (node.role == Role::push_button && node.name == c.button)
                found = &node;
        ASSERT_NE(found, nullptr) << c.button;
        EXPECT_EQ(found->shortcut, c.shortcut) << c.button;
    }
}

}  // namespace

}  // namespace ui
