// The AT-SPI2 bridge's pure helpers: a control's shortcut as the keybinding screen readers parse
// with GTK's accelerator parser, and the characters the text signals tell of a changed text.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/screen_reader_atspi_keys.h"
#include "platform/screen_reader_atspi_text.h"

namespace {

using platform::atspi::atk_keybinding;
using platform::atspi::changed_text;

TEST(AtspiKeybinding, ShortcutsBecomeGtkAcceleratorsInTheShortcutPart) {
    const struct {
        std::string_view shortcut;
        std::string_view keybinding;
    } cases[] = {
        {"Ctrl+S", ";;<Control>s"},
        {"Ctrl+Shift+Z", ";;<Control><Shift>z"},
        {"ctrl+shift+s", ";;<Control><Shift>s"},
        {"Alt+F4", ";;<Alt>F4"},
        {"Super+F12", ";;<Super>F12"},
        {"Shift+Tab", ";;<Shift>Tab"},
        {"Ctrl+Enter", ";;<Control>Return"},
        {"Esc", ";;Escape"},
        {"Ctrl+Backspace", ";;<Control>BackSpace"},
        {"Ctrl+PageDown", ";;<Control>Page_Down"},
        {"Ctrl+1", ";;<Control>1"},
        {"Ctrl+Space", ";;<Control>space"},
        {"Ctrl++", ";;<Control>plus"},
        {"F", ";;f"},  // the letter, not a function key
    };
    for (const auto& [shortcut, keybinding] : cases)
        EXPECT_EQ(atk_keybinding(shortcut), keybinding) << shortcut;
}

// Nothing rather than keys that would do something else, or a text GTK's parser cannot read.
TEST(AtspiKeybinding, NoneForNoShortcutOrOneItDoesNotKnow) {
    for (const std::string_view shortcut : {"", "Ctrl+", "+S", "Hyper+S", "Ctrl+F13", "Ctrl+F0", "Ctrl+Fx",
                                            "Ctrl+Щ", "Ctrl+ S", "Ctrl+SS", "Ctrl+-1"})
        EXPECT_EQ(atk_keybinding(shortcut), "") << shortcut;
}

// From `before` to `after`: where the change starts (in characters), what went and what came.
TEST(AtspiChangedText, OnlyTheCharactersThatDifferCutAtWholeCharacters) {
    const struct {
        std::string_view before, after;
        int at;
        std::string_view removed, inserted;
    } cases[] = {
        {"", "Первая", 0, "", "Первая"},
        {"Первая", "", 0, "Первая", ""},
        {"кот", "кот", 3, "", ""},
        {"Запись", "Записи", 5, "ь", "и"},
        {"abc", "abXc", 2, "", "X"},
        {"aaa", "aa", 2, "a", ""},  // the common start is taken first
        // "о" and "и" share their first byte, "а" and "ư" their last: the cut stays outside them.
        {"кот", "кит", 1, "о", "и"},
        {"xа", "xư", 1, "а", "ư"},
        {"a𝄞b", "a😀b", 1, "𝄞", "😀"},
        {"𝄞", "𝄞𝄞", 1, "", "𝄞"},
    };
    for (const auto& [before, after, at, removed, inserted] : cases) {
        const auto changed = changed_text(before, after);
        EXPECT_EQ(changed.at, at) << before << " -> " << after;
        EXPECT_EQ(changed.removed, removed) << before << " -> " << after;
        EXPECT_EQ(changed.inserted, inserted) << before << " -> " << after;
    }
}

}  // namespace
