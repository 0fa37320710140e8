// The data file's strict reader: RFC 8259 JSON, valid UTF-8 throughout, nothing but JSON white
// space around the document, arrays and objects nested no deeper than simdjson (the reader this
// one replaced) allowed, and then the document's own rules. It reads the text once from front to back, a
// piece at a time, and keeps nothing of it but the records it makes: no copy of the whole text and no tree of
// it is ever held, so a long list costs its records and little more.

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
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

// What is asked of the file at a time.
constexpr std::size_t piece_size = 256 * 1024;

// Bytes that stand for themselves in a string: printable ASCII but the quotation mark and the
// reverse solidus.
constexpr std::array<bool, 256> plain_string_bytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) {
        plain[c] = c != '"' && c != '\\';
    }
    return plain;
}();

bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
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

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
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
        : next_(text.data()), end_(text.data() + text.size()), ended_(true) {}

    // The text in pieces, through a buffer of its own.
    explicit Reader(const ReadPiece& read)
        : read_(&read),
          buffer_(std::make_unique<char[]>(piece_size)),
          next_(buffer_.get()),
          end_(buffer_.get()) {}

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
    bool unreadable() const { return unreadable_; }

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
        const std::optional<std::size_t> got =
            (*read_)(into, piece_size - static_cast<std::size_t>(into - buffer_.get()));
        if (!got) {
            unreadable_ = true;
            ended_ = true;
        } else if (*got == 0) {
            ended_ = true;
        } else {
            end_ += *got;
        }
    }

    // The next byte, or -1 at the end of the text.
    int peek() {
        if (next_ == end_ && ensure(1) == 0) {
            return -1;
        }
        return static_cast<unsigned char>(*next_);
    }

    void skip_white_space() {
        for (;;) {
            while (next_ != end_ && is_white_space(*next_)) {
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

    // A string from its opening quotation mark on, unescaped into `out`.
    bool string(std::string& out) {
        out.clear();
        ++next_;
        for (;;) {
            // The bytes that stay as they are: plain ASCII and whole valid UTF-8 sequences.
            const char* run = next_;
            while (run != end_) {
                const auto c = static_cast<unsigned char>(*run);
                if (plain_string_bytes[c]) {
                    ++run;
                } else if (c >= 0xC2 && c <= 0xDF && end_ - run >= 2 && (run[1] & 0xC0) == 0x80) {
                    run += 2;  // Cyrillic and the rest of the two-byte range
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
        int c = peek();
        if (c < '0' || c > '9') {
            return refuse("a number lacks digits");
        }
        do {
            if (counted) {
                const auto digit = static_cast<std::uint64_t>(c - '0');
                if (number.value > (max_u64 - digit) / 10) {
                    number.fits = false;
                } else {
                    number.value = number.value * 10 + digit;
                }
            }
            ++next_;
            c = peek();
        } while (c >= '0' && c <= '9');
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
    bool name(std::string& out) {
        skip_white_space();
        if (peek() != '"') {
            return refuse("a member name is not a string");
        }
        if (!string(out)) {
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
                    if (closer == '}' && !name(scratch_)) {
                        return false;
                    }
                    continue;
                }
            } else if (c == '"') {
                if (!string(scratch_)) {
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
                    if (closer == '}' && !name(scratch_)) {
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
        if (!string(scratch_)) {
            return false;
        }
        // A string of the title's own length; the scratch keeps its room for the next one.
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
                if (!name(key_)) {
                    return false;
                }
                if (key_ == "id") {
                    if (std::exchange(has_id, true)) {
                        return refuse("\"id\" occurs twice");
                    }
                    if (!unsigned_value(max_u64, item.id)) {
                        return false;
                    }
                } else if (key_ == "title") {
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
        skip_white_space();
        if (peek() == ']') {
            ++next_;
            return true;
        }
        for (;;) {
            if (!record(items)) {
                return false;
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
        static constexpr std::pair<std::string_view, Member> names[] = {{"schema", Member::schema},
                                                                        {"next_id", Member::next_id},
                                                                        {"items", Member::items},
                                                                        {"dark", Member::dark}};
        bool seen[4] = {};
        ++next_;
        skip_white_space();
        bool closed = false;
        if (peek() == '}') {
            ++next_;
            closed = true;
        }
        while (!closed) {
            if (!name(key_)) {
                return false;
            }
            const auto* known = std::find_if(std::begin(names), std::end(names),
                                             [&](const auto& entry) { return entry.first == key_; });
            if (known == std::end(names)) {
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
        for (const auto& [name, which] : names) {
            if (which != Member::dark && !seen[static_cast<int>(which)]) {
                return refuse("\"schema\", \"next_id\" or \"items\" is missing");
            }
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
    std::unique_ptr<char[]> buffer_;
    const char* next_;
    const char* end_;
    bool ended_ = false;
    bool unreadable_ = false;
    bool blank_ = false;
    std::string error_;
    std::string key_;      // the current member's name
    std::string scratch_;  // a string being read: a title, or one that is skipped
    std::vector<char> closers_;
};

}  // namespace

Result<DataEnvelope> parse_envelope(std::string_view text) {
    return Reader(text).document();
}

EnvelopeRead read_envelope_in_pieces(const ReadPiece& read) {
    Reader reader(read);
    EnvelopeRead result{reader.document()};
    if (!result.envelope) {
        reader.read_to_end();
    }
    result.unreadable = reader.unreadable();
    result.blank = reader.blank() && !result.unreadable;
    if (result.unreadable) {
        result.envelope = Failure{"the text could not be read"};
    }
    return result;
}
