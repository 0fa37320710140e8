// The reader's rules: a table of texts it accepts (with what it reads) and texts it refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "read_in_pieces.h"
#include "store/envelope_pieces.h"
#include "store/store.h"

namespace store {

namespace {

// A row of the accepting table. Its text is read once as a whole and again in pieces, and both
// ways must give the same `expected`.
struct Accepted {
    // Becomes part of the test's name, so it must be unique within the table and hold only
    // letters, digits and underscores, or GoogleTest rejects the suite.
    const char* name;
    std::string text;
    DataEnvelope expected;
};

// A document with every required member, and `extra` spliced in before the closing brace.
std::string with(const std::string& extra) {
    // The comma has to come with `extra`, as none is put in here: with(",\"x\":1") ends in
    // `[],"x":1}`, while with("") is a complete document without `dark`. Nothing is escaped or
    // checked, which lets the refusing table splice in broken members too.
    return "{\"schema\": 1, \"next_id\": 2, \"items\": []" + extra + "}";
}

// `dark` defaults to true because the reader is expected to give true when the member is missing.
// Rows whose text has no `dark` rely on that.
DataEnvelope envelope(std::uint32_t schema, std::uint64_t next_id, std::vector<Item> items,
                      bool dark = true) {
    return DataEnvelope{schema, next_id, std::move(items), dark};
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type. Without it a failing row would be shown as raw bytes.
void PrintTo(const Accepted& accepted, std::ostream* out) {
    *out << accepted.name;
}

class ReaderAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(ReaderAccepts, AndReads) {
    auto parsed = parse_envelope(GetParam().text);
    // The next line dereferences the result, so a refused text has to end the test here.
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(*parsed, GetParam().expected);

    for (const std::size_t piece : {1, 7, 1 << 20}) {  // as start-up reads it
        EnvelopeRead in_pieces = read_in_pieces(GetParam().text, piece);
        ASSERT_TRUE(in_pieces.envelope) << in_pieces.envelope.error();
        EXPECT_EQ(*in_pieces.envelope, GetParam().expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReaderAccepts,
    ::testing::Values(
        Accepted{
            "CrLfSpacesAndOtherOrder",
            "\r\n \t{\r\n  \"dark\" : false ,\r\n  \"items\":[ ],\"next_id\":5,\r\n\"schema\":7 }\r\n\t ",
            envelope(7, 5, {}, false)},
        Accepted{"DarkMissingMeansTrue", with(""), envelope(1, 2, {})},
        Accepted{"LargestValues",
                 "{\"schema\":4294967295,\"next_id\":18446744073709551615,\"items\":[{\"id\":"
                 "18446744073709551615}]}",
                 envelope(4294967295u, 18446744073709551615u, {{18446744073709551615u, ""}})},
        Accepted{"UnknownMembersOfAnyKindSkipped",
                 with(",\"version\":{\"a\":[1,{\"b\":null}]},\"x\":-0,\"x\":1e400,\"y\":-1.5e-7,"
                      "\"z\":123456789012345678901234567890,\"w\":-123456789012345678901234567890,"
                      "\"Schema\":\"not ours\",\"s\":\"-0 in a string\""),
                 envelope(1, 2, {})},
        Accepted{"RecordObjectsWithDefaultsAndUnknownMembers",
                 "{\"schema\":1,\"next_id\":0,\"items\":[{\"title\":\"a\"},{},{\"note\":[],\"title\":\"b\","
                 "\"id\":4}]}",
                 envelope(1, 0, {{0, "a"}, {0, ""}, {4, "b"}})},
        Accepted{"RecordArrays", "{\"schema\":1,\"next_id\":9,\"items\":[[],[3],[8,\"t\"]]}",
                 envelope(1, 9, {{0, ""}, {3, ""}, {8, "t"}})},
        Accepted{"EscapesDecodedIncludingSurrogatePairs",
                 "{\"schema\":1,\"next_id\":1,\"items\":[[1,\"\\u0041\\/\\u00e9\\ud83d\\ude00\\n\"]],"
                 "\"\\u0064ark\":false}",
                 envelope(1, 1, {{1, "A/é😀\n"}}, false)},
        Accepted{"ZerosBesideMinusZeroInStrings",
                 "{\"schema\":0,\"next_id\":0,\"items\":[{\"id\":0,\"title\":\"a\\\"-0\\\\\"}],\"x\":[-0]}",
                 envelope(0, 0, {{0, "a\"-0\\"}})},
        Accepted{"ArrayFormThreeElements", "[3, 4, [[1, \"x\"]]]", envelope(3, 4, {{1, "x"}})},
        Accepted{"ArrayFormFourElements", "[1, 1, [], false]", envelope(1, 1, {}, false)}),
    [](const auto& info) { return std::string(info.param.name); });

struct Refused {
    const char* name;
    // Carries its own length, which NulAfter needs: as a C string its last byte would be lost and
    // the row would become a text the reader accepts.
    std::string text;
};

void PrintTo(const Refused& refused, std::ostream* out) {
    *out << refused.name;
}

class ReaderRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(ReaderRefuses, TheWholeText) {
    auto parsed = parse_envelope(GetParam().text);
    EXPECT_FALSE(parsed) << "accepted: " << GetParam().text;
    // EXPECT_FALSE lets the test go on after an accepted text, and then there is no error to ask
    // for.
    if (!parsed)
        EXPECT_FALSE(parsed.error().empty());
    // Only the refusal is compared here, so the message may differ from that of the whole read.
    for (const std::size_t piece : {1, 7, 1 << 20})  // as start-up reads it
        EXPECT_FALSE(read_in_pieces(GetParam().text, piece).envelope) << piece;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReaderRefuses,
    ::testing::Values(
        // Around the document.
        Refused{"Empty", ""}, Refused{"OnlyWhiteSpace", " \r\n\t"},
        Refused{"ByteOrderMark", "\xEF\xBB\xBF" + with("")}, Refused{"TextAfter", with("") + " x"},
        Refused{"FormFeedAfter", with("") + "\f"}, Refused{"SecondDocument", with("") + with("")},
        Refused{"NulAfter", with("") + std::string(1, '\0')},
        // Shape of the document.
        Refused{"Scalar", "1"}, Refused{"String", "\"x\""}, Refused{"EmptyArray", "[]"},
        Refused{"ArrayFormTwoElements", "[1, 1]"}, Refused{"ArrayFormFiveElements", "[1, 1, [], true, 0]"},
        Refused{"ArrayFormWrongOrder", "[1, [], 1]"},
        Refused{"SchemaMissing", "{\"next_id\":1,\"items\":[]}"},
        Refused{"NextIdMissing", "{\"schema\":1,\"items\":[]}"},
        Refused{"ItemsMissing", "{\"schema\":1,\"next_id\":1}"},
        Refused{"SchemaTwice", with(",\"schema\":1")}, Refused{"NextIdTwice", with(",\"next_id\":2")},
        Refused{"ItemsTwice", with(",\"items\":[]")},
        Refused{"DarkTwice", with(",\"dark\":true,\"dark\":true")},
        Refused{"EscapedNameTwice", with(",\"sch\\u0065ma\":1")},
        // Values.
        Refused{"SchemaAboveRange", "{\"schema\":4294967296,\"next_id\":1,\"items\":[]}"},
        Refused{"NextIdAboveRange", "{\"schema\":1,\"next_id\":18446744073709551616,\"items\":[]}"},
        Refused{"NextIdHuge", "{\"schema\":1,\"next_id\":123456789012345678901234567890,\"items\":[]}"},
        Refused{"NextIdNegative", "{\"schema\":1,\"next_id\":-1,\"items\":[]}"},
        Refused{"NextIdMinusZero", "{\"schema\":1,\"next_id\":-0,\"items\":[]}"},
        Refused{"SchemaMinusZero", "[-0,1,[]]"},
        Refused{"NextIdFraction", "{\"schema\":1,\"next_id\":1.0,\"items\":[]}"},
        Refused{"NextIdExponent", "{\"schema\":1,\"next_id\":1e0,\"items\":[]}"},
        Refused{"NextIdQuoted", "{\"schema\":1,\"next_id\":\"3\",\"items\":[]}"},
        Refused{"NextIdNull", "{\"schema\":1,\"next_id\":null,\"items\":[]}"},
        Refused{"NextIdPlusSign", "{\"schema\":1,\"next_id\":+1,\"items\":[]}"},
        Refused{"DarkNull", with(",\"dark\":null")}, Refused{"DarkQuoted", with(",\"dark\":\"true\"")},
        Refused{"DarkNumber", with(",\"dark\":1")},
        Refused{"ItemsNull", "{\"schema\":1,\"next_id\":1,\"items\":null}"},
        Refused{"ItemsObject", "{\"schema\":1,\"next_id\":1,\"items\":{}}"},
        // Records.
        Refused{"RecordNumber", "[1,1,[5]]"}, Refused{"RecordString", "[1,1,[\"x\"]]"},
        Refused{"RecordNull", "[1,1,[null]]"}, Refused{"RecordArrayThreeElements", "[1,1,[[1,\"a\",2]]]"},
        Refused{"RecordArrayTitleFirst", "[1,1,[[\"a\"]]]"},
        Refused{"RecordIdTwice", "[1,1,[{\"id\":1,\"id\":2}]]"},
        Refused{"RecordTitleTwice", "[1,1,[{\"title\":\"a\",\"title\":\"a\"}]]"},
        Refused{"RecordIdMinusZero", "[1,1,[{\"id\":-0}]]"}, Refused{"RecordIdFraction", "[1,1,[[2.5]]]"},
        Refused{"RecordTitleNull", "[1,1,[{\"title\":null}]]"}, Refused{"RecordTitleNumber", "[1,1,[[1,5]]]"},
        // Grammar and encoding.
        Refused{"InvalidUtf8InSkippedMember", with(",\"x\":\"caf\xE9\"")},
        Refused{"InvalidUtf8InTitle", "[1,1,[[1,\"\xC0\xAF\"]]]"},
        Refused{"LoneSurrogateEscape", "[1,1,[[1,\"\\ud800\"]]]"},
        Refused{"TrailingComma", "{\"schema\":1,\"next_id\":1,\"items\":[],}"},
        Refused{"Comment", "{\"schema\":1,/* c */\"next_id\":1,\"items\":[]}"},
        Refused{"SingleQuotes", "{'schema':1,\"next_id\":1,\"items\":[]}"},
        Refused{"UnescapedControlCharacter", "[1,1,[[1,\"a\tb\"]]]"}, Refused{"LeadingZero", "[1,01,[]]"},
        Refused{"MalformedNumberInSkippedMember", with(",\"x\":1.")},
        Refused{"Unclosed", "{\"schema\":1,\"next_id\":1,\"items\":[]"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A text whose read fails after `readable` bytes, whatever the reader has made of them so far.
EnvelopeRead read_failing_after(std::string_view text, std::size_t readable) {
    // Kept outside the lambda and captured by reference, so the position survives from one call to
    // the next.
    std::size_t at = 0;
    // The return type is spelled out because the body returns both a Failure and a count, from
    // which none could be deduced.
    return read_envelope_in_pieces([&](char* into, std::size_t room) -> Result<std::size_t> {
        // The end of the text is never reported: once `readable` bytes are given, the next call
        // fails, even when they were the whole text.
        if (at >= readable)
            return Failure{"Input/output error (os error 5)"};
        // Here `at` is below `readable`, so the subtraction cannot wrap. With `readable` 12 and
        // enough room the calls give 5, 5 and 2 bytes, then the failure. `readable` must not
        // exceed the text's size, or the count would claim bytes that were not copied.
        const std::size_t count = std::min({std::size_t{5}, room, readable - at});
        text.copy(into, count, at);
        at += count;
        return count;
    });
}

TEST(ReaderInPieces, AFailedReadIsNeitherARefusalNorABlankText) {
    const std::string good = with("");
    // The -1 is refused near the start, while the read fails only after 133 of the 136 bytes. A
    // reader that stopped at the refusal would never meet the failure and would not pass.
    const std::string bad = "{\"schema\":-1," + std::string(100, ' ') + "\"next_id\":1,\"items\":[]}";
    struct Case {
        const char* name;
        std::string text;
        std::size_t readable;
    };
    // With `good` at 40 bytes, the first row fails after 20. The second has delivered a complete
    // valid document and must still give no envelope. The last has seen two spaces only, which
    // must not pass for a blank text.
    for (const Case& c :
         {Case{"in the middle", good, good.size() / 2}, Case{"after the last byte", good, good.size()},
          Case{"after a refusal", bad, bad.size() - 3}, Case{"before anything", good, 0},
          Case{"in white space", "   " + good, 2}}) {
        const EnvelopeRead read = read_failing_after(c.text, c.readable);
        EXPECT_EQ(read.unreadable, "Input/output error (os error 5)") << c.name;
        EXPECT_FALSE(read.envelope) << c.name;
        EXPECT_FALSE(read.blank) << c.name;
    }
}

TEST(ReaderInPieces, TellsABlankTextFromARefusedOne) {
    // These are refused in the table above as well; `blank` is what tells them apart. At one byte
    // a piece, the last text is known to be blank only after four pieces.
    for (const std::string blank : {"", " ", "\r\n\t "}) {
        const EnvelopeRead read = read_in_pieces(blank, 1);
        EXPECT_FALSE(read.envelope);
        EXPECT_TRUE(read.blank);
        EXPECT_FALSE(read.unreadable);
    }
    // Near misses of a blank text: white space before content, a byte order mark, which is not
    // white space, valid JSON of the wrong shape, and a document that breaks off.
    for (const std::string refused : {" x", "\xEF\xBB\xBF", "[]", " {"}) {
        const EnvelopeRead read = read_in_pieces(refused, 1);
        EXPECT_FALSE(read.envelope) << refused;
        EXPECT_FALSE(read.blank) << refused;
        // A refusal is the outcome with neither mark set: no envelope, not blank, and no read
        // error.
        EXPECT_FALSE(read.unreadable) << refused;
    }
}

}  // namespace

}  // namespace store
