// The pull reader's work but its strings (json_pull_strings.cpp): the buffer a piece at a time,
// white space, arrays and objects, numbers, literals, and skipping whole values. A written data
// file is mostly runs of spaces, so they are passed eight bytes at a time.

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
        while (static_cast<std::size_t>(end_ - next_) < count && !ended_)
            take_piece();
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
    if (peek_byte() != opener)
        return refuse(opener == '[' ? "an array is missing" : "an object is missing");
    ++next_;
    skip_white_space();
    first_ = true;
    if (peek_byte() != closer && ++depth_ > deepest_level)
        return refuse("arrays and objects nest too deep");
    return true;
}

// Before an element or a member: true for one more, false at the closing bracket.
bool JsonPull::step(char closer) {
    if (failed_)
        return false;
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
    if (!step('}'))
        return false;
    skip_white_space();
    if (peek_byte() != '"')
        return refuse("a member name is not a string");
    // Most names are compared where they lie in the piece.
    if (const char* close = plain_string_end()) {
        name = std::string_view(next_ + 1, static_cast<std::size_t>(close - next_ - 1));
        next_ = close + 1;
    } else if (unescape_string(key_)) {
        name = key_;
    } else {
        return false;
    }
    if (next_ == end_ || static_cast<unsigned char>(*next_) <= ' ')
        pass_white_space_in_piece();
    if (next_ == end_ && name.data() != key_.data()) {
        key_.assign(name);  // the next piece takes the name's place
        name = key_;
    }
    skip_white_space();
    if (peek_byte() != ':')
        return refuse("a colon is missing after a member name");
    ++next_;
    return true;
}

// --- Numbers and literals -----------------------------------------------------------------------

bool JsonPull::digits(JsonNumber& number, bool counted) {
    constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();
    const int first = peek_byte();
    if (first < '0' || first > '9')
        return refuse("a number lacks digits");
    do {
        for (; next_ != end_ && *next_ >= '0' && *next_ <= '9'; ++next_) {
            if (counted) {
                const auto digit = static_cast<std::uint64_t>(*next_ - '0');
                if (number.value > (max_u64 - digit) / 10)
                    number.fits = false;
                else
                    number.value = number.value * 10 + digit;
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
    if (c != '-' && (c < '0' || c > '9'))
        return refuse("a number is missing");
    if (c == '-') {
        number.plain = false;
        ++next_;
    }
    if (peek_byte() == '0')
        ++next_;
    else if (!digits(number, true))
        return false;
    if (peek_byte() == '.') {
        number.plain = false;
        ++next_;
        if (!digits(number, false))
            return false;
    }
    const int e = peek_byte();
    if (e == 'e' || e == 'E') {
        number.plain = false;
        ++next_;
        const int sign = peek_byte();
        if (sign == '+' || sign == '-')
            ++next_;
        if (!digits(number, false))
            return false;
    }
    return true;
}

bool JsonPull::literal(std::string_view word) {
    if (ensure(word.size()) < word.size() || std::memcmp(next_, word.data(), word.size()) != 0)
        return refuse("a value is misspelt");
    next_ += word.size();
    return true;
}

bool JsonPull::boolean(bool& out) {
    skip_white_space();
    const int c = peek_byte();
    if (c != 't' && c != 'f')
        return refuse("true or false is missing");
    out = c == 't';
    return literal(out ? "true" : "false");
}

// --- Skipping -----------------------------------------------------------------------------------

bool JsonPull::skip_member_name() {
    skip_white_space();
    if (peek_byte() != '"')
        return refuse("a member name is not a string");
    if (!skip_string())
        return false;
    skip_white_space();
    if (peek_byte() != ':')
        return refuse("a colon is missing after a member name");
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
                if (depth_ + closers_.size() + 1 > deepest_level)
                    return refuse("arrays and objects nest too deep");
                closers_.push_back(closer);
                if (closer == '}' && !skip_member_name())
                    return false;
                continue;
            }
        } else if (c == '"') {
            if (!skip_string())
                return false;
        } else if (c == 't' || c == 'f' || c == 'n') {
            if (!literal(c == 't' ? "true" : c == 'f' ? "false" : "null"))
                return false;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            JsonNumber ignored;
            if (!number(ignored))
                return false;
        } else {
            return refuse("a value is missing");
        }
        // Up and out of the containers this value ends, or on to the next element or member.
        for (;;) {
            if (closers_.empty())
                return true;
            const char closer = closers_.back();
            skip_white_space();
            const int next = peek_byte();
            if (next == ',') {
                ++next_;
                if (closer == '}' && !skip_member_name())
                    return false;
                break;
            }
            if (next != closer)
                return refuse("a comma or the end of the container is missing");
            ++next_;
            closers_.pop_back();
        }
    }
}

}  // namespace store
