// The list operations: trimming, ids, order, and what each leaves alone.

#include <gtest/gtest.h>

#include <algorithm>

#include "store/store.h"

namespace store {

namespace {

// Builds a list by pushing items straight into the document instead of through add_record, so ids
// may repeat or be zero, next_id need not follow from them, and the session starts out not dirty.
// Titles derive from the id: 7 gives "r7".
Session with_ids(std::vector<std::uint64_t> ids, std::uint64_t next_id) {
    Session session;
    for (const std::uint64_t id : ids)
        session.document.items.push_back({id, "r" + std::to_string(id)});
    session.document.next_id = next_id;
    return session;
}

std::vector<std::uint64_t> ids_of(const Session& session) {
    std::vector<std::uint64_t> ids;
    for (const Item& item : session.document.items)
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
        // A fresh session for each text, so a change made by one refused add cannot hide in the
        // next round.
        Session session = with_ids({1}, 2);
        EXPECT_FALSE(add_record(session, text));
        EXPECT_EQ(ids_of(session), std::vector<std::uint64_t>{1});
        EXPECT_EQ(session.document.next_id, 2u);
        EXPECT_FALSE(session.dirty);
        // A refused add must leave no entry in the history either.
        EXPECT_TRUE(session.history.done.empty());
    }
}

TEST(AddRecord, TrimsUnicodeWhiteSpaceButKeepsTheInside) {
    Session session;
    // Only the two ends are cut: U+3000, U+00A0 and a space before the "a", U+0085 and a line feed
    // after the "b". The space, tab and U+2003 between the letters stay byte for byte.
    EXPECT_TRUE(add_record(session, "\xE3\x80\x80\xC2\xA0 a \t\xE2\x80\x83 b\xC2\x85\n"));
    // Stops the test here if the count is wrong, because the next line indexes the list.
    ASSERT_EQ(session.document.items.size(), 1u);
    EXPECT_EQ(session.document.items[0].title, "a \t\xE2\x80\x83 b");
    EXPECT_TRUE(session.dirty);

    // Zero-width space (U+200B) and Mongolian vowel separator (U+180E) are not white space.
    add_record(session, "\xE2\x80\x8Bx\xE1\xA0\x8E");
    EXPECT_EQ(session.document.items[1].title, "\xE2\x80\x8Bx\xE1\xA0\x8E");

    // An overlong encoding of a space is no space: it stays, as any stray byte does.
    add_record(session, "\xC0\xA0y\xC0\xA0");
    EXPECT_EQ(session.document.items[2].title, "\xC0\xA0y\xC0\xA0");
}

TEST(AddRecord, IdsComeFromNextIdAndZeroMeansOne) {
    // With next_id 0 the first record gets 1 and the second 2, which leaves 3 for the next.
    Session session = with_ids({}, 0);
    add_record(session, "a");
    add_record(session, "b");
    EXPECT_EQ(ids_of(session), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(session.document.next_id, 3u);
}

TEST(ClearRecords, KeepsTheNumberingAndMarksDirtyEvenWhenEmpty) {
    Session session = with_ids({1, 2, 3, 4}, 5);
    clear_records(session);
    EXPECT_TRUE(session.document.items.empty());
    EXPECT_TRUE(session.dirty);
    // The cleared ids 1 to 4 are not handed out again: numbering goes on at 5.
    add_record(session, "next");
    EXPECT_EQ(ids_of(session), std::vector<std::uint64_t>{5});

    Session empty;
    clear_records(empty);
    EXPECT_TRUE(empty.dirty);
}

TEST(DeleteRecord, RemovesThatRecordAloneWhereIdsRepeatAndKeepsOrder) {
    Session session = with_ids({1, 2, 3, 2, 0}, 4);
    session.document.items[3].title = "the second 2";
    delete_record(session, session.document.items[3].key);
    // The order shows which 2 went: losing the first would give 1, 3, 2, 0, and deleting by id
    // would give 1, 3, 0.
    EXPECT_EQ(ids_of(session), (std::vector<std::uint64_t>{1, 2, 3, 0}));
    EXPECT_NE(session.document.items[1].title, "the second 2");
    EXPECT_EQ(session.document.next_id, 4u);
    EXPECT_TRUE(session.dirty);

    Session untouched = with_ids({1}, 2);
    delete_record(untouched, new_record_key());  // a key no record of the list has
    EXPECT_EQ(ids_of(untouched), std::vector<std::uint64_t>{1});
    EXPECT_TRUE(untouched.dirty);
}

TEST(RecordKey, EveryRecordHasOneOfItsOwnThatCopiesKeepAndTheFileNeverSees) {
    // Equal ids leave the key as the only thing that must differ, for records built directly and
    // for one from add_record.
    Session session = with_ids({0, 0, 0}, 1);
    add_record(session, "added");
    std::vector<RecordKey> keys;
    for (const Item& item : session.document.items)
        keys.push_back(item.key);
    // adjacent_find compares neighbours only, so equal keys must first be brought together.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << "keys repeat";

    const Item copy = session.document.items[1];
    EXPECT_EQ(copy.key, session.document.items[1].key);
    // Records are equal by what the file holds, whatever their keys.
    EXPECT_EQ(Item({0, ""}), Item({0, ""}));
    const Result<DataEnvelope> read = parse_envelope(serialize_envelope(session.document));
    ASSERT_TRUE(read);
    // Holds although the keys differ, since equality ignores them.
    EXPECT_EQ(read->items, session.document.items);
    EXPECT_NE(read->items[0].key, session.document.items[0].key) << "a record read is a record of its own";
    // No title here contains "key", so a match could only come from a written member name.
    EXPECT_EQ(serialize_envelope(session.document).find("key"), std::string::npos);
}

}  // namespace

}  // namespace store
