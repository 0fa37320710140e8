// Words, sentences and lines of a field's text as a screen reader reads them at an offset
// (screen_reader_atspi_text.h). A field holds one short line: each question splits the text anew.
// Offsets are clamped into the text before any arithmetic, so that a client's INT_MIN or INT_MAX
// overflows nothing.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/screen_reader_atspi_text.h"
#include "utf8.h"

namespace platform::atspi {

namespace {

bool continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// One code point for each character char_count counts; U+FFFD where its bytes are none.
std::vector<char32_t> characters_of(std::string_view text) {
    const auto count = static_cast<std::size_t>(char_count(text));  // at most INT_MAX
    std::vector<char32_t> characters;
    characters.reserve(count);
    for (std::size_t i = 0; i < text.size() && characters.size() < count; ++i) {
        if (continuation(text[i]))
            continue;
        const Utf8Sequence sequence = decode_utf8(text, i);
        characters.push_back(sequence.length == 0 ? U'\uFFFD' : sequence.code_point);
    }
    return characters;
}

bool is_space(char32_t c) {
    return c == U' ' || (c >= U'\t' && c <= U'\r') || c == 0xA0 || (c >= 0x2000 && c <= 0x200B) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// A word is a run of letters, digits and anything else that is neither a space nor punctuation
// (an emoji reads as a word of its own).
bool in_word(char32_t c) {
    if (c < 0x80)
        return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    if (is_space(c))
        return false;
    constexpr char32_t latin_punctuation[] = {0xA1, 0xA7, 0xAB, 0xB6, 0xB7, 0xBB, 0xBF};
    if (std::ranges::find(latin_punctuation, c) != std::end(latin_punctuation))
        return false;
    return !(c >= 0x2010 && c <= 0x205E) && !(c >= 0x2E00 && c <= 0x2E7F) && !(c >= 0x3001 && c <= 0x3003);
}

bool ends_sentence(char32_t c) {
    return c == U'.' || c == U'!' || c == U'?' || c == 0x2026 || c == 0x203C || c == 0x2047 || c == 0x2048 ||
           c == 0x2049;
}

bool closes_quote(char32_t c) {
    return c == U'"' || c == U'\'' || c == U')' || c == U']' || c == 0xBB || c == 0x201D || c == 0x2019;
}

using Places = std::vector<int>;

// Where sentences end: after a run of their closing marks (and the quotes that close with them)
// followed by a space or the text's end, so that "3.14" stays one sentence. `starts` gets where
// the next one begins, past the spaces.
void sentence_places(const std::vector<char32_t>& text, Places& ends, Places& starts) {
    const int count = static_cast<int>(text.size());
    for (int i = 0; i < count;) {
        if (!ends_sentence(text[static_cast<std::size_t>(i)])) {
            ++i;
            continue;
        }
        int end = i;
        while (end < count && ends_sentence(text[static_cast<std::size_t>(end)]))
            ++end;
        while (end < count && closes_quote(text[static_cast<std::size_t>(end)]))
            ++end;
        if (end < count && !is_space(text[static_cast<std::size_t>(end)])) {
            i = end;
            continue;
        }
        ends.push_back(end);
        int start = end;
        while (start < count && is_space(text[static_cast<std::size_t>(start)]))
            ++start;
        if (start < count)
            starts.push_back(start);
        i = start;
    }
}

// The places where a boundary of the kind lies, in order, the text's start and end among them.
Places boundaries(const std::vector<char32_t>& text, TextBoundary boundary) {
    const int count = static_cast<int>(text.size());
    Places places{0};
    const auto word = [&](int i) {
        return i >= 0 && i < count && in_word(text[static_cast<std::size_t>(i)]);
    };
    if (boundary == TextBoundary::word_start || boundary == TextBoundary::word_end) {
        for (int i = 1; i < count; ++i)
            if (boundary == TextBoundary::word_start ? word(i) && !word(i - 1) : word(i - 1) && !word(i))
                places.push_back(i);
    } else if (boundary == TextBoundary::sentence_start || boundary == TextBoundary::sentence_end) {
        Places ends, starts;
        sentence_places(text, ends, starts);
        const Places& chosen = boundary == TextBoundary::sentence_start ? starts : ends;
        places.insert(places.end(), chosen.begin(), chosen.end());
    }
    if (places.back() != count)
        places.push_back(count);
    places.erase(std::unique(places.begin(), places.end()), places.end());
    return places;
}

// The piece between two neighbouring boundaries that holds `at` (within 0 and the text's count,
// the end held by the last piece).
TextSpan piece_holding(std::string_view text, const Places& places, int at) {
    if (places.size() < 2)
        return {{}, 0, 0};
    const auto after = std::ranges::upper_bound(places, at);
    const auto start = after == places.end() ? places.end() - 2 : after - 1;
    return {text_between(text, *start, *(start + 1)), *start, *(start + 1)};
}

TextSpan empty_at(int at) {
    return {{}, at, at};
}

}  // namespace

int offset_in_text(std::string_view text, std::int32_t offset) {
    return std::clamp(static_cast<int>(offset), 0, char_count(text));
}

TextSpan unit_at(std::string_view text, int offset, TextUnit unit) {
    const int count = char_count(text);
    const int at = std::clamp(offset, 0, count);
    if (unit == TextUnit::character)
        return char_span_at(text, offset);
    if (unit == TextUnit::line)
        return {text, 0, count};
    const std::vector<char32_t> characters = characters_of(text);
    const Places starts = boundaries(
        characters, unit == TextUnit::word ? TextBoundary::word_start : TextBoundary::sentence_start);
    const Places ends =
        boundaries(characters, unit == TextUnit::word ? TextBoundary::word_end : TextBoundary::sentence_end);
    // Where a word begins: the text's start counts only where a word stands there.
    const auto begins = [&](int place) {
        return unit == TextUnit::sentence ||
               (place < count && in_word(characters[static_cast<std::size_t>(place)]));
    };
    int start = -1;
    for (const int place : starts)
        if (place <= at && place < count && begins(place))
            start = place;
    if (start < 0) {
        const auto next =
            std::ranges::find_if(starts, [&](int place) { return place > at && begins(place); });
        if (next == starts.end() || *next >= count)
            return empty_at(at);
        start = *next;
    }
    const auto end = std::ranges::upper_bound(ends, start);
    const int stop = end == ends.end() ? count : *end;
    return {text_between(text, start, stop), start, stop};
}

TextSpan piece_at(std::string_view text, int offset, TextBoundary boundary, TextSide side) {
    const int count = char_count(text);
    const int at = std::clamp(offset, 0, count);
    if (boundary == TextBoundary::character) {
        if (side == TextSide::at)
            return char_span_at(text, offset);  // none outside the text
        if (side == TextSide::before)
            return at > 0 ? char_span_at(text, at - 1) : empty_at(0);
        return at < count ? char_span_at(text, at + 1) : empty_at(count);
    }
    const Places places = boundaries(characters_of(text), boundary);
    const TextSpan piece = piece_holding(text, places, at);
    if (side == TextSide::at)
        return piece;
    if (side == TextSide::before)
        return piece.start > 0 ? piece_holding(text, places, piece.start - 1) : empty_at(0);
    return piece.end < count ? piece_holding(text, places, piece.end) : empty_at(count);
}

}  // namespace platform::atspi
