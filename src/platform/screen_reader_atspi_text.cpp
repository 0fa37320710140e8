// The arithmetic on a client's offsets and lengths and on a text that changed, for the bridge's ATK
// callbacks and signals: no GLib, no ATK, so that it is tried on its own.
#include "platform/screen_reader_atspi_text.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <utility>

#include "access_model.h"
#include "utf8.h"

namespace platform::atspi {

namespace {

bool continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The byte where the character at `offset` begins; the text's size for an offset at or past the end.
std::size_t byte_at(std::string_view text, int offset) {
    if (offset <= 0)
        return 0;
    int passed = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (continuation(text[i]))
            continue;
        if (passed == offset)
            return i;
        ++passed;
    }
    return text.size();
}

}  // namespace

int char_count(std::string_view text) {
    int count = 0;
    for (const char byte : text)
        if (!continuation(byte) && count < INT_MAX)
            ++count;
    return count;
}

std::string_view text_between(std::string_view text, int start, int end) {
    const std::size_t to = end < 0 ? text.size() : byte_at(text, end);
    const std::size_t from = byte_at(text, start);
    return from < to ? text.substr(from, to - from) : std::string_view{};
}

char32_t char_at(std::string_view text, int offset) {
    if (offset < 0)
        return 0;
    const std::size_t at = byte_at(text, offset);
    if (at >= text.size())
        return 0;
    const Utf8Sequence sequence = decode_utf8(text, at);
    return sequence.length == 0 ? 0 : sequence.code_point;
}

TextSpan char_span_at(std::string_view text, int offset) {
    const int count = char_count(text);
    const int at = std::clamp(offset, 0, count);
    if (offset < 0 || offset >= count)
        return {{}, at, at};
    // `at` is below `count`, itself at most INT_MAX: one more is no overflow.
    return {text_between(text, at, at + 1), at, at + 1};
}

std::string_view inserted_piece(const char* inserted, int length) {
    if (inserted == nullptr)
        return {};
    std::string_view piece =
        length < 0 ? std::string_view(inserted)
                   : std::string_view(inserted, strnlen(inserted, static_cast<std::size_t>(length)));
    // A cut inside a character: back to where that character begins, unless it is whole.
    std::size_t lead = piece.size();
    while (lead > 0 && piece.size() - lead < 4 && continuation(piece[lead - 1]))
        --lead;
    if (lead > 0) {
        --lead;
        const auto byte = static_cast<unsigned char>(piece[lead]);
        const std::size_t needed = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        if (lead + needed > piece.size())
            piece = piece.substr(0, lead);
    }
    return piece;
}

std::optional<EditedText> text_after_insert(std::string_view now, std::string_view piece, int position) {
    // Judged by size before anything is built: a client may send a text of any size.
    if (piece.size() > max_client_text_bytes || now.size() > max_client_text_bytes - piece.size())
        return std::nullopt;
    const int count = char_count(now);
    const int at = std::clamp(position, 0, count);
    const std::size_t split = byte_at(now, at);
    EditedText edited;
    edited.text.reserve(now.size() + piece.size());
    edited.text.append(now.substr(0, split)).append(piece).append(now.substr(split));
    if (!client_text_acceptable(edited.text))
        return std::nullopt;
    const int added = char_count(piece);
    edited.caret = added > INT_MAX - at ? INT_MAX : at + added;
    return edited;
}

std::string text_after_delete(std::string_view now, int start, int end) {
    const int count = char_count(now);
    start = std::clamp(start, 0, count);
    end = end < 0 ? count : std::min(end, count);
    if (start > end)
        std::swap(start, end);
    const std::size_t from = byte_at(now, start);
    const std::size_t to = byte_at(now, end);
    std::string edited;
    edited.reserve(now.size() - (to - from));
    edited.append(now.substr(0, from)).append(now.substr(to));
    return edited;
}

ChangedText changed_text(std::string_view before, std::string_view after) {
    const auto inside_character = [](std::string_view text, std::size_t at) {
        return at < text.size() && continuation(text[at]);
    };
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    while (prefix > 0 && (inside_character(before, prefix) || inside_character(after, prefix)))
        --prefix;  // back to a character's first byte
    // The common end, within what is left after the common start: its first byte is the same in
    // both texts, so one of them tells whether it lies inside a character.
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    while (suffix > 0 && inside_character(before, before.size() - suffix))
        --suffix;
    return {char_count(before.substr(0, prefix)), before.substr(prefix, before.size() - prefix - suffix),
            after.substr(prefix, after.size() - prefix - suffix)};
}

}  // namespace platform::atspi
