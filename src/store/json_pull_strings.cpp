// The pull reader's strings: names and values, their escapes and their UTF-8. Most strings of
// a written data file are plain (no escape, printable ASCII or two-byte UTF-8), and those are
// passed eight bytes at a time.

#include "store/json_pull.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "utf8.h"

namespace store {

namespace {

constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;

// The place in a word of the first byte with a bit set in `marks`.
std::size_t first_marked(std::uint64_t marks) {
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    else
        return static_cast<std::size_t>(std::countl_zero(marks)) / 8;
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
        if (marked != 0)
            return p + first_marked(marked);
        p += 8;
    }
    while (p != end && plain_string_bytes[static_cast<unsigned char>(*p)])
        ++p;
    return p;
}

// A two-byte UTF-8 sequence at `p` (Cyrillic, among others), wholly before `end`.
bool two_byte_sequence(const char* p, const char* end) {
    const auto lead = static_cast<unsigned char>(*p);
    return lead >= 0xC2 && lead <= 0xDF && end - p >= 2 && (static_cast<unsigned char>(p[1]) & 0xC0) == 0x80;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The four hexadecimal digits at `digits`, or -1.
long hex_quad(const char* digits) {
    long value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hex_digit(digits[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

// --- Strings ------------------------------------------------------------------------------------

// The closing quotation mark of the string that starts at next_, when the string needs no
// unescaping and lies within the piece at hand; else nullptr, and the string is read the long
// way, which also judges it. Most names and titles take this way.
const char* JsonPull::plain_string_end() const {
    const char* p = next_ + 1;
    while ((p = first_special_byte(p, end_)) != end_) {
        if (*p == '"')
            return p;
        if (!two_byte_sequence(p, end_))
            return nullptr;
        do {
            p += 2;
        } while (p != end_ && two_byte_sequence(p, end_));
    }
    return nullptr;
}

bool JsonPull::string(std::string& out) {
    skip_white_space();
    if (peek_byte() != '"')
        return refuse("a string is missing");
    // Made at the string's own length, straight from the text where it can be.
    if (const char* close = plain_string_end()) {
        out = std::string(next_ + 1, close);
        next_ = close + 1;
        return true;
    }
    if (!unescape_string(scratch_))
        return false;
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
                if (length == 0)
                    return refuse("the text is not valid UTF-8");
                run += length;
            } else {
                break;
            }
        }
        out.append(next_, run);
        next_ = run;
        if (ensure(1) == 0)
            return refuse("a string is not closed");
        const auto c = static_cast<unsigned char>(*next_);
        if (c == '"') {
            ++next_;
            return true;
        }
        if (c == '\\') {
            if (!escape(out))
                return false;
        } else if (c < 0x20) {
            return refuse("a control character stands unescaped in a string");
        } else if (c >= 0x80) {
            // A sequence cut by the piece's end, or one the text ends in.
            const std::size_t available = std::min<std::size_t>(ensure(4), 4);
            const std::size_t length = decode_utf8(std::string_view(next_, available), 0).length;
            if (length == 0)
                return refuse("the text is not valid UTF-8");
            out.append(next_, length);
            next_ += length;
        }
    }
}

bool JsonPull::escape(std::string& out) {
    if (ensure(2) < 2)
        return refuse("a string is not closed");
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
    if (high < 0)
        return refuse("a \\u escape lacks its four hexadecimal digits");
    next_ += 6;
    char32_t c = static_cast<char32_t>(high);
    if (high >= 0xD800 && high <= 0xDBFF) {
        const long low = ensure(6) >= 6 && next_[0] == '\\' && next_[1] == 'u' ? hex_quad(next_ + 2) : -1;
        if (low < 0xDC00 || low > 0xDFFF)
            return refuse("a high surrogate escape is not followed by a low one");
        next_ += 6;
        c = 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
    } else if (high >= 0xDC00 && high <= 0xDFFF) {
        return refuse("a low surrogate escape stands alone");
    }
    append_utf8(out, c);
    return true;
}

}  // namespace store
