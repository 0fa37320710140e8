// The program's reader against the reader it replaced (simdjson's DOM under the same rules): the
// same texts accepted with the same values, the same texts refused. Documents are generated, then
// damaged a byte or a span at a time, from fixed seeds; each is read whole and in pieces.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "read_in_pieces.h"
#include "simdjson_reader.h"
#include "store/envelope_pieces.h"
#include "store/store.h"

namespace store {

namespace {

// Writes random JSON text that is mostly, but not always, a document the readers accept. The
// methods nest from document() through items() and record() down to string() and number(), each
// returning finished source text, and damage() then spoils a copy. No method records whether its
// result should be accepted: that verdict comes from comparing the readers.
class Texts {
  public:
    explicit Texts(std::uint64_t seed) : random_(seed) {}

    // Gives 0 to n - 1; n must not be zero, so callers pass sizes they know to be positive.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(random_() % n); }
    // below(100) gives 0 to 99, so 0 percent never happens and 100 always does.
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }

    // Space between tokens: mostly none or a little, sometimes every kind there is.
    std::string space() {
        // Three of the seven entries are empty, so about 43 percent of the gaps hold nothing.
        static const char* const spaces[] = {"", "", "", " ", "\n  ", "\r\n\t", " \t \n"};
        return spaces[below(std::size(spaces))];
    }

    std::string number() {
        // All of these are valid JSON numbers, so a refusal comes from the member's type or range,
        // not from grammar. They straddle the edges of 32 and 64 bits (4294967295 and 4294967296,
        // for instance), and 1e400 is beyond a double.
        static const char* const numbers[] = {"0",
                                              "7",
                                              "42",
                                              "-0",
                                              "-1",
                                              "1.5",
                                              "-0.0",
                                              "1e5",
                                              "1E+2",
                                              "2e-3",
                                              "1e05",
                                              "1e400",
                                              "-1e400",
                                              "0.000001",
                                              "4294967295",
                                              "4294967296",
                                              "18446744073709551615",
                                              "18446744073709551616",
                                              "123456789012345678901234567890",
                                              "-9223372036854775808"};
        return numbers[below(std::size(numbers))];
    }

    // Returns JSON source with its quotes, not the decoded text. It also serves for member names,
    // so a supposedly unknown member can come out as "id", "title" or "schema" and repeat a real
    // one.
    std::string string() {
        static const char* const pieces[] = {
            "a",       "title", "id",  "schema", "задача", "😀",       "\\\"",    "\\\\",    "\\/",
            "\\b",     "\\f",   "\\n", "\\r",    "\\t",    "\\u0041", "\\u00e9", "\\u0000", "\\ud83d\\ude00",
            "\\u0064", "-0",    " ",   "×",      "\x7f",   "\\u2028"};
        // Raw sequences at the edges of UTF-8: overlong, surrogates, above U+10FFFF, cut short.
        static const char* const raw[] = {
            "\xc2\x80",         "\xdf\xbf",         "\xc0\xaf",         "\xc1\xbf",
            "\xe0\xa0\x80",     "\xe0\x80\xaf",     "\xed\x9f\xbf",     "\xed\xa0\x80",
            "\xef\xbf\xbf",     "\xf0\x90\x80\x80", "\xf0\x80\x80\xaf", "\xf4\x8f\xbf\xbf",
            "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xe2\x82",         "\x80"};
        std::string text = "\"";
        // Up to three parts, so the empty string occurs too. Parts are joined without a gap, so
        // neighbours can combine: E2 82 followed by 80 makes one whole character.
        for (std::size_t n = below(4); n > 0; --n) {
            if (chance(10))
                text += raw[below(std::size(raw))];
            else if (chance(3))
                for (std::size_t bytes = 1 + below(4); bytes > 0; --bytes)
                    text += static_cast<char>(0x80 + below(0x80));
            else
                text += pieces[below(std::size(pieces))];
        }
        return text + "\"";
    }

    // Any value, for the members the reader skips.
    std::string value(int depth) {
        // Cases 4 and 5 are the ones that recurse, and past depth 3 they can't be drawn, which
        // ends the recursion. A call with value(3) therefore gives at most one container with
        // simple or empty values inside.
        switch (below(depth > 3 ? 4 : 6)) {
            case 0:
                return number();
            case 1:
                return string();
            case 2:
                return chance(50) ? "true" : chance(50) ? "false" : "null";
            case 3:
                return chance(50) ? "[]" : "{}";
            case 4: {
                std::string text = "[" + space();
                // n counts down, so n > 1 means another element follows; the last one gets no
                // comma.
                for (std::size_t n = 1 + below(3); n > 0; --n)
                    text += value(depth + 1) + space() + (n > 1 ? "," + space() : "");
                return text + "]";
            }
            default: {
                std::string text = "{" + space();
                for (std::size_t n = 1 + below(3); n > 0; --n) {
                    text +=
                        string() + space() + ":" + space() + value(depth + 1) + (n > 1 ? "," + space() : "");
                }
                return text + space() + "}";
            }
        }
    }

