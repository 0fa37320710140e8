// The data file's text, written by hand: its layout is fixed to the byte (LF, two-space indent,
// minimal escapes, no final line break). Each title is checked eight bytes at a time and copied
// whole when it needs no escape, so that a large list costs little more than copying its titles.

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <functional>

#include "store/envelope_pieces.h"
#include "store/store.h"
#include "utf8.h"

namespace {

// What each byte of a title becomes: 0 for itself, else the length of its escape.
constexpr std::array<unsigned char, 256> make_escape_lengths() {
    std::array<unsigned char, 256> lengths{};
    for (int c = 0; c < 0x20; ++c) {
        lengths[c] = 6;  // \u00xx
    }
    for (const int c : {'\b', '\t', '\n', '\f', '\r', '"', '\\'}) {
        lengths[c] = 2;
    }
    return lengths;
}
constexpr std::array<unsigned char, 256> escape_lengths = make_escape_lengths();

// True when none of the eight bytes is a control character, '"' or '\'.
bool word_is_plain(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    const auto has_zero_byte = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
    const std::uint64_t below_space = (word - ones * 0x20) & ~word & highs;
    return (below_space | has_zero_byte(word ^ (ones * '"')) | has_zero_byte(word ^ (ones * '\\'))) == 0;
}

std::size_t extra_in_bytes(std::string_view bytes) {
    std::size_t extra = 0;
    for (const char c : bytes) {
        const unsigned char length = escape_lengths[static_cast<unsigned char>(c)];
        extra += length == 0 ? 0 : length - 1;
    }
    return extra;
}

struct TitleScan {
    std::size_t growth = 0;  // bytes added by escapes
    bool non_ascii = false;
};

// Eight bytes at a time; the tail is padded with spaces, which need no escape.
TitleScan scan_title(std::string_view title) {
    TitleScan scan;
    std::uint64_t high_bits = 0;
    std::size_t i = 0;
    for (; i + 8 <= title.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, title.data() + i, 8);
        high_bits |= word;
        if (!word_is_plain(word)) {
            scan.growth += extra_in_bytes(title.substr(i, 8));
        }
    }
    if (i < title.size()) {
        std::uint64_t word = 0x2020202020202020ull;
        std::memcpy(&word, title.data() + i, title.size() - i);
        high_bits |= word;
        if (!word_is_plain(word)) {
            scan.growth += extra_in_bytes(title.substr(i));
        }
    }
    scan.non_ascii = (high_bits & 0x8080808080808080ull) != 0;
    return scan;
}

// A title as it is written: stray bytes that are no UTF-8 would make the whole file unreadable at
// the next start, so they are written as U+FFFD (each such byte becomes three).
struct WrittenTitle {
    std::string repaired;   // the title with U+FFFD, when it needed them
    std::string_view text;  // what is written, before escapes
    TitleScan scan;
};

void prepare_title(std::string_view title, WrittenTitle& out) {
    out.text = title;
    out.scan = scan_title(title);
    if (out.scan.non_ascii && !simdjson::validate_utf8(title.data(), title.size())) {
        out.repaired = replace_invalid_utf8(title);
        out.text = out.repaired;
        out.scan = scan_title(out.text);
    }
}

char* put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

char* put_escaped(char* out, std::string_view title) {
    static constexpr char hex[] = "0123456789abcdef";
    for (const char ch : title) {
        const auto c = static_cast<unsigned char>(ch);
        switch (escape_lengths[c]) {
            case 0:
                *out++ = ch;
                break;
            case 2: {
                *out++ = '\\';
                *out++ = c == '\b'   ? 'b'
                         : c == '\t' ? 't'
                         : c == '\n' ? 'n'
                         : c == '\f' ? 'f'
                         : c == '\r' ? 'r'
                                     : ch;
                break;
            }
            default:
                out = put(out, "\\u00");
                *out++ = hex[c >> 4];
                *out++ = hex[c & 0xF];
        }
    }
    return out;
}

constexpr std::size_t max_digits = 20;  // 18446744073709551615

char* put_number(char* out, std::uint64_t value) {
    return std::to_chars(out, out + max_digits, value).ptr;
}

std::size_t digit_count(std::uint64_t value) {
    std::size_t count = 1;
    while (value >= 10) {
        value /= 10;
        ++count;
    }
    return count;
}

constexpr std::string_view header_schema = "{\n  \"schema\": ";
constexpr std::string_view header_next_id = ",\n  \"next_id\": ";
constexpr std::string_view header_items = ",\n  \"items\": [";
constexpr std::string_view record_open = "\n    {\n      \"id\": ";
constexpr std::string_view record_title = ",\n      \"title\": \"";
constexpr std::string_view record_close = "\"\n    }";
constexpr std::string_view items_close_empty = "]";
constexpr std::string_view items_close = "\n  ]";
constexpr std::string_view footer_dark = ",\n  \"dark\": true\n}";
constexpr std::string_view footer_light = ",\n  \"dark\": false\n}";
// A record's bytes besides its id's digits and its title, with the comma before it.
constexpr std::size_t record_frame = 1 + record_open.size() + record_title.size() + record_close.size();
constexpr std::size_t per_record = record_frame + max_digits;
constexpr std::size_t header_and_footer = 128 + 2 * max_digits;
static_assert(record_frame + 1 == shortest_written_record);

