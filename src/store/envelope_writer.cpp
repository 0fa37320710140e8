// The data file's text, written by hand: its layout is fixed to the byte (LF, two-space indent,
// minimal escapes, no final line break). The layout is written once, for any output (text_out.h):
// TextOut appends it into room that ByteCount counted from the same code, and the size a save
// checks is counted the same way. Each title is checked eight bytes at a time and copied whole when
// it needs no escape, so that a large list costs little more than copying its titles.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

#include "store/envelope_pieces.h"
#include "store/store.h"
#include "store/text_out.h"
#include "utf8.h"

namespace store {

namespace {

// --- Titles -------------------------------------------------------------------------------------

// What each byte of a title is written as, when not as itself: the letter of a two-character
// escape, or 'u' for \u00xx.
constexpr std::array<char, 256> escapes = [] {
    std::array<char, 256> letters{};
    for (int c = 0; c < 0x20; ++c) {
        letters[c] = 'u';
    }
    letters['\b'] = 'b';
    letters['\t'] = 't';
    letters['\n'] = 'n';
    letters['\f'] = 'f';
    letters['\r'] = 'r';
    letters['"'] = '"';
    letters['\\'] = '\\';
    return letters;
}();

// True when none of the eight bytes is a control character, '"' or '\'.
bool word_is_plain(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    const auto has_zero_byte = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
    const std::uint64_t below_space = (word - ones * 0x20) & ~word & highs;
    return (below_space | has_zero_byte(word ^ (ones * '"')) | has_zero_byte(word ^ (ones * '\\'))) == 0;
}

// A title as it is written: stray bytes that are no UTF-8 would make the whole file unreadable at
// the next start, so they are written as U+FFFD.
struct WrittenTitle {
    std::string repaired;   // the title with U+FFFD, when it needed them
    std::string_view text;  // what is written, before escapes
    bool escaped = false;   // some byte of it needs an escape
};

// Eight bytes at a time; the tail is padded with spaces, which need no escape.
void prepare_title(std::string_view title, WrittenTitle& out) {
    constexpr std::uint64_t spaces = 0x2020202020202020ull;
    std::uint64_t high_bits = 0;
    bool plain = true;
    std::size_t i = 0;
    for (; i + 8 <= title.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, title.data() + i, 8);
        high_bits |= word;
        plain = plain && word_is_plain(word);
    }
    if (i < title.size()) {
        std::uint64_t word = spaces;
        const std::size_t tail = title.size() - i;
        if (title.size() >= 8 && std::endian::native == std::endian::little) {
            // The last eight bytes, those already seen replaced: no copy of a length known late.
            std::memcpy(&word, title.data() + title.size() - 8, 8);
            word = word >> (8 * (8 - tail)) | spaces << (8 * tail);
        } else {
            std::memcpy(&word, title.data() + i, tail);
        }
        high_bits |= word;
        plain = plain && word_is_plain(word);
    }
    out.text = title;
    out.escaped = !plain;
    if ((high_bits & 0x8080808080808080ull) != 0 && !is_valid_utf8(title)) {
        out.repaired = replace_invalid_utf8(title);
        out.text = out.repaired;  // U+FFFD needs no escape, so `escaped` holds
    }
}

template <class Out>
void put_escaped(Out& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::size_t plain_from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const char letter = escapes[c];
        if (letter == 0)
            continue;
        out.append(text.substr(plain_from, i - plain_from));
        const char escape[] = {'\\', letter, '0', '0', hex[c >> 4], hex[c & 0xF]};
        out.append(std::string_view(escape, letter == 'u' ? 6 : 2));
        plain_from = i + 1;
    }
    out.append(text.substr(plain_from));
}

// --- The layout, for any output -----------------------------------------------------------------

template <class Out>
void put_header(Out& out, const DataEnvelope& document) {
    out.append("{\n  \"schema\": ");
    out.append_number(document.schema);
    out.append(",\n  \"next_id\": ");
    out.append_number(document.next_id);
    out.append(",\n  \"items\": [");
}

// The record's text around its members' values (record_members), made at compile time so that a
// record is written as a handful of appends of known length: the text before the first value, the
// text between each two, and the text after the last. A string's quotes belong to the text around it.
constexpr std::size_t member_count = std::size(record_members);

struct Between {
    char bytes[64] = {};
    std::size_t size = 0;

    constexpr void add(std::string_view text) {
        for (const char c : text)
            bytes[size++] = c;
    }
    constexpr std::string_view view() const { return std::string_view(bytes, size); }
};

// What follows member `i`'s value and precedes member `i + 1`'s: i = -1 opens the record, i =
// member_count - 1 closes it.
constexpr Between between(int i) {
    Between text;
    if (i >= 0 && record_members[i].text != nullptr)
        text.add("\"");
    if (i + 1 == static_cast<int>(member_count)) {
        text.add("\n    }");
        return text;
    }
    const RecordMember& next = record_members[i + 1];
    text.add(i < 0 ? "\n    {" : ",");
    text.add("\n      \"");
    text.add(next.name);
    text.add("\": ");
    if (next.text != nullptr)
        text.add("\"");
    return text;
}

// The string members of a record, each prepared for writing (prepare_title), in order.
constexpr std::size_t text_member_count = [] {
    std::size_t count = 0;
    for (const RecordMember& member : record_members)
        count += member.text != nullptr ? 1 : 0;
    return count;
}();
using WrittenTexts = std::array<WrittenTitle, text_member_count>;