    // Ids are drawn below 2000 independently of each other and of next_id, so repeated ids and ids
    // at or above next_id both occur.
    std::string id() { return chance(85) ? std::to_string(below(2000)) : number(); }
    std::string title() { return chance(90) ? string() : value(3); }

    std::string record() {
        // A record has two spellings, an array by position or an object by name. The array is also
        // produced too short, with no element or with the id alone.
        if (chance(30)) {
            switch (below(4)) {
                case 0:
                    return "[]";
                case 1:
                    return "[" + id() + "]";
                default:
                    return "[" + space() + id() + "," + space() + title() + space() + "]";
            }
        }
        // Each member is drawn separately, so the id or title may be missing, and "{}" is
        // possible.
        std::vector<std::string> members;
        if (chance(90))
            members.push_back("\"id\":" + space() + id());
        if (chance(90))
            members.push_back("\"title\":" + space() + title());
        if (chance(20))
            members.push_back(string() + ":" + value(3));
        // Usually a second id. After the shuffle it may stand before or after the first, so the
        // readers must treat a repeat alike in either order.
        if (chance(3))
            members.push_back("\"id\":1");
        std::shuffle(members.begin(), members.end(), random_);
        return "{" + join(members) + "}";
    }

    std::string items() {
        std::vector<std::string> records;
        for (std::size_t n = below(5); n > 0; --n)
            records.push_back(record());
        return "[" + space() + join(records) + space() + "]";
    }

    std::string dark() { return chance(95) ? (chance(50) ? "true" : "false") : value(2); }

    std::string document() {
        const std::string schema = chance(90) ? std::to_string(below(10)) : number();
        const std::string next_id = chance(90) ? std::to_string(below(3000)) : number();
        // The array form of the whole document: schema, next_id, items and, half the time, dark at
        // the end.
        if (chance(20)) {
            std::string text = "[" + schema + "," + space() + next_id + "," + space() + items();
            if (chance(50))
                text += "," + dark();
            return space() + text + space() + "]" + space();
        }
        std::vector<std::string> members = {"\"schema\":" + space() + schema,
                                            "\"next_id\":" + space() + next_id,
                                            "\"items\":" + space() + items()};
        if (chance(60))
            members.push_back("\"dark\":" + space() + dark());
        for (std::size_t n = below(3); n > 0; --n)
            members.push_back(string() + space() + ":" + space() + value(1));
        if (chance(5))
            members.push_back("\"sch\\u0065ma\":1");
        // Drops one member of whatever was collected, required or not. The list holds at least
        // three here, so below() gets a valid size.
        if (chance(5))
            members.erase(members.begin() + static_cast<std::ptrdiff_t>(below(members.size())));
        std::shuffle(members.begin(), members.end(), random_);
        return space() + "{" + space() + join(members) + space() + "}" + space();
    }

    // A byte or a span changed: what a hand edit, a bad disk or a cut-off copy leaves.
    void damage(std::string& text) {
        static const char interesting[] = {'{',    '}',    '[',    ']',    ',',    ':',    '"',    '\\',
                                           '0',    '1',    '9',    '-',    '+',    '.',    'e',    'E',
                                           't',    'f',    'n',    'u',    ' ',    '\n',   '\t',   '\f',
                                           '\x00', '\x1f', '\x7f', '\x80', '\xbf', '\xc0', '\xc3', '\xd0',
                                           '\xe0', '\xed', '\xef', '\xf0', '\xf4', '\xf5', '\xff'};
        // The array is a list of characters without a terminator, so its size counts just the
        // listed bytes, and the zero byte among them is deliberate. Adding a char, not a C string,
        // keeps that zero in the text.
        const auto any_byte = [&] { return interesting[below(std::size(interesting))]; };
        // An earlier round may have cut the text to nothing, and below(0) would divide by zero.
        if (text.empty()) {
            text += any_byte();
            return;
        }
        const std::size_t at = below(text.size());
        // The span stays inside the text: with 10 bytes and at = 7, min(8, 3) allows a length of 1
        // to 3.
        const std::size_t length = 1 + below(std::min<std::size_t>(8, text.size() - at));
        switch (below(6)) {
            case 0:
                // May draw the byte already there, so a damaged variant can equal its document or
                // still be valid.
                text[at] = any_byte();
                break;
            case 1:
                text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), any_byte());
                break;
            case 2:
                text.erase(at, 1);
                break;
            case 3:
                text.erase(at, length);
                break;
            case 4:
                text.insert(at, text.substr(at, length));
                break;
            // Cuts off everything from at onwards; at = 0 leaves an empty text.
            default:
                text.resize(at);
                break;
        }
    }

  private:
    std::string join(const std::vector<std::string>& parts) {
        std::string text;
        for (std::size_t i = 0; i < parts.size(); ++i)
            text += (i > 0 ? "," + space() : "") + parts[i];
        return text;
    }

    // The one source of all choices. Adding, removing or reordering a draw changes everything
    // after it for the same seed. Operands of + may be evaluated in any order, so a seed repeats
    // its document within one build but not necessarily under another compiler.
    std::mt19937_64 random_;
};

