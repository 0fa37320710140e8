// The pull reader's work: the buffer a piece at a time, white space, strings (their escapes and
// UTF-8), numbers, literals, and skipping whole values. A written data file is mostly runs of
// spaces and plain strings, so both are passed eight bytes at a time.

#include "store/json_pull.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "utf8.h"

namespace store {

namespace {

// What is asked of the text at a time: as much as a long file, less for a text known to be short.
constexpr std::size_t piece_size = 256 * 1024;
constexpr std::size_t smallest_piece_size = 4096;

constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;

// The place in a word of the first byte with a bit set in `marks`.
std::size_t first_marked(std::uint64_t marks) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    } else {
        return static_cast<std::size_t>(std::countl_zero(marks)) / 8;
    }
}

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
const char* first_special_byte(const char* p, const char* end) {
    const auto zero_bytes = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        // The lowest byte marked is exactly the first such byte; marks above it may be false.
        const std::uint64_t marked = zero_bytes(word ^ (ones * '"')) | zero_bytes(word ^ (ones * '\\')) |
                                     ((word - ones * 0x20) & ~word & highs) | (word & highs);
        if (marked != 0) {
            return p + first_marked(marked);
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

}  // namespace

JsonPull::JsonPull(const ReadPiece& read, std::size_t expected_size)
    : read_(read),
      buffer_size_(expected_size > 0 ? std::clamp(expected_size + 64, smallest_piece_size, piece_size)
                                     : piece_size),
      buffer_(std::make_unique_for_overwrite<char[]>(buffer_size_)),
      next_(buffer_.get()),
      end_(buffer_.get()) {}

// --- The text -----------------------------------------------------------------------------------

// At least `count` bytes from next_ on, unless the text ends first; returns how many there are.
std::size_t JsonPull::ensure(std::size_t count) {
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
void JsonPull::take_piece() {
    char* into = buffer_.get() + (end_ - buffer_.get());
    const Result<std::size_t> got =
        read_(into, buffer_size_ - static_cast<std::size_t>(into - buffer_.get()));
    if (!got) {
        unreadable_ = got.error();
        ended_ = true;
    } else if (*got == 0) {
        ended_ = true;
    } else {
        end_ += *got;
    }
}

void JsonPull::read_to_end() {
    while (!ended_) {
        passed_ += static_cast<std::size_t>(end_ - buffer_.get());
        next_ = end_ = buffer_.get();
        take_piece();
    }
}

std::size_t JsonPull::position() const {
    return passed_ + static_cast<std::size_t>(next_ - buffer_.get());
}

void JsonPull::skip_white_space_run() {
    do {
        pass_white_space_in_piece();
    } while (next_ == end_ && ensure(1) > 0);
}

bool JsonPull::refuse(const char* why) {
    if (!failed_) {
        failed_ = true;
        error_ = why;
    }
    return false;
}

// --- Arrays and objects -------------------------------------------------------------------------

bool JsonPull::open(char opener, char closer) {
    skip_white_space();
    if (peek_byte() != opener) {
        return refuse(opener == '[' ? "an array is missing" : "an object is missing");
    }
    ++next_;
    skip_white_space();
    first_ = true;
    if (peek_byte() != closer && ++depth_ > deepest_level) {
        return refuse("arrays and objects nest too deep");
    }
    return true;
}

// Before an element or a member: true for one more, false at the closing bracket.
bool JsonPull::step(char closer) {
    if (failed_) {
        return false;
    }
    skip_white_space();
    const int c = peek_byte();
    if (first_) {
        first_ = false;
        if (c == closer) {  // empty: it added no level
            ++next_;
            return false;
        }
        return true;
    }
    if (c == ',') {
        ++next_;
        return true;
    }
    if (c == closer) {
        ++next_;
        --depth_;
        return false;
    }
    return refuse("a comma or the end of the container is missing");
}

bool JsonPull::open_array() {
    return open('[', ']');
}

bool JsonPull::next_element() {
    return step(']');
}

bool JsonPull::open_object() {
    return open('{', '}');
}

bool JsonPull::next_member(std::string_view& name) {
    if (!step('}')) {
        return false;
    }
    skip_white_space();
    if (peek_byte() != '"') {
        return refuse("a member name is not a string");
    }
    // Most names are compared where they lie in the piece.
    if (const char* close = plain_string_end()) {
        name = std::string_view(next_ + 1, static_cast<std::size_t>(close - next_ - 1));
        next_ = close + 1;
    } else if (unescape_string(key_)) {
        name = key_;
    } else {
        return false;
    }
    if (next_ == end_ || static_cast<unsigned char>(*next_) <= ' ') {
        pass_white_space_in_piece();
    }
    if (next_ == end_ && name.data() != key_.data()) {
        key_.assign(name);  // the next piece takes the name's place
        name = key_;
    }
    skip_white_space();
    if (peek_byte() != ':') {
        return refuse("a colon is missing after a member name");
    }
    ++next_;
    return true;
}

// --- Strings ------------------------------------------------------------------------------------

// The closing quotation mark of the string that starts at next_, when the string needs no
// unescaping and lies within the piece at hand; else nullptr, and the string is read the long
// way, which also judges it. Most names and titles take this way.
const char* JsonPull::plain_string_end() const {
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

bool JsonPull::string(std::string& out) {
    skip_white_space();
    if (peek_byte() != '"') {
        return refuse("a string is missing");
    }
    // Made at the string's own length, straight from the text where it can be.
    if (const char* close = plain_string_end()) {
        out = std::string(next_ + 1, close);
        next_ = close + 1;
        return true;
    }
    if (!unescape_string(scratch_)) {
        return false;
    }
    out = std::string(scratch_);
    return true;
}

bool JsonPull::skip_string() {
    if (const char* close = plain_string_end()) {
        next_ = close + 1;
        return true;
    }
    return unescape_string(scratch_);
}

// A string from its opening quotation mark on, unescaped into `out`.
bool JsonPull::unescape_string(std::string& out) {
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

bool JsonPull::escape(std::string& out) {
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
bool JsonPull::unicode_escape(std::string& out) {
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
        c = 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
    } else if (high >= 0xDC00 && high <= 0xDFFF) {
        return refuse("a low surrogate escape stands alone");
    }
    append_utf8(out, c);
    return true;
}

// --- Numbers and literals -----------------------------------------------------------------------

bool JsonPull::digits(JsonNumber& number, bool counted) {
    constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();
    const int first = peek_byte();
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
bool JsonPull::number(JsonNumber& number) {
    number = JsonNumber{};
    skip_white_space();
    const int c = peek_byte();
    if (c != '-' && (c < '0' || c > '9')) {
        return refuse("a number is missing");
    }
    if (c == '-') {
        number.plain = false;
        ++next_;
    }
    if (peek_byte() == '0') {
        ++next_;
    } else if (!digits(number, true)) {
        return false;
    }
    if (peek_byte() == '.') {
        number.plain = false;
        ++next_;
        if (!digits(number, false)) {
            return false;
        }
    }
    const int e = peek_byte();
    if (e == 'e' || e == 'E') {
        number.plain = false;
        ++next_;
        const int sign = peek_byte();
        if (sign == '+' || sign == '-') {
            ++next_;
        }
        if (!digits(number, false)) {
            return false;
        }
    }
    return true;
}

bool JsonPull::literal(std::string_view word) {
    if (ensure(word.size()) < word.size() || std::memcmp(next_, word.data(), word.size()) != 0) {
        return refuse("a value is misspelt");
    }
    next_ += word.size();
    return true;
}

bool JsonPull::boolean(bool& out) {
    skip_white_space();
    const int c = peek_byte();
    if (c != 't' && c != 'f') {
        return refuse("true or false is missing");
    }
    out = c == 't';
    return literal(out ? "true" : "false");
}

// --- Skipping -----------------------------------------------------------------------------------

bool JsonPull::skip_member_name() {
    skip_white_space();
    if (peek_byte() != '"') {
        return refuse("a member name is not a string");
    }
    if (!skip_string()) {
        return false;
    }
    skip_white_space();
    if (peek_byte() != ':') {
        return refuse("a colon is missing after a member name");
    }
    ++next_;
    return true;
}

bool JsonPull::skip_value() {
    closers_.clear();
    for (;;) {
        skip_white_space();
        const int c = peek_byte();
        if (c == '{' || c == '[') {
            ++next_;
            skip_white_space();
            const char closer = c == '{' ? '}' : ']';
            if (peek_byte() == closer) {
                ++next_;
            } else {
                if (depth_ + closers_.size() + 1 > deepest_level) {
                    return refuse("arrays and objects nest too deep");
                }
                closers_.push_back(closer);
                if (closer == '}' && !skip_member_name()) {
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
            JsonNumber ignored;
            if (!number(ignored)) {
                return false;
            }
        } else {
            return refuse("a value is missing");
        }
        // Up and out of the containers this value ends, or on to the next element or member.
        for (;;) {
            if (closers_.empty()) {
                return true;
            }
            const char closer = closers_.back();
            skip_white_space();
            const int next = peek_byte();
            if (next == ',') {
                ++next_;
                if (closer == '}' && !skip_member_name()) {
                    return false;
                }
                break;
            }
            if (next != closer) {
                return refuse("a comma or the end of the container is missing");
            }
            ++next_;
            closers_.pop_back();
        }
    }
}

}  // namespace store
