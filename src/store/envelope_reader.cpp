// The data file's strict reader: RFC 8259 JSON, valid UTF-8 throughout, nothing but JSON white
// space around the document, arrays and objects nested no deeper than simdjson (the reader this
// one replaced) allowed, and then the document's own rules. It reads the text once from front to back, a
// piece at a time, and keeps nothing of it but the records it makes: no copy of the whole text and no tree of
// it is ever held, so a long list costs its records and little more.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "store/envelope_pieces.h"
#include "store/store.h"
#include "utf8.h"

namespace {

constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t max_u32 = std::numeric_limits<std::uint32_t>::max();

// How deep arrays and objects that hold something may nest, the document itself being the first
// level; an empty one adds no level.
constexpr std::size_t deepest_level = 1023;

// What is asked of the file at a time: as much as a long file, less for a text known to be short.
constexpr std::size_t piece_size = 256 * 1024;
constexpr std::size_t smallest_piece_size = 4096;

// Bytes that stand for themselves in a string: printable ASCII but the quotation mark and the
// reverse solidus.
constexpr std::array<bool, 256> plain_string_bytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) {
        plain[c] = c != '"' && c != '\\';
    }
    return plain;
}();

// The first byte from `p` on, before `end`, that does not stand for itself in a string: a
// quotation mark, a reverse solidus, a control character or a non-ASCII byte; `end` if none.
// Eight bytes are looked at together where there are eight.
const char* first_special_byte(const char* p, const char* end) {
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    const auto zero_bytes = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        // The lowest byte marked is exactly the first such byte; marks above it may be false.
        const std::uint64_t marked = zero_bytes(word ^ (ones * '"')) | zero_bytes(word ^ (ones * '\\')) |
                                     ((word - ones * 0x20) & ~word & highs) | (word & highs);
        if (marked != 0) {
            if constexpr (std::endian::native == std::endian::little) {
                return p + std::countr_zero(marked) / 8;
            } else {
                return p + std::countl_zero(marked) / 8;
            }
        }
        p += 8;
    }
    while (p != end && plain_string_bytes[static_cast<unsigned char>(*p)]) {
        ++p;
    }
    return p;
}

// A two-byte UTF-8 sequence at `p` (Cyrillic, among others), wholly before `end`.
bool two_byte_sequence(const char* p, const char* end) {
    const auto lead = static_cast<unsigned char>(*p);
    return lead >= 0xC2 && lead <= 0xDF && end - p >= 2 && (static_cast<unsigned char>(p[1]) & 0xC0) == 0x80;
}

constexpr std::array<bool, 256> white_space_bytes = [] {
    std::array<bool, 256> white{};
    white[' '] = white['\t'] = white['\n'] = white['\r'] = true;
    return white;
}();

// The names the reader looks for, in the document and in a record.
enum class Name { other, schema, next_id, items, dark, id, title };

