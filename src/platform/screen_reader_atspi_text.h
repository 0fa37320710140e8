#pragma once
// A field's text as an AT-SPI2 client reads and edits it through ATK: offsets in characters, an
// inserted text's length in bytes, each as the client pleases (negative, past the end, reversed,
// INT_MAX). Every answer and every new text is worked out here, clamped into the text, so that
// the bridge's ATK callbacks do no arithmetic on a client's numbers. The texts are walked byte by
// byte within their size: a text that is not valid UTF-8 gives wrong answers, never a read past
// its end. Also what the text signals tell of a text that changed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::atspi {

// Characters in the text (its bytes that begin one), at most INT_MAX.
int char_count(std::string_view text);

// The characters from `start` to `end`, both clamped into the text; an `end` below 0 is the end.
// Empty when `start` lies beyond `end`.
std::string_view text_between(std::string_view text, int start, int end);

// The character at `offset`; 0 outside the text or where its bytes are no character.
char32_t char_at(std::string_view text, int offset);

// One character and where it lies, or nothing at the offset clamped into the text.
struct TextSpan {
    std::string_view text;
    int start = 0;
    int end = 0;
};
TextSpan char_span_at(std::string_view text, int offset);

// The unit a client reads at an offset (GetStringAtOffset's granularity). A field holds one line,
// which is also its one paragraph.
enum class TextUnit : unsigned char { character, word, sentence, line };

// The unit at `offset`, clamped into the text: a word or sentence that holds it, or else the one
// before it (the one after where none is before); the whole text for a line. Empty where the text
// has no such unit, and for a character outside the text.
TextSpan unit_at(std::string_view text, int offset, TextUnit unit);

// The older question (GetTextAtOffset and its before and after): the text cut at each place where
// a boundary of the kind lies, the start and the end of the text among them, and the piece at,
// before or after the one that holds `offset` (clamped into the text; the text's end is held by its
// last piece). Empty, at the start or the end, where there is no piece there.
enum class TextBoundary : unsigned char {
    character,
    word_start,
    word_end,
    sentence_start,
    sentence_end,
    line_start,
    line_end
};
enum class TextSide : unsigned char { before, at, after };
TextSpan piece_at(std::string_view text, int offset, TextBoundary boundary, TextSide side);

// A field's caret or selection end as a client may be told it: within the text.
int offset_in_text(std::string_view text, std::int32_t offset);

// What a client's InsertText puts in: `inserted` up to its NUL, or `length` bytes of it when
// `length` is not negative, cut back to the last whole character.
std::string_view inserted_piece(const char* inserted, int length);

// The text with `piece` inserted at `position` (clamped into the text), and where the caret stands
// after it; nothing where the result is no text a client may give a field (client_text_acceptable).
struct EditedText {
    std::string text;
    int caret = 0;
};
std::optional<EditedText> text_after_insert(std::string_view now, std::string_view piece, int position);

// The text without the characters from `start` to `end`: both clamped into the text, an `end`
// below 0 the end, and the two swapped where `start` lies beyond `end`, as GTK's entry does.
std::string text_after_delete(std::string_view now, int start, int end);

// What the text signals tell of a change from `before` to `after`: the characters that differ
// alone, from the character `at`, so that a typed letter is heard as that letter. Cut at whole
// characters; both empty where nothing changed.
struct ChangedText {
    int at = 0;
    std::string_view removed;   // from `before`
    std::string_view inserted;  // from `after`
};
ChangedText changed_text(std::string_view before, std::string_view after);

}  // namespace platform::atspi
