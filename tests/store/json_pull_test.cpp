// The pull reader on its own, where the data file's documents cannot reach it: containers the
// caller opens count towards the nesting limit and give their level back when they close, and a
// value or a member's name reads the same wherever a piece of the text ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "store/json_pull.h"

namespace store {

namespace {

// A reader of `text` that hands it on in pieces cut at `cuts` (ascending), then in one piece.
ReadPiece pieces_of(std::string_view text, std::vector<std::size_t> cuts, std::size_t& at) {
    return [text, cuts, &at](char* into, std::size_t room) -> Result<std::size_t> {
        std::size_t until = text.size();
        for (const std::size_t cut : cuts) {
            if (cut > at) {
                until = cut;
                break;
            }
        }
        const std::size_t count = std::min(room, until - at);
        text.copy(into, count, at);
        at += count;
        return count;
    };
}

// Everything the reader hands out, in order, as text.
std::string pulled(JsonPull& json) {
    std::string out;
    const auto value = [&](const auto& self) -> bool {
        switch (json.peek()) {
            case JsonKind::object: {
                std::string_view name;
                out += "{";
                if (!json.open_object())
                    return false;
                while (json.next_member(name)) {
                    out += "<" + std::string(name) + ">";
                    if (!self(self))
                        return false;
                }
                out += "}";
                return !json.failed();
            }
            case JsonKind::array:
                out += "[";
                if (!json.open_array())
                    return false;
                while (json.next_element())
                    if (!self(self))
                        return false;
                out += "]";
                return !json.failed();
            case JsonKind::string: {
                std::string text;
                out += json.string(text) ? "'" + text + "'" : "";
                return !json.failed();
            }
            case JsonKind::number: {
                JsonNumber number;
                if (!json.number(number))
                    return false;
                out += number.plain && number.fits ? std::to_string(number.value) : std::string("n");
                out += number.plain ? "" : "~";
                return true;
            }
            case JsonKind::boolean: {
                bool b = false;
                out += json.boolean(b) ? (b ? "T" : "F") : "";
                return !json.failed();
            }
            default:
                out += "?";
                return json.skip_value();
        }
    };
    if (!value(value))
        return "refused: " + json.error();
    return out;
}

// `text` read through, every array and object opened by the caller.
std::string read_through(const std::string& text) {
    std::size_t at = 0;
    const ReadPiece read = pieces_of(text, {}, at);
    JsonPull json(read, text.size());
    return pulled(json);
}

std::string nested(std::size_t levels, const std::string& innermost) {
    return std::string(levels, '[') + innermost + std::string(levels, ']');
}

// `opened` arrays opened by the caller one in another, then `skipped` more in them skipped whole.
bool open_then_skip(std::size_t opened, std::size_t skipped) {
    const std::string text = nested(opened, nested(skipped, "null"));
    std::size_t at = 0;
    const ReadPiece read = pieces_of(text, {}, at);
    JsonPull json(read, text.size());
    for (std::size_t level = 0; level < opened; ++level)
        if (!json.open_array() || !json.next_element())
            return false;
    return json.skip_value();
}

TEST(JsonPull, ContainersTheCallerOpensCountTowardsTheNestingLimit) {
    constexpr std::size_t deepest = JsonPull::deepest_level;
    EXPECT_EQ(read_through(nested(deepest, "1")), nested(deepest, "1"));
    EXPECT_EQ(read_through(nested(deepest + 1, "1")), "refused: arrays and objects nest too deep");
    // An empty one adds no level.
    EXPECT_EQ(read_through(nested(deepest, "[]")), nested(deepest, "[]"));
    // What the caller opened and what a skipped value nests add up.
    EXPECT_TRUE(open_then_skip(deepest - 10, 10));
    EXPECT_FALSE(open_then_skip(deepest - 10, 11));
}

TEST(JsonPull, AContainerThatClosesGivesItsLevelBack) {
    // After many containers have closed, one nested to the very limit is still read.
    std::string text = "[";
    for (int i = 0; i < 50; ++i)
        text += "[{\"a\":[1]}],";
    text += nested(JsonPull::deepest_level - 1, "1") + "]";
    EXPECT_EQ(
        read_through(text), text.substr(0, 1) +
                                [] {
                                    std::string read;
                                    for (int i = 0; i < 50; ++i)
                                        read += "[{<a>[1]}]";
                                    return read;
                                }() +
                                nested(JsonPull::deepest_level - 1, "1") + "]");
}

// Cut in two at every place, the text reads as it does whole: names the piece ends right after,
// escapes, surrogate pairs and UTF-8 sequences cut in the middle, numbers and literals cut short.
TEST(JsonPull, ReadsTheSameWhereverAPieceEnds) {
    const std::string text =
        "{\"name\" :\"заголовок\\n\\u00e9\\ud83d\\ude00 😀\", \"sch\\u0065ma\":18446744073709551615,"
        " \"big\": 18446744073709551616, \"neg\": -0, \"frac\":1.5e-3, \"on\":true ,\"off\" : false,"
        "\"nothing\":null, \"list\":[ [], {}, [1, \"x\"]], \"ключ\":\"значение\"}";
    const std::string expected =
        "{<name>'заголовок\n\xC3\xA9😀 😀'<schema>18446744073709551615<big>n<neg>n~<frac>n~<on>T<off>F"
        "<nothing>?<list>[[]{}[1'x']]<ключ>'значение'}";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        std::size_t at = 0;
        const ReadPiece read = pieces_of(text, {cut}, at);
        JsonPull json(read, 0);
        EXPECT_EQ(pulled(json), expected) << "cut at " << cut;
        EXPECT_EQ(json.peek(), JsonKind::end);
    }
}

}  // namespace

}  // namespace store
