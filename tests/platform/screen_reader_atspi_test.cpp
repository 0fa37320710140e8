// The AT-SPI2 bridge's pure helpers: a control's shortcut as the keybinding screen readers parse
// with GTK's accelerator parser, a key as GTK tells it to them, and a field's text as they read it
// and hear it change.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <string_view>

#include "platform/screen_reader_atspi_keyboard.h"
#include "platform/screen_reader_atspi_keys.h"
#include "platform/screen_reader_atspi_text.h"

namespace {

using platform::atspi::atk_keybinding;
using platform::atspi::changed_text;
using platform::atspi::offset_in_text;
using platform::atspi::piece_at;
using platform::atspi::TextBoundary;
using platform::atspi::TextSide;
using platform::atspi::TextSpan;
using platform::atspi::TextUnit;
using platform::atspi::unit_at;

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

// What a screen reader reads at an offset: the word, sentence or line around it, by character
// offsets, whatever the script, with a client's offsets clamped into the text.
struct Expected {
    std::string_view text;
    int start, end;
};

void expect_span(const TextSpan& span, const Expected& expected, std::string_view what) {
    EXPECT_EQ(span.text, expected.text) << what;
    EXPECT_EQ(span.start, expected.start) << what;
    EXPECT_EQ(span.end, expected.end) << what;
}

TEST(AtspiTextUnits, TheUnitAtAnOffsetIsTheOneThatHoldsItOrTheOneBefore) {
    const struct {
        std::string_view text;
        int offset;
        TextUnit unit;
        Expected expected;
    } cases[] = {
        {"Hello, world", 0, TextUnit::word, {"Hello", 0, 5}},
        {"Hello, world", 5, TextUnit::word, {"Hello", 0, 5}},  // on the comma: the word before
        {"Hello, world", 6, TextUnit::word, {"Hello", 0, 5}},
        {"Hello, world", 7, TextUnit::word, {"world", 7, 12}},
        {"Hello, world", 12, TextUnit::word, {"world", 7, 12}},
        {"Hello, world", INT_MAX, TextUnit::word, {"world", 7, 12}},
        {"Hello, world", INT_MIN, TextUnit::word, {"Hello", 0, 5}},
        {"  Hello", 0, TextUnit::word, {"Hello", 2, 7}},  // none before: the one after
        {"Запись 1. Вторая!", 3, TextUnit::word, {"Запись", 0, 6}},
        {"Запись 1. Вторая!", 8, TextUnit::word, {"1", 7, 8}},
        {"Запись 1. Вторая!", 12, TextUnit::word, {"Вторая", 10, 16}},
        {"Запись «один»", 8, TextUnit::word, {"один", 8, 12}},
        {"😀 кот", 0, TextUnit::word, {"😀", 0, 1}},
        {"😀 кот", 4, TextUnit::word, {"кот", 2, 5}},
        {"Запись 1. Вторая!", 3, TextUnit::sentence, {"Запись 1.", 0, 9}},
        {"Запись 1. Вторая!", 9, TextUnit::sentence, {"Запись 1.", 0, 9}},
        {"Запись 1. Вторая!", 12, TextUnit::sentence, {"Вторая!", 10, 17}},
        {"Пи 3.14 и всё", 5, TextUnit::sentence, {"Пи 3.14 и всё", 0, 13}},  // no space after the dot
        {"Запись 1. Вторая!", INT_MIN, TextUnit::line, {"Запись 1. Вторая!", 0, 17}},
        {"😀 кот", 1, TextUnit::character, {" ", 1, 2}},
        {"😀 кот", 0, TextUnit::character, {"😀", 0, 1}},
        {"😀 кот", 5, TextUnit::character, {"", 5, 5}},
        {"😀 кот", INT_MAX, TextUnit::character, {"", 5, 5}},
        {"😀 кот", INT_MIN, TextUnit::character, {"", 0, 0}},
        {"", 0, TextUnit::word, {"", 0, 0}},
        {"", INT_MAX, TextUnit::sentence, {"", 0, 0}},
        {"", INT_MIN, TextUnit::line, {"", 0, 0}},
        {" , ", 1, TextUnit::word, {"", 1, 1}},  // no word at all
    };
    for (const auto& [text, offset, unit, expected] : cases)
        expect_span(unit_at(text, offset, unit), expected,
                    std::string(text) + " @" + std::to_string(offset) + " unit " + std::to_string(int(unit)));
}

TEST(AtspiTextUnits, PiecesBetweenBoundariesAtBeforeAndAfter) {
    const struct {
        std::string_view text;
        int offset;
        TextBoundary boundary;
        TextSide side;
        Expected expected;
    } cases[] = {
        {"Hello, world", 3, TextBoundary::word_start, TextSide::at, {"Hello, ", 0, 7}},
        {"Hello, world", 3, TextBoundary::word_start, TextSide::before, {"", 0, 0}},
        {"Hello, world", 3, TextBoundary::word_start, TextSide::after, {"world", 7, 12}},
        {"Hello, world", 12, TextBoundary::word_start, TextSide::at, {"world", 7, 12}},
        {"Hello, world", 12, TextBoundary::word_start, TextSide::before, {"Hello, ", 0, 7}},
        {"Hello, world", INT_MAX, TextBoundary::word_start, TextSide::after, {"", 12, 12}},
        {"Hello, world", 3, TextBoundary::word_end, TextSide::at, {"Hello", 0, 5}},
        {"Hello, world", 6, TextBoundary::word_end, TextSide::at, {", world", 5, 12}},
        {"Hello, world", INT_MIN, TextBoundary::word_end, TextSide::after, {", world", 5, 12}},
        {"Запись 1. Вторая!", 3, TextBoundary::sentence_start, TextSide::at, {"Запись 1. ", 0, 10}},
        {"Запись 1. Вторая!", 3, TextBoundary::sentence_start, TextSide::after, {"Вторая!", 10, 17}},
        {"Запись 1. Вторая!", 12, TextBoundary::sentence_end, TextSide::at, {" Вторая!", 9, 17}},
        {"Запись 1. Вторая!", 12, TextBoundary::sentence_end, TextSide::before, {"Запись 1.", 0, 9}},
        {"Запись 1. Вторая!", 12, TextBoundary::line_start, TextSide::at, {"Запись 1. Вторая!", 0, 17}},
        {"Запись 1. Вторая!", 12, TextBoundary::line_end, TextSide::before, {"", 0, 0}},
        {"Запись 1. Вторая!", 12, TextBoundary::line_start, TextSide::after, {"", 17, 17}},
        {"😀 кот", 2, TextBoundary::character, TextSide::at, {"к", 2, 3}},
        {"😀 кот", 1, TextBoundary::character, TextSide::before, {"😀", 0, 1}},
        {"😀 кот", 5, TextBoundary::character, TextSide::before, {"т", 4, 5}},  // the caret at the end
        {"😀 кот", INT_MIN, TextBoundary::character, TextSide::before, {"", 0, 0}},
        {"😀 кот", INT_MAX, TextBoundary::character, TextSide::after, {"", 5, 5}},
        {"😀 кот", 4, TextBoundary::character, TextSide::after, {"", 5, 5}},
        {"😀 кот", -1, TextBoundary::character, TextSide::at, {"", 0, 0}},
        {"😀 кот", INT_MAX, TextBoundary::character, TextSide::at, {"", 5, 5}},
        {"", 0, TextBoundary::word_start, TextSide::at, {"", 0, 0}},
        {"", INT_MAX, TextBoundary::sentence_end, TextSide::after, {"", 0, 0}},
        {"", INT_MIN, TextBoundary::character, TextSide::before, {"", 0, 0}},
    };
    for (const auto& [text, offset, boundary, side, expected] : cases)
        expect_span(piece_at(text, offset, boundary, side), expected,
                    std::string(text) + " @" + std::to_string(offset) + " boundary " +
                        std::to_string(int(boundary)) + " side " + std::to_string(int(side)));
}

TEST(AtspiTextUnits, CaretAndSelectionOffsetsStayInTheText) {
    EXPECT_EQ(offset_in_text("кот", INT_MIN), 0);
    EXPECT_EQ(offset_in_text("кот", -1), 0);
    EXPECT_EQ(offset_in_text("кот", 2), 2);
    EXPECT_EQ(offset_in_text("кот", 4), 3);
    EXPECT_EQ(offset_in_text("кот", INT_MAX), 3);
    EXPECT_EQ(offset_in_text("", 5), 0);
}

// A key as GTK tells it: X's modifier mask with the group, the keysym, and the text it types where
// that is a visible character, or else the keysym's name (what screen readers echo and match).
TEST(AtspiKeyEvent, KeysAreToldAsGtkTellsThem) {
    using platform::ScreenReaderKey;
    const struct {
        ScreenReaderKey key;
        std::uint32_t keysym;
        unsigned group;
        guint state;
        std::string_view string;
    } cases[] = {
        {{38, true, 0}, 0x61, 0, 0, "a"},
        {{38, true, platform::key_shift}, 0x41, 0, 0x1, "A"},
        {{38, true, 0}, 0x6c6, 1, 1u << 13, "ф"},  // Cyrillic_ef in the second group
        {{38, false, platform::key_caps_lock | platform::key_shift}, 0x6e6, 1, 0x3 | 1u << 13, "Ф"},
        {{39, true, platform::key_control}, 0x73, 0, 0x4, "s"},
        {{36, true, 0}, 0xff0d, 0, 0, "Return"},
        {{9, true, 0}, 0xff1b, 0, 0, "Escape"},
        {{65, true, 0}, 0x20, 0, 0, "space"},
        {{50, true, platform::key_alt | platform::key_num_lock | platform::key_super},
         0xffe1,
         0,
         0x8 | 0x10 | 0x40,
         "Shift_L"},
        {{300, true, 0}, 0, 0, 0, ""},  // no such key
    };
    for (const auto& [key, keysym, group, state, string] : cases) {
        const auto event = platform::atspi::key_event(key, keysym, group, 1234);
        EXPECT_EQ(event.type, key.press ? ATK_KEY_EVENT_PRESS : ATK_KEY_EVENT_RELEASE) << string;
        EXPECT_EQ(event.state, state) << string;
        EXPECT_EQ(event.keyval, keysym) << string;
        EXPECT_EQ(event.string, string) << keysym;
        EXPECT_EQ(event.keycode, key.scancode > 255 ? 255 : key.scancode) << string;
        EXPECT_EQ(event.timestamp, 1234u);
    }
}

}  // namespace