// Makes a text printable for a failure message. Long ones keep their first and last 200 bytes;
// both halves are under the limit, so the recursion goes one level deep.
std::string shown(std::string_view text) {
    if (text.size() > 400)
        return shown(text.substr(0, 200)) + " ... " + shown(text.substr(text.size() - 200));
    std::string out;
    for (const char c : text) {
        // Where char is signed, a byte such as E9 would be negative and print as ffffffe9,
        // overrunning the four characters meant for it.
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped as well, so a \x in the output always stands for one byte of
        // the text.
        if (byte < 0x20 || byte >= 0x7f || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

// Both readers on one text; false (with a failure reported) when they differ.
bool agree(std::string_view text, std::size_t piece) {
    const Result<DataEnvelope> judge = simdjson_reader::parse_envelope(text);
    const Result<DataEnvelope> whole = parse_envelope(text);
    const EnvelopeRead in_pieces = read_in_pieces(text, piece);
    EXPECT_EQ(whole.ok(), judge.ok()) << shown(text) << (judge ? "" : "\njudge: " + judge.error());
    EXPECT_EQ(in_pieces.envelope.ok(), judge.ok()) << "pieces of " << piece << ": " << shown(text);
    // The values below may be taken only when all three reads succeeded, so differing outcomes end
    // here.
    if (whole.ok() != judge.ok() || in_pieces.envelope.ok() != judge.ok())
        return false;
    if (judge) {
        EXPECT_EQ(*whole, *judge) << shown(text);
        EXPECT_EQ(*in_pieces.envelope, *judge) << shown(text);
        return *whole == *judge && *in_pieces.envelope == *judge;
    }
    // A refused text must also be reported as blank exactly when it is empty or holds nothing but
    // JSON white space. A form feed doesn't count as such. The wording of errors is not compared.
    const bool blank = text.find_first_not_of(" \t\n\r") == std::string_view::npos;
    EXPECT_EQ(in_pieces.blank, blank) << shown(text);
    return in_pieces.blank == blank;
}

TEST(ReaderAgreement, GeneratedAndDamagedDocuments) {
    constexpr int documents = 4000;
    constexpr int damaged_per_document = 6;
    int accepted = 0, refused = 0, disagreements = 0;
    // Stops after the document that brings the count to five, so one fault doesn't flood the
    // output with thousands of failures. The check is made between documents, so all seven
    // variants of the current one still run.
    for (int seed = 0; seed < documents && disagreements < 5; ++seed) {
        Texts texts(static_cast<std::uint64_t>(seed));
        const std::string document = texts.document();
        for (int variant = 0; variant <= damaged_per_document; ++variant) {
            // Every variant starts from the undamaged document, so damage doesn't pile up. Variant
            // 0 stays whole; the others get one to three changes.
            std::string text = document;
            for (int n = variant == 0 ? 0 : 1 + static_cast<int>(texts.below(3)); n > 0; --n)
                texts.damage(text);
            // At least 1, since a piece of zero bytes would look like the end of the text.
            const std::size_t piece = 1 + texts.below(16);
            if (!agree(text, piece))
                ++disagreements;
            (simdjson_reader::parse_envelope(text) ? accepted : refused) += 1;
        }
    }
    // Both outcomes must be common, or the comparison proves little.
    EXPECT_GT(accepted, documents / 2);
    // 4000 documents in 7 variants make 28000 texts; more than 2000 must be accepted and more than
    // 4000 refused.
    EXPECT_GT(refused, documents);
}

// Nesting at the limit and one past it, in a skipped member of the document and of a record.
TEST(ReaderAgreement, NestingAroundTheLimit) {
    // The document puts one container around the value and the record puts three, so total depths
    // run from 1019 to 1027 and from 1021 to 1029. Only agreement is checked, not at which depth
    // refusal begins.
    for (int levels = 1018; levels <= 1026; ++levels) {
        const auto repeated = [&](const char* text) {
            std::string all;
            for (int i = 0; i < levels; ++i)
                all += text;
            return all;
        };
        // The innermost array empty or holding a value, and objects: an empty one adds no level.
        for (const std::string& value : {repeated("[") + repeated("]"), repeated("[") + "1" + repeated("]"),
                                         repeated("{\"a\":") + "1" + repeated("}")}) {
            EXPECT_TRUE(agree("{\"x\":" + value + ",\"schema\":1,\"next_id\":1,\"items\":[]}", 4096))
                << levels;
            EXPECT_TRUE(agree("[1,1,[{\"x\":" + value + "}]]", 4096)) << levels;
        }
    }
}

}  // namespace

}  // namespace store