Name name_of(std::string_view text) {
    static constexpr std::pair<std::string_view, Name> names[] = {
        {"id", Name::id},           {"title", Name::title}, {"schema", Name::schema},
        {"next_id", Name::next_id}, {"items", Name::items}, {"dark", Name::dark}};
    for (const auto& [known, name] : names) {
        if (text == known) {
            return name;
        }
    }
    return Name::other;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The four hexadecimal digits at `digits`, or -1.
long hex_quad(const char* digits) {
    long value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hex_digit(digits[i]);
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

// A number as the document's rules look at it.
struct Number {
    bool plain = true;  // digits only: no sign, fraction or exponent
    bool fits = true;   // and no more than 2^64 - 1
    std::uint64_t value = 0;
};

// One of the document's members, by its place in the object form or the array form.
enum class Member { schema, next_id, items, dark };

class Reader {
  public:
    // The whole text at once: read where it lies.
    explicit Reader(std::string_view text)
        : origin_(text.data()),
          next_(text.data()),
          end_(text.data() + text.size()),
          ended_(true),
          expected_size_(text.size()) {}

    // The text in pieces, through a buffer of its own; `expected_size`: the text's size when
    // known (the file's size when it was opened), 0 otherwise.
    Reader(const ReadPiece& read, std::size_t expected_size)
        : read_(&read),
          buffer_size_(expected_size > 0 ? std::clamp(expected_size + 64, smallest_piece_size, piece_size)
                                         : piece_size),
          buffer_(std::make_unique_for_overwrite<char[]>(buffer_size_)),
          origin_(buffer_.get()),
          next_(buffer_.get()),
          end_(buffer_.get()),
          expected_size_(expected_size) {}

    Result<DataEnvelope> document() {
        DataEnvelope envelope;
        skip_white_space();
        const int first = peek();
        if (first < 0) {
            blank_ = true;
            return Failure{"the text holds no document"};
        }
        bool read = false;
        if (first == '{') {
            read = object_form(envelope);
        } else if (first == '[') {
            read = array_form(envelope);
        } else {
            read = refuse(first == 0xEF ? "the text begins with a byte-order mark"
                                        : "the document is neither an object nor an array");
        }
        if (read) {
            skip_white_space();
            if (peek() >= 0) {
                read = refuse("something follows the document");
            }
        }
        if (!read) {
            return Failure{error_};
        }
        return envelope;
    }

    bool blank() const { return blank_; }
    bool too_many_records() const { return too_many_records_; }
    const std::optional<std::string>& unreadable() const { return unreadable_; }

    // Reads the rest of the text without looking at it, only to learn whether it can be read.
    void read_to_end() {
        while (!ended_) {
            next_ = end_ = buffer_.get();
            take_piece();
        }
    }

  private:
    // --- The text -------------------------------------------------------------------------------

    // At least `count` bytes from next_ on, unless the text ends first; returns how many there are.
    std::size_t ensure(std::size_t count) {
        if (static_cast<std::size_t>(end_ - next_) < count && !ended_) {
            // The few unread bytes of a token cut by the piece's end move to the front.
            const std::size_t kept = static_cast<std::size_t>(end_ - next_);
            passed_ += static_cast<std::size_t>(next_ - buffer_.get());
            std::memmove(buffer_.get(), next_, kept);
            next_ = buffer_.get();
            end_ = next_ + kept;
            while (static_cast<std::size_t>(end_ - next_) < count && !ended_) {
                take_piece();
            }
        }
        return static_cast<std::size_t>(end_ - next_);
    }

    // Reads behind end_, as much as the buffer has room for.
    void take_piece() {
        char* into = buffer_.get() + (end_ - buffer_.get());
        const Result<std::size_t> got =
            (*read_)(into, buffer_size_ - static_cast<std::size_t>(into - buffer_.get()));
        if (!got) {
            unreadable_ = got.error();
            ended_ = true;
        } else if (*got == 0) {
            ended_ = true;
        } else {
            end_ += *got;
        }
    }

    // How many bytes of the text lie before next_.
    std::size_t position() const { return passed_ + static_cast<std::size_t>(next_ - origin_); }

    // The next byte, or -1 at the end of the text.
    int peek() {
        if (next_ == end_ && ensure(1) == 0) {
            return -1;
        }
        return static_cast<unsigned char>(*next_);
    }

    void skip_white_space() {
        for (;;) {
            // A written file is indented with runs of spaces: up to eight are passed at a time.
            constexpr std::uint64_t spaces = 0x2020202020202020;
            while (end_ - next_ >= 8) {
                std::uint64_t word;
                std::memcpy(&word, next_, sizeof word);
                const std::uint64_t other = word ^ spaces;
                if (other == 0) {
                    next_ += 8;
                    continue;
                }
                if constexpr (std::endian::native == std::endian::little) {
                    next_ += std::countr_zero(other) / 8;
                } else {
                    next_ += std::countl_zero(other) / 8;
                }
                if (!white_space_bytes[static_cast<unsigned char>(*next_)]) {
                    return;
                }
                ++next_;
            }
            while (next_ != end_ && white_space_bytes[static_cast<unsigned char>(*next_)]) {
                ++next_;
            }
            if (next_ != end_ || ensure(1) == 0) {
                return;
            }
        }
    }

    bool refuse(const char* what) {
        error_ = what;
        return false;
    }

    // --- Values ---------------------------------------------------------------------------------

    // The closing quotation mark of the string that starts at next_, when the string needs no
    // unescaping and lies within the piece at hand; else nullptr, and the string is read the long
    // way, which also judges it. Most names and titles take this way.
    const char* plain_string_end() const {
        const char* p = next_ + 1;
        while ((p = first_special_byte(p, end_)) != end_) {
            if (*p == '"') {
                return p;
            }
            if (!two_byte_sequence(p, end_)) {
                return nullptr;
            }
            do {
                p += 2;
            } while (p != end_ && two_byte_sequence(p, end_));
        }
        return nullptr;
    }

    // A string that is not kept.
    bool skip_string() {
        if (const char* close = plain_string_end()) {
            next_ = close + 1;
            return true;
        }
        return string(scratch_);
    }

    // A string from its opening quotation mark on, unescaped into `out`.
    bool string(std::string& out) {
        out.clear();
        ++next_;
        for (;;) {
            // The bytes that stay as they are: plain ASCII and whole valid UTF-8 sequences.
            const char* run = next_;
            while ((run = first_special_byte(run, end_)) != end_) {
                const auto c = static_cast<unsigned char>(*run);
                if (two_byte_sequence(run, end_)) {
                    run += 2;
                } else if (c >= 0x80 && end_ - run >= 4) {
                    const std::size_t length = decode_utf8(std::string_view(run, 4), 0).length;
                    if (length == 0) {
                        return refuse("the text is not valid UTF-8");
                    }
                    run += length;
                } else {
                    break;
                }
            }
            out.append(next_, run);
            next_ = run;
            if (ensure(1) == 0) {
                return refuse("a string is not closed");
            }
            const auto c = static_cast<unsigned char>(*next_);
            if (c == '"') {
                ++next_;
                return true;
            }
            if (c == '\\') {
                if (!escape(out)) {
                    return false;
                }
            } else if (c < 0x20) {
                return refuse("a control character stands unescaped in a string");
            } else if (c >= 0x80) {
                // A sequence cut by the piece's end, or one the text ends in.
                const std::size_t available = std::min<std::size_t>(ensure(4), 4);
                const std::size_t length = decode_utf8(std::string_view(next_, available), 0).length;
                if (length == 0) {
                    return refuse("the text is not valid UTF-8");
                }
                out.append(next_, length);
                next_ += length;
            }
        }
    }

    bool escape(std::string& out) {
        if (ensure(2) < 2) {
            return refuse("a string is not closed");
        }
        char unescaped = 0;
        switch (next_[1]) {
            case '"':
                unescaped = '"';
                break;
            case '\\':
                unescaped = '\\';
                break;
            case '/':
                unescaped = '/';
                break;
            case 'b':
                unescaped = '\b';
                break;
            case 'f':
                unescaped = '\f';
                break;
            case 'n':
                unescaped = '\n';
                break;
            case 'r':
                unescaped = '\r';
                break;
            case 't':
                unescaped = '\t';
                break;
            case 'u':
                return unicode_escape(out);
            default:
                return refuse("a string holds an unknown escape");
        }
        out += unescaped;
        next_ += 2;
        return true;
    }

    // \uXXXX, and a surrogate pair as two of them.
    bool unicode_escape(std::string& out) {
        const long high = ensure(6) >= 6 ? hex_quad(next_ + 2) : -1;
        if (high < 0) {
            return refuse("a \\u escape lacks its four hexadecimal digits");
        }
        next_ += 6;
        char32_t c = static_cast<char32_t>(high);
        if (high >= 0xD800 && high <= 0xDBFF) {
            const long low = ensure(6) >= 6 && next_[0] == '\\' && next_[1] == 'u' ? hex_quad(next_ + 2) : -1;
            if (low < 0xDC00 || low > 0xDFFF) {
                return refuse("a high surrogate escape is not followed by a low one");
            }
            next_ += 6;
            c = 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) +
                (static_cast<char32_t>(low) - 0xDC00);
        } else if (high >= 0xDC00 && high <= 0xDFFF) {
            return refuse("a low surrogate escape stands alone");
        }
        append_utf8(out, c);
        return true;
    }

    bool digits(Number& number, bool counted) {
        const int first = peek();
        if (first < '0' || first > '9') {
            return refuse("a number lacks digits");
        }
        do {
            for (; next_ != end_ && *next_ >= '0' && *next_ <= '9'; ++next_) {
                if (counted) {
                    const auto digit = static_cast<std::uint64_t>(*next_ - '0');
                    if (number.value > (max_u64 - digit) / 10) {
                        number.fits = false;
                    } else {
                        number.value = number.value * 10 + digit;
                    }
                }
            }
        } while (next_ == end_ && ensure(1) > 0);
        return true;
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool number(Number& number) {
        if (peek() == '-') {
            number.plain = false;
            ++next_;
        }
        if (peek() == '0') {
            ++next_;
        } else if (!digits(number, true)) {
            return false;
        }
        if (peek() == '.') {
            number.plain = false;
            ++next_;
            if (!digits(number, false)) {
                return false;
            }
        }
        const int e = peek();
        if (e == 'e' || e == 'E') {
            number.plain = false;
            ++next_;
            const int sign = peek();
            if (sign == '+' || sign == '-') {
                ++next_;
            }
            if (!digits(number, false)) {
                return false;
            }
        }
        return true;
    }

    bool literal(std::string_view word) {
        if (ensure(word.size()) < word.size() || std::memcmp(next_, word.data(), word.size()) != 0) {
            return refuse("a value is misspelt");
        }
        next_ += word.size();
        return true;
    }

    // A member's name, its colon and the white space up to its value.
    bool name(Name& which) {
        skip_white_space();
        if (peek() != '"') {
            return refuse("a member name is not a string");
        }
        if (const char* close = plain_string_end()) {
            which = name_of(std::string_view(next_ + 1, static_cast<std::size_t>(close - next_ - 1)));
            next_ = close + 1;
        } else if (string(key_)) {
            which = name_of(key_);
        } else {
            return false;
        }
        skip_white_space();
        if (peek() != ':') {
            return refuse("a colon is missing after a member name");
        }
        ++next_;
        skip_white_space();
        return true;
    }

    // After an element or member: true for a comma, false with `closed` for the closing mark.
    bool comma_or_end(char closer, bool& closed) {
        skip_white_space();
        const int c = peek();
        if (c == ',') {
            ++next_;
            skip_white_space();
            return true;
        }
        closed = c == closer;
        if (closed) {
            ++next_;
        } else {
            refuse("a comma or the end of the container is missing");
        }
        return false;
    }

    // Any well-formed value, in a container at `depth`; nothing of it is kept.
    bool skip_value(std::size_t depth) {
        closers_.clear();
        Name skipped_name = Name::other;
        for (;;) {
            skip_white_space();
            const int c = peek();
            if (c == '{' || c == '[') {
                ++next_;
                skip_white_space();
                const char closer = c == '{' ? '}' : ']';
                if (peek() == closer) {
                    ++next_;
                } else {
                    if (depth + closers_.size() + 1 > deepest_level) {
                        return refuse("arrays and objects nest too deep");
                    }
                    closers_.push_back(closer);
                    if (closer == '}' && !name(skipped_name)) {
                        return false;
                    }
                    continue;
                }
            } else if (c == '"') {
                if (!skip_string()) {
                    return false;
                }
            } else if (c == 't' || c == 'f' || c == 'n') {
                if (!literal(c == 't' ? "true" : c == 'f' ? "false" : "null")) {
                    return false;
                }
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                Number ignored;
                if (!number(ignored)) {
                    return false;
                }
            } else {
                return refuse("a value is missing");
            }
            // Up and out of the containers this value ends, or on to the next element.
            for (;;) {
                if (closers_.empty()) {
                    return true;
                }
                const char closer = closers_.back();
                bool closed = false;
                if (comma_or_end(closer, closed)) {
                    if (closer == '}' && !name(skipped_name)) {
                        return false;
                    }
                    break;
                }
                if (!closed) {
                    return false;
                }
                closers_.pop_back();
            }
        }
    }

    bool unsigned_value(std::uint64_t max, std::uint64_t& out) {
        const int c = peek();
        Number read;
        if ((c != '-' && (c < '0' || c > '9')) || !number(read)) {
            return refuse("a number is required");
        }
        if (!read.plain) {
            return refuse("a number is not a plain non-negative integer");
        }
        if (!read.fits || read.value > max) {
            return refuse("a number is out of range");
        }
        out = read.value;
        return true;
    }

    bool title(std::string& out) {
        if (peek() != '"') {
            return refuse("\"title\" is not a string");
        }
        // Made at the title's own length, straight from the text where it can be.
        if (const char* close = plain_string_end()) {
            out = std::string(next_ + 1, close);
            next_ = close + 1;
            return true;
        }
        if (!string(scratch_)) {
            return false;
        }
        out = std::string(scratch_);
        return true;
    }

    bool record(std::vector<Item>& items) {
        Item item;
        const int c = peek();
        bool closed = false;
        if (c == '{') {
            ++next_;
            skip_white_space();
            bool has_id = false, has_title = false;
            if (peek() == '}') {
                ++next_;
                closed = true;
            }
            while (!closed) {
                Name which = Name::other;
                if (!name(which)) {
                    return false;
                }
                if (which == Name::id) {
                    if (std::exchange(has_id, true)) {
                        return refuse("\"id\" occurs twice");
                    }
                    if (!unsigned_value(max_u64, item.id)) {
                        return false;
                    }
                } else if (which == Name::title) {
                    if (std::exchange(has_title, true)) {
                        return refuse("\"title\" occurs twice");
                    }
                    if (!title(item.title)) {
                        return false;
                    }
                } else if (!skip_value(3)) {
                    return false;
                }
                if (!comma_or_end('}', closed) && !closed) {
                    return false;
                }
            }
        } else if (c == '[') {
            ++next_;
            skip_white_space();
            if (peek() == ']') {
                ++next_;
            } else {
                if (!unsigned_value(max_u64, item.id)) {
                    return false;
                }
                if (comma_or_end(']', closed)) {
                    if (!title(item.title)) {
                        return false;
                    }
                    if (comma_or_end(']', closed)) {
                        return refuse("a record array has more than two elements");
                    }
                }
                if (!closed) {
                    return false;
                }
            }
        } else {
            return refuse("a record is neither an object nor an array");
        }
        items.push_back(std::move(item));
        return true;
    }

    bool items(std::vector<Item>& items) {
        if (peek() != '[') {
            return refuse("\"items\" is not an array");
        }
        ++next_;
        const std::size_t start = position();
        skip_white_space();
        if (peek() == ']') {
            ++next_;
            return true;
        }
        for (;;) {
            if (items.size() == max_records) {
                too_many_records_ = true;
                return refuse("the list holds more records than a data file can");
            }
            // The last step of the list's growth stops at the most records it may hold.
            if (items.size() == items.capacity() && items.capacity() > max_records / 2) {
                items.reserve(max_records);
            }
            if (!record(items)) {
                return false;
            }
            // The list's room, reckoned from the text its first records took: a long list is not
            // moved again and again as it grows, each move touching fresh memory. Never more room
            // than the text has bytes (an Item takes 40) or than a list may hold, and a room
            // refused is no failure: the list then grows as it would have.
            constexpr std::size_t sample = 1024;
            if (items.size() == sample && expected_size_ > position()) {
                const std::size_t per_record = std::max<std::size_t>(1, (position() - start) / sample);
                const std::size_t expected = (expected_size_ - start) / per_record;
                try {
                    items.reserve(
                        std::min({expected + expected / 16, expected_size_ / sizeof(Item), max_records}));
                } catch (const std::bad_alloc&) {
                }
            }
            bool closed = false;
            if (!comma_or_end(']', closed)) {
                return closed;
            }
        }
    }

    bool member(Member which, DataEnvelope& envelope) {
        switch (which) {
            case Member::schema: {
                std::uint64_t schema = 0;
                if (!unsigned_value(max_u32, schema)) {
                    return false;
                }
                envelope.schema = static_cast<std::uint32_t>(schema);
                return true;
            }
            case Member::next_id:
                return unsigned_value(max_u64, envelope.next_id);
            case Member::items:
                return items(envelope.items);
            case Member::dark: {
                const int c = peek();
                if (c != 't' && c != 'f') {
                    return refuse("\"dark\" is not true or false");
                }
                envelope.dark = c == 't';
                return literal(envelope.dark ? "true" : "false");
            }
        }
        return false;
    }

    bool object_form(DataEnvelope& envelope) {
        static constexpr std::pair<Name, Member> members[] = {{Name::schema, Member::schema},
                                                              {Name::next_id, Member::next_id},
                                                              {Name::items, Member::items},
                                                              {Name::dark, Member::dark}};
        bool seen[4] = {};
        ++next_;
        skip_white_space();
        bool closed = false;
        if (peek() == '}') {
            ++next_;
            closed = true;
        }
        while (!closed) {
            Name which = Name::other;
            if (!name(which)) {
                return false;
            }
            const auto* known = std::find_if(std::begin(members), std::end(members),
                                             [&](const auto& entry) { return entry.first == which; });
            if (known == std::end(members)) {
                if (!skip_value(1)) {
                    return false;
                }
            } else {
                if (std::exchange(seen[static_cast<int>(known->second)], true)) {
                    return refuse("a member of the document occurs twice");
                }
                if (!member(known->second, envelope)) {
                    return false;
                }
            }
            if (!comma_or_end('}', closed) && !closed) {
                return false;
            }
        }
        if (!seen[static_cast<int>(Member::schema)] || !seen[static_cast<int>(Member::next_id)] ||
            !seen[static_cast<int>(Member::items)]) {
            return refuse("\"schema\", \"next_id\" or \"items\" is missing");
        }
        return true;
    }

    bool array_form(DataEnvelope& envelope) {
        static constexpr Member order[] = {Member::schema, Member::next_id, Member::items, Member::dark};
        ++next_;
        skip_white_space();
        std::size_t count = 0;
        bool closed = false;
        if (peek() == ']') {
            ++next_;
            closed = true;
        }
        while (!closed) {
            if (count == std::size(order)) {
                return refuse("the document array has more than four elements");
            }
            if (!member(order[count++], envelope)) {
                return false;
            }
            if (!comma_or_end(']', closed) && !closed) {
                return false;
            }
        }
        if (count < 3) {
            return refuse("the document array has fewer than three elements");
        }
        return true;
    }

    const ReadPiece* read_ = nullptr;
    std::size_t buffer_size_ = 0;
    std::unique_ptr<char[]> buffer_;
    const char* origin_;      // where the text at hand begins: the buffer, or the whole text
    std::size_t passed_ = 0;  // bytes of the text dropped from the buffer's front
    const char* next_;
    const char* end_;
    bool ended_ = false;
    std::size_t expected_size_ = 0;
    std::optional<std::string> unreadable_;
    bool blank_ = false;
    bool too_many_records_ = false;
    std::string error_;
    std::string key_;      // a member's name that holds escapes or spans two pieces
    std::string scratch_;  // such a string otherwise: a title, or one that is skipped
    std::vector<char> closers_;
};

}  // namespace

// A list whose records do not fit in memory is refused like any other text: the exception stays
// here, and the records made so far are given back as it unwinds.
constexpr char out_of_memory[] = "no memory";  // short: made without memory of its own

Result<DataEnvelope> parse_envelope(std::string_view text) {
    try {
        return Reader(text).document();
    } catch (const std::bad_alloc&) {
        return Failure{out_of_memory};
    }
}

EnvelopeRead read_envelope_in_pieces(const ReadPiece& read, std::size_t expected_size) {
    try {
        Reader reader(read, expected_size);
        EnvelopeRead result{reader.document(), false, false, false, std::nullopt};
        if (!result.envelope) {
            reader.read_to_end();
        }
        result.unreadable = reader.unreadable();
        result.blank = reader.blank() && !result.unreadable;
        result.too_many_records = reader.too_many_records() && !result.unreadable;
        if (result.unreadable) {
            result.envelope = Failure{"the text could not be read"};
        }
        return result;
    } catch (const std::bad_alloc&) {
        return EnvelopeRead{Failure{out_of_memory}, false, false, true, std::nullopt};
    }
}
