// The data file's exact text, and that the reader gives back what the writer wrote.

#include <gtest/gtest.h>

#include <limits>

#include "store/store.h"

namespace store {

namespace {

DataEnvelope state(std::vector<Item> items, std::uint64_t next_id, bool dark) {
    DataEnvelope document;
    document.items = std::move(items);
    document.next_id = next_id;
    document.dark = dark;
    return document;
}

TEST(EnvelopeWriter, EmptyStateIsTheSixLineText) {
    const std::string text = serialize_envelope(DataEnvelope{});
    EXPECT_EQ(text,
              "{\n"
              "  \"schema\": 1,\n"
              "  \"next_id\": 1,\n"
              "  \"items\": [],\n"
              "  \"dark\": true\n"
              "}");
    EXPECT_EQ(text.size(), 64u);
}

TEST(EnvelopeWriter, TwoRecordsLayout) {
    EXPECT_EQ(serialize_envelope(state({{1, "x"}, {2, "y"}}, 3, false)),
              "{\n"
              "  \"schema\": 1,\n"
              "  \"next_id\": 3,\n"
              "  \"items\": [\n"
              "    {\n"
              "      \"id\": 1,\n"
              "      \"title\": \"x\"\n"
              "    },\n"
              "    {\n"
              "      \"id\": 2,\n"
              "      \"title\": \"y\"\n"
              "    }\n"
              "  ],\n"
              "  \"dark\": false\n"
              "}");
}

TEST(EnvelopeWriter, EscapesOnlyWhatMustBeEscaped) {
    const std::string title = "\"\\\b\t\n\f\r\x01\x1b\x1f\x7f/Жё😀";
    const std::string text = serialize_envelope(state({{0, title}}, 0, true));
    EXPECT_NE(text.find("\"title\": \"\\\"\\\\\\b\\t\\n\\f\\r\\u0001\\u001b\\u001f\x7f/Жё😀\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"next_id\": 0,"), std::string::npos);
    EXPECT_NE(text.find("\"id\": 0,"), std::string::npos);
}

TEST(EnvelopeWriter, AwkwardTitlesAndExtremeNumbersRoundTrip) {
    std::string every_ascii;
    for (int c = 0; c < 0x80; ++c)
        every_ascii += static_cast<char>(c);
    const std::vector<std::string> titles = {
        "",
        "plain",
        "quote \" and reverse solidus \\",
        "tab\tline\nbreak\r\n",
        std::string("nul \0 inside", 12),
        "\x1f",
        "/path/like/",
        "Кириллица и ещё немного",
        "emoji 😀👍🏽 и 𝄞",
        "\x7f",
        "sixteen chars ok\"then more than eight bytes\\after an escape\x01",
        every_ascii,
    };
    DataEnvelope document;
    document.schema = std::numeric_limits<std::uint32_t>::max();
    document.next_id = std::numeric_limits<std::uint64_t>::max();
    document.dark = false;
    std::uint64_t id = std::numeric_limits<std::uint64_t>::max() - 20;
    for (const std::string& title : titles)
        document.items.push_back({id++, title});
    document.items.push_back({0, "zero id"});

    auto parsed = parse_envelope(serialize_envelope(document));
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->schema, document.schema);
    EXPECT_EQ(parsed->next_id, document.next_id);
    EXPECT_EQ(parsed->dark, document.dark);
    EXPECT_EQ(parsed->items, document.items);
}

// Bytes that are no UTF-8 would make the whole file unreadable; they are written as U+FFFD.
TEST(EnvelopeWriter, TitleThatIsNotUtf8StillGivesAReadableFile) {
    const DataEnvelope document =
        state({{1, "caf\xE9 \"x\""}, {2, "\xD0\xB6\xD0"}, {3, "\xED\xA0\x80!\xF4\x90\x80\x80"}, {4, "ok ж"}},
              5, true);
    auto parsed = parse_envelope(serialize_envelope(document));
    ASSERT_TRUE(parsed) << parsed.error();
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_EQ(parsed->items,
              (std::vector<Item>{{1, "caf" + replacement + " \"x\""},
                                 {2, "\xD0\xB6" + replacement},
                                 {3, replacement + replacement + replacement + "!" + replacement +
                                         replacement + replacement + replacement},
                                 {4, "ok ж"}}));
}

TEST(EnvelopeWriter, ManyTitlesWithEscapesInALargeList) {
    DataEnvelope document;
    for (std::uint64_t id = 1; id <= 3000; ++id) {
        document.items.push_back(
            {id, id % 2 ? "\"quoted\" \\ " + std::to_string(id) : "plain " + std::to_string(id)});
    }
    const std::string text = serialize_envelope(document);
    EXPECT_NE(text.find("\"title\": \"\\\"quoted\\\" \\\\ 2999\""), std::string::npos);
    auto parsed = parse_envelope(text);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->items, document.items);
}

// The save checks the text's size against the reader's limit without forming the text: the size
// must be the written text's to the byte, whichever way it is found (the titles' lengths alone, or
// a scan for escapes and stray bytes).
TEST(EnvelopeWriter, TextSizeIsTheWrittenSizeAndTheLimitIsExact) {
    const std::vector<DataEnvelope> documents = {
        DataEnvelope{},
        state({{0, ""}}, 1, false),
        state({{1, "caf\xE9 \"x\""}, {22, "\x01\x02\x03"}, {333, "ok ж"}, {18446744073709551615u, "\\\\"}}, 7,
              true),
        state({{9, std::string(1000, '\x1f')}, {10, std::string(999, '\xff')}, {11, std::string(3000, 'a')}},
              4294967295u, false),
    };
    for (const DataEnvelope& document : documents) {
        const std::uint64_t size = serialize_envelope(document).size();
        EXPECT_EQ(envelope_text_size(document), size);
        EXPECT_TRUE(envelope_text_fits(document, size));
        EXPECT_FALSE(envelope_text_fits(document, size - 1));
        // Limits on either side of what the titles' lengths alone can settle.
        EXPECT_TRUE(envelope_text_fits(document, size * 6));
        EXPECT_FALSE(envelope_text_fits(document, size / 7));
    }
}

// What the reader takes as the most records a data file can hold is what the writer's shortest
// record allows in the largest file the reader reads.
TEST(EnvelopeWriter, TheShortestRecordIsTheOneTheReadersLimitAssumes) {
    const DataEnvelope one = state({{0, ""}}, 1, true);
    const DataEnvelope two = state({{0, ""}, {0, ""}}, 1, true);
    EXPECT_EQ(serialize_envelope(two).size() - serialize_envelope(one).size(), shortest_written_record);
}

}  // namespace

}  // namespace store