// Which of the string members member `i` is.
constexpr std::size_t text_index(std::size_t i) {
    std::size_t index = 0;
    for (std::size_t k = 0; k < i; ++k)
        index += record_members[k].text != nullptr ? 1 : 0;
    return index;
}

template <std::size_t I>
void prepare_text(const Item& item, WrittenTexts& texts) {
    if constexpr (record_members[I].text != nullptr)
        prepare_title(item.*record_members[I].text, texts[text_index(I)]);
}

template <std::size_t... I>
void prepare_texts(const Item& item, WrittenTexts& texts, std::index_sequence<I...>) {
    (prepare_text<I>(item, texts), ...);
}

void prepare_texts(const Item& item, WrittenTexts& texts) {
    prepare_texts(item, texts, std::make_index_sequence<member_count>());
}

// Member I's value, then the text that follows it.
template <std::size_t I, class Out>
void put_member(Out& out, const Item& item, const WrittenTexts& texts) {
    constexpr RecordMember member = record_members[I];
    if constexpr (member.number != nullptr) {
        out.append_number(item.*member.number);
    } else if constexpr (member.text != nullptr) {
        const WrittenTitle& text = texts[text_index(I)];
        if (text.escaped)
            put_escaped(out, text.text);
        else
            out.append(text.text);
    } else {
        out.append(item.*member.flag ? std::string_view("true") : std::string_view("false"));
    }
    static constexpr Between after = between(static_cast<int>(I));
    out.append(after.view());
}

// A record, with the comma before it unless it is the first.
template <class Out, std::size_t... I>
void put_record(Out& out, const Item& item, const WrittenTexts& texts, bool first,
                std::index_sequence<I...>) {
    static constexpr Between opening = between(-1);
    if (!first)
        out.append(",");
    out.append(opening.view());
    (put_member<I>(out, item, texts), ...);
}

template <class Out>
void put_record(Out& out, const Item& item, const WrittenTexts& texts, bool first) {
    put_record(out, item, texts, first, std::make_index_sequence<member_count>());
}

template <class Out>
void put_footer(Out& out, const DataEnvelope& document) {
    out.append(document.items.empty() ? "]" : "\n  ]");
    out.append(document.dark ? ",\n  \"dark\": true\n}" : ",\n  \"dark\": false\n}");
}

// What `put` appends, in room reserved for exactly what it appends.
template <class Put>
bool put_reserved(TextOut& out, const Put& put) {
    ByteCount count;
    put(count);
    if (!out.reserve(count.bytes))
        return false;
    put(out);
    return true;
}

template <class Put>
bool put_reserved(ByteCount& count, const Put& put) {
    put(count);
    return true;
}

// The text, record by record. Each title is read once, checked and copied while in cache.
template <class Out>
bool form_text(const DataEnvelope& document, Out& out) {
    if (!put_reserved(out, [&](auto& o) { put_header(o, document); }))
        return false;
    WrittenTexts texts;
    for (std::size_t i = 0; i < document.items.size(); ++i) {
        const Item& item = document.items[i];
        prepare_texts(item, texts);
        if (!put_reserved(out, [&](auto& o) { put_record(o, item, texts, i == 0); }))
            return false;
    }
    return put_reserved(out, [&](auto& o) { put_footer(o, document); });
}

// Everything but the strings' own bytes, escapes and repairs.
std::uint64_t size_without_titles(const DataEnvelope& document) {
    ByteCount count;
    put_header(count, document);
    const WrittenTexts no_texts;
    for (std::size_t i = 0; i < document.items.size(); ++i)
        put_record(count, document.items[i], no_texts, i == 0);
    put_footer(count, document);
    return count.bytes;
}

template <std::size_t I>
std::size_t text_bytes_of(const Item& item) {
    if constexpr (record_members[I].text != nullptr)
        return (item.*record_members[I].text).size();
    else
        return 0;
}

template <std::size_t... I>
std::uint64_t text_bytes(const Item& item, std::index_sequence<I...>) {
    return (std::uint64_t{0} + ... + text_bytes_of<I>(item));
}

std::uint64_t title_bytes(const DataEnvelope& document) {
    std::uint64_t bytes = 0;
    for (const Item& item : document.items)
        bytes += text_bytes(item, std::make_index_sequence<member_count>());
    return bytes;
}

}  // namespace

std::string serialize_envelope(const DataEnvelope& document) {
    // Sized for the text without escapes: most lists never grow it.
    TextOut out(static_cast<std::size_t>(size_without_titles(document) + title_bytes(document)));
    form_text(document, out);
    return out.take();
}

bool write_envelope_in_pieces(const DataEnvelope& document,
                              const std::function<bool(std::string_view)>& write) {
    TextOut out(write);
    return form_text(document, out) && out.flush();
}

std::uint64_t envelope_text_size(const DataEnvelope& document) {
    ByteCount count;
    form_text(document, count);
    return count.bytes;
}

bool envelope_text_fits(const DataEnvelope& document, std::uint64_t limit) {
    // A byte of a title is written as one to six bytes (an escape, or U+FFFD for a stray byte):
    // the titles' lengths alone settle it for nearly every list, and only a list near the limit is
    // scanned.
    const std::uint64_t frame = size_without_titles(document);
    const std::uint64_t titles = title_bytes(document);
    if (frame + titles > limit)
        return false;
    if (frame + 6 * titles <= limit)
        return true;
    return envelope_text_size(document) <= limit;
}

}  // namespace store