// The text, record by record, into `out`: out.room(n) gives space for n bytes (nullptr to stop),
// out.commit(end) keeps what was put there. Each title is read once, checked and copied while in
// cache.
template <class Out>
bool form_text(const App& app, Out& out) {
    char* p = out.room(header_and_footer);
    if (p == nullptr) {
        return false;
    }
    p = put(p, header_schema);
    p = put_number(p, app.schema);
    p = put(p, header_next_id);
    p = put_number(p, app.next_id);
    p = put(p, header_items);
    out.commit(p);
    WrittenTitle written;
    for (std::size_t i = 0; i < app.items.size(); ++i) {
        const Item& item = app.items[i];
        prepare_title(item.title, written);
        const std::string_view title = written.text;
        const TitleScan& scan = written.scan;
        p = out.room(per_record + title.size() + scan.growth);
        if (p == nullptr) {
            return false;
        }
        if (i > 0) {
            *p++ = ',';
        }
        p = put(p, record_open);
        p = put_number(p, item.id);
        p = put(p, record_title);
        p = scan.growth == 0 ? put(p, title) : put_escaped(p, title);
        p = put(p, record_close);
        out.commit(p);
    }
    p = out.room(header_and_footer);
    if (p == nullptr) {
        return false;
    }
    p = put(p, app.items.empty() ? items_close_empty : items_close);
    p = put(p, app.dark ? footer_dark : footer_light);
    out.commit(p);
    return true;
}

// One string, sized beforehand for the text without escapes: most lists never grow it.
class StringOut {
  public:
    explicit StringOut(std::size_t expected) : text_(expected, '\0') {}

    char* room(std::size_t bytes) {
        if (text_.size() - used_ < bytes) {
            text_.resize(std::max(used_ + bytes, text_.size() + text_.size() / 2));
        }
        return text_.data() + used_;
    }
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - text_.data()); }
    std::string take() {
        text_.resize(used_);
        return std::move(text_);
    }

  private:
    std::string text_;
    std::size_t used_ = 0;
};

// Pieces of about a quarter megabyte, each handed on as soon as it is full: the text of a long
// list never lies in memory whole, and each piece is still in cache when it is written.
class PieceOut {
  public:
    explicit PieceOut(const std::function<bool(std::string_view)>& write) : write_(write) {}

    char* room(std::size_t bytes) {
        if (buffer_.size() - used_ < bytes) {
            if (!flush()) {
                return nullptr;
            }
            if (buffer_.size() < bytes) {
                buffer_.resize(bytes);
            }
        }
        return buffer_.data() + used_;
    }
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }
    bool flush() {
        if (used_ > 0 && !write_(std::string_view(buffer_.data(), used_))) {
            return false;
        }
        used_ = 0;
        return true;
    }

  private:
    const std::function<bool(std::string_view)>& write_;
    std::string buffer_ = std::string(std::size_t{256} << 10, '\0');
    std::size_t used_ = 0;
};

}  // namespace

std::string serialize_envelope(const App& app) {
    std::size_t expected = header_and_footer * 2;
    for (const Item& item : app.items) {
        expected += per_record + item.title.size();
    }
    StringOut out(expected);
    form_text(app, out);
    return out.take();
}

bool write_envelope_in_pieces(const App& app, const std::function<bool(std::string_view)>& write) {
    PieceOut out(write);
    return form_text(app, out) && out.flush();
}

namespace {

// Everything but the titles: their own bytes, escapes and repairs come on top.
std::uint64_t size_without_titles(const App& app) {
    std::uint64_t size = header_schema.size() + digit_count(app.schema) + header_next_id.size() +
                         digit_count(app.next_id) + header_items.size() +
                         // Each record's frame counts a comma; the first record has none.
                         (app.items.empty() ? items_close_empty.size() : items_close.size() - 1) +
                         (app.dark ? footer_dark.size() : footer_light.size());
    for (const Item& item : app.items) {
        size += record_frame + digit_count(item.id);
    }
    return size;
}

}  // namespace

std::uint64_t envelope_text_size(const App& app) {
    std::uint64_t size = size_without_titles(app);
    WrittenTitle written;
    for (const Item& item : app.items) {
        prepare_title(item.title, written);
        size += written.text.size() + written.scan.growth;
    }
    return size;
}

bool envelope_text_fits(const App& app, std::uint64_t limit) {
    // A byte of a title is written as one to six bytes (an escape, or U+FFFD for a stray byte):
    // the titles' lengths alone settle it for nearly every list, and only a list near the limit is
    // scanned.
    const std::uint64_t frame = size_without_titles(app);
    std::uint64_t title_bytes = 0;
    for (const Item& item : app.items) {
        title_bytes += item.title.size();
    }
    if (frame + title_bytes > limit) {
        return false;
    }
    if (frame + 6 * title_bytes <= limit) {
        return true;
    }
    return envelope_text_size(app) <= limit;
}
