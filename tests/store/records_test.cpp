// The list operations: trimming, ids, order, and what each leaves alone.

#include <gtest/gtest.h>

#include <algorithm>

#include "store/store.h"

namespace store {

namespace {

App with_ids(std::vector<std::uint64_t> ids, std::uint64_t next_id) {
    App app;
    for (const std::uint64_t id : ids)
        app.items.push_back({id, "r" + std::to_string(id)});
    app.next_id = next_id;
    return app;
}

std::vector<std::uint64_t> ids_of(const App& app) {
    std::vector<std::uint64_t> ids;
    for (const Item& item : app.items)
        ids.push_back(item.id);
    return ids;
}

TEST(AddRecord, OnlyWhiteSpaceIsRefusedAndChangesNothingElse) {
    // Tab, LF, VT, FF, CR, space, U+0085, U+00A0, U+1680, U+2000, U+200A, U+2028, U+2029, U+202F, U+205F,
    // U+3000.
    const std::string blank =
        "\t\n\v\f\r \xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF"
        "\xE2\x81\x9F\xE3\x80\x80";
    for (const std::string& text : {std::string(), std::string("   "), blank}) {
        App app = with_ids({1}, 2);
        app.new_title = text;
        add_record(app);
        EXPECT_EQ(app.error_text, "Введите текст записи");
        EXPECT_EQ(app.new_title, text);
        EXPECT_EQ(ids_of(app), std::vector<std::uint64_t>{1});
        EXPECT_EQ(app.next_id, 2u);
        EXPECT_FALSE(app.dirty);
    }
}

TEST(AddRecord, TrimsUnicodeWhiteSpaceButKeepsTheInside) {
    App app;
    app.new_title = "\xE3\x80\x80\xC2\xA0 a \t\xE2\x80\x83 b\xC2\x85\n";
    add_record(app);
    ASSERT_EQ(app.items.size(), 1u);
    EXPECT_EQ(app.items[0].title, "a \t\xE2\x80\x83 b");
    EXPECT_EQ(app.new_title, "");
    EXPECT_TRUE(app.dirty);

    // Zero-width space (U+200B) and Mongolian vowel separator (U+180E) are not white space.
    app.new_title = "\xE2\x80\x8Bx\xE1\xA0\x8E";
    add_record(app);
    EXPECT_EQ(app.items[1].title, "\xE2\x80\x8Bx\xE1\xA0\x8E");

    // An overlong encoding of a space is no space: it stays, as any stray byte does.
    app.new_title = "\xC0\xA0y\xC0\xA0";
    add_record(app);
    EXPECT_EQ(app.items[2].title, "\xC0\xA0y\xC0\xA0");
}

TEST(AddRecord, IdsComeFromNextIdAndZeroMeansOne) {
    App app = with_ids({}, 0);
    app.new_title = "a";
    add_record(app);
    app.new_title = "b";
    add_record(app);
    EXPECT_EQ(ids_of(app), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(app.next_id, 3u);
}

TEST(AddRecord, EarlierMessageStaysAfterASuccessfulAdd) {
    App app;
    add_record(app);
    app.new_title = "text";
    add_record(app);
    EXPECT_EQ(app.items.size(), 1u);
    EXPECT_EQ(app.error_text, "Введите текст записи");
}

TEST(ClearRecords, KeepsTheNumberingAndMarksDirtyEvenWhenEmpty) {
    App app = with_ids({1, 2, 3, 4}, 5);
    clear_records(app);
    EXPECT_TRUE(app.items.empty());
    EXPECT_TRUE(app.dirty);
    app.new_title = "next";
    add_record(app);
    EXPECT_EQ(ids_of(app), std::vector<std::uint64_t>{5});

    App empty;
    clear_records(empty);
    EXPECT_TRUE(empty.dirty);
}

TEST(DeleteRecord, RemovesThatRecordAloneWhereIdsRepeatAndKeepsOrder) {
    App app = with_ids({1, 2, 3, 2, 0}, 4);
    app.items[3].title = "the second 2";
    delete_record(app, app.items[3].key);
    EXPECT_EQ(ids_of(app), (std::vector<std::uint64_t>{1, 2, 3, 0}));
    EXPECT_NE(app.items[1].title, "the second 2");
    EXPECT_EQ(app.next_id, 4u);
    EXPECT_TRUE(app.dirty);

    App untouched = with_ids({1}, 2);
    delete_record(untouched, new_record_key());  // a key no record of the list has
    EXPECT_EQ(ids_of(untouched), std::vector<std::uint64_t>{1});
    EXPECT_TRUE(untouched.dirty);
}

TEST(RecordKey, EveryRecordHasOneOfItsOwnThatCopiesKeepAndTheFileNeverSees) {
    App app = with_ids({0, 0, 0}, 1);
    app.new_title = "added";
    add_record(app);
    std::vector<RecordKey> keys;
    for (const Item& item : app.items)
        keys.push_back(item.key);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << "keys repeat";

    const Item copy = app.items[1];
    EXPECT_EQ(copy.key, app.items[1].key);
    // Records are equal by what the file holds, whatever their keys.
    EXPECT_EQ(Item({0, ""}), Item({0, ""}));
    const Result<DataEnvelope> read = parse_envelope(serialize_envelope(app));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->items, app.items);
    EXPECT_NE(read->items[0].key, app.items[0].key) << "a record read is a record of its own";
    EXPECT_EQ(serialize_envelope(app).find("key"), std::string::npos);
}

}  // namespace

}  // namespace store
