#pragma once
// A pull reader of JSON text (RFC 8259) that arrives in pieces. The caller asks for the value it
// expects next; the reader checks as it goes: the grammar, valid UTF-8 everywhere (in skipped
// values too), escapes with their surrogate pairs, and how deep arrays and objects nest. It holds
// the piece at hand and a few strings, never the whole text, and knows nothing of what the values
// mean: that is the caller's part (the data file's rules are in envelope_reader.cpp).
//
// Index
//   ReadPiece    where the text comes from
//   JsonKind     what the next value is, told by its first byte
//   JsonNumber   a number, as far as a reader of non-negative integers needs it
//   JsonPull     looking ahead; arrays and objects; strings, numbers, literals; skipping; failures
//
// A typical read of an object:
//
//   if (!json.open_object()) return false;
//   std::string_view name;
//   while (json.next_member(name)) {
//       if (name == "id") { if (!json.number(number)) return false; }
//       else if (!json.skip_value()) return false;
//   }
//   return !json.failed();

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace store {

// Asks for the next piece of the text: fills up to `room` bytes at `into` and returns how many
// it filled, 0 at the end of the text; a failure when the text could not be read.
using ReadPiece = std::function<Result<std::size_t>(char* into, std::size_t room)>;

enum class JsonKind {
    object,
    array,
    string,
    number,
    boolean,
    null,
    end,    // nothing but white space is left
    other,  // a byte that begins no value
};

struct JsonNumber {
    bool plain = true;        // digits only: no sign, fraction or exponent
    bool fits = true;         // and no more than 2^64 - 1
    std::uint64_t value = 0;  // when plain and fits
};

class JsonPull {
  public:
    // How deep arrays and objects that hold something may nest, the outermost being the first
    // level; an empty one adds no level. (simdjson's limit: the reader it replaced.)
    static constexpr std::size_t deepest_level = 1023;

    // `read` is called for every piece and must outlive the reader. `expected_size`: the text's
    // size when known (0 if not), so that a short text gets a small buffer.
    JsonPull(const ReadPiece& read, std::size_t expected_size);

    // --- Looking ahead: white space before the value is passed ----------------------------------
    JsonKind peek();

    // --- Arrays and objects ---------------------------------------------------------------------
    // open_array and open_object take the opening bracket of the next value. next_element and
    // next_member then step through the container: true before each element or member, whose value
    // the caller then reads (or skips) before the next step; false at its end, or on a failure
    // (failed()). `name` is the member's name, unescaped, valid until the next call.
    bool open_array();
    bool next_element();
    bool open_object();
    bool next_member(std::string_view& name);

    // --- Values ---------------------------------------------------------------------------------
    // A string, unescaped; `out` is made at the string's own length.
    bool string(std::string& out);
    bool number(JsonNumber& out);
    bool boolean(bool& out);
    // Any well-formed value; nothing of it is kept.
    bool skip_value();

    // --- Failures -------------------------------------------------------------------------------
    // A refusal for the caller's own reasons, as the reader refuses malformed text: always false.
    // The first reason given is kept.
    bool refuse(const char* why);
    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }
    // Why a piece could not be read: then nothing is known of the text from there on.
    const std::optional<std::string>& unreadable() const { return unreadable_; }
    // Reads the rest of the text without looking at it, only to learn whether it can be read.
    void read_to_end();
    // How many bytes of the text lie before the next one.
    std::size_t position() const;

  private:
    int peek_byte();
    void skip_white_space();
    void pass_white_space_in_piece();
    void skip_white_space_run();
    std::size_t ensure(std::size_t count);
    void take_piece();
    bool open(char opener, char closer);
    bool step(char closer);
    const char* plain_string_end() const;
    bool skip_string();
    bool unescape_string(std::string& out);
    bool escape(std::string& out);
    bool unicode_escape(std::string& out);
    bool digits(JsonNumber& number, bool counted);
    bool literal(std::string_view word);
    bool skip_member_name();

    const ReadPiece& read_;
    std::size_t buffer_size_ = 0;
    std::unique_ptr<char[]> buffer_;
    std::size_t passed_ = 0;  // bytes of the text dropped from the buffer's front
    const char* next_;
    const char* end_;
    bool ended_ = false;
    std::size_t depth_ = 0;  // arrays and objects open that hold something
    bool first_ = false;     // the container just opened: no element or member taken yet
    bool failed_ = false;
    std::string error_;
    std::optional<std::string> unreadable_;
    std::string key_;            // a member's name that holds escapes or needs the next piece
    std::string scratch_;        // any other string that holds escapes or spans two pieces
    std::vector<char> closers_;  // of the containers skip_value is in
};

// --- Inline: the steps taken at every token -----------------------------------------------------

inline JsonKind JsonPull::peek() {
    skip_white_space();
    switch (peek_byte()) {
        case -1:
            return JsonKind::end;
        case '{':
            return JsonKind::object;
        case '[':
            return JsonKind::array;
        case '"':
            return JsonKind::string;
        case 't':
        case 'f':
            return JsonKind::boolean;
        case 'n':
            return JsonKind::null;
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            return JsonKind::number;
        default:
            return JsonKind::other;
    }
}

// The next byte, or -1 at the end of the text.
inline int JsonPull::peek_byte() {
    if (next_ == end_ && ensure(1) == 0)
        return -1;
    return static_cast<unsigned char>(*next_);
}

inline void JsonPull::skip_white_space() {
    // Most tokens follow one another without white space, and every white space byte is <= ' '.
    if (next_ != end_ && static_cast<unsigned char>(*next_) > ' ')
        return;
    skip_white_space_run();
}

// White space up to the end of the piece at hand. A written file is indented with runs of spaces:
// up to eight are passed at a time.
inline void JsonPull::pass_white_space_in_piece() {
    const auto white = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    constexpr std::uint64_t spaces = 0x2020202020202020;
    while (end_ - next_ >= 8) {
        std::uint64_t word;
        std::memcpy(&word, next_, sizeof word);
        const std::uint64_t other = word ^ spaces;
        if (other == 0) {
            next_ += 8;
            continue;
        }
        if constexpr (std::endian::native == std::endian::little)
            next_ += std::countr_zero(other) / 8;
        else
            next_ += std::countl_zero(other) / 8;
        if (!white(*next_))
            return;
        ++next_;
    }
    while (next_ != end_ && white(*next_))
        ++next_;
}

}  // namespace store
