// Undo and redo of each kind of change: the state comes back exactly, the same records at their
// places with their ids (also where ids repeat), next_id never goes back, and no step copies the
// list.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "store/store.h"

namespace store {

namespace {

Session three_records() {
    Session session;
    session.document.items = {{1, "первая"}, {2, "вторая 😀"}, {3, "третья"}};
    session.document.next_id = 4;
    return session;
}

// A hand-edited file: records without an id all read as 0.
Session three_records_without_ids() {
    Session session;
    session.document.items = {{0, "aaa"}, {0, "bbb"}, {0, "ccc"}};
    return session;
}

// What undo and redo bring back: the list (each record by every member the file holds of it),
// each record itself (its key), and the theme (next_id never goes back).
struct Persisted {
    std::vector<Item> items;
    std::vector<RecordKey> keys;
    bool dark;
    bool operator==(const Persisted&) const = default;
};
Persisted persisted(const Session& session) {
    Persisted state{session.document.items, {}, session.document.dark};
    for (const Item& item : session.document.items)
        state.keys.push_back(item.key);
    return state;
}

struct Case {
    const char* name;
    Step::Kind kind;
    std::function<void(Session&)> change;
};

const Case cases[] = {
    {"add", Step::Kind::add, [](Session& session) { add_record(session, "новая"); }},
    {"delete in the middle", Step::Kind::remove,
     [](Session& session) { delete_record(session, session.document.items[1].key); }},
    {"clear", Step::Kind::clear, [](Session& session) { clear_records(session); }},
    {"edit", Step::Kind::edit,
     [](Session& session) {
         const RecordKey key = session.document.items[1].key;
         note_title_edit(session, key, session.document.items[1].title);
         session.document.items[1].title = "тре";
         note_title_edit(session, key,
                         session.document.items[1].title);  // the same stretch: no step of its own
         session.document.items[1].title = "тре 𝄞";
         end_title_edit(session, key);
     }},
    {"edit from outside the field", Step::Kind::edit,
     [](Session& session) { set_title(session, session.document.items[2].key, "от чтеца"); }},
    {"theme", Step::Kind::theme, [](Session& session) { set_dark(session, false); }},
};

TEST(History, EachChangeIsTakenBackAndDoneAgainExactly) {
    for (const auto make : {three_records, three_records_without_ids})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Session session = make();
            const Persisted before = persisted(session);
            c.change(session);
            const Persisted after = persisted(session);
            const std::uint64_t next_id = session.document.next_id;
            ASSERT_NE(after, before);
            ASSERT_EQ(session.history.done.size(), 1u);

            for (int round = 0; round < 2; ++round) {
                session.dirty = false;
                const std::uint64_t changes = session.changes;
                EXPECT_EQ(undo(session), c.kind);
                EXPECT_EQ(persisted(session), before);
                EXPECT_TRUE(session.dirty);
                EXPECT_EQ(session.changes, changes + 1);
                session.dirty = false;
                EXPECT_EQ(redo(session), c.kind);
                EXPECT_EQ(persisted(session), after);
                EXPECT_TRUE(session.dirty);
                EXPECT_EQ(session.document.next_id, next_id);
            }
            EXPECT_EQ(undo(session), c.kind);
            EXPECT_EQ(undo(session), std::nullopt) << "one step only";
            EXPECT_EQ(persisted(session), before);
        }
}

TEST(History, StepsAreTakenBackLastFirstAndANewChangeDropsWhatWasUndone) {
    Session session = three_records();
    delete_record(session, session.document.items[0].key);
    add_record(session, "четвёртая");
    delete_record(session, session.document.items[1].key);
    EXPECT_EQ(undo(session), Step::Kind::remove);
    EXPECT_EQ(undo(session), Step::Kind::add);
    ASSERT_EQ(session.document.items.size(), 2u);
    EXPECT_EQ(session.document.items[0].id, 2u);
    EXPECT_EQ(session.document.items[1].id, 3u);
    // An id handed out is never handed out again, even after its record was taken back.
    EXPECT_EQ(session.document.next_id, 5u);
    add_record(session, "пятая");
    EXPECT_EQ(session.document.items.back().id, 5u);
    EXPECT_EQ(redo(session), std::nullopt) << "the new change dropped the undone steps";
    EXPECT_EQ(undo(session), Step::Kind::add);
    EXPECT_EQ(undo(session), Step::Kind::remove);
    EXPECT_EQ(session.document.items.front().id, 1u) << "the first record came back at its place";
    EXPECT_EQ(undo(session), std::nullopt);
}

TEST(History, ClearingAndTakingItBackMovesTheListWithoutCopyingIt) {
    Session session;
    for (std::uint64_t id = 1; id <= 1000; ++id)
        session.document.items.push_back({id, "запись " + std::to_string(id)});
    const Item* records = session.document.items.data();
    const char* first_title = session.document.items.front().title.data();
    clear_records(session);
    EXPECT_TRUE(session.document.items.empty());
    EXPECT_EQ(session.history.done.back().list.data(), records);
    undo(session);
    EXPECT_EQ(session.document.items.data(), records);
    EXPECT_EQ(session.document.items.front().title.data(), first_title);
    EXPECT_EQ(session.document.items.size(), 1000u);
}

TEST(History, ChangesThatChangeNothingLeaveNoStep) {
    Session session = three_records();
    delete_record(session, new_record_key());
    set_dark(session, session.document.dark);
    set_title(session, session.document.items[0].key, session.document.items[0].title);
    Session empty;
    clear_records(empty);
    // An edit typed and then taken back within the field.
    note_title_edit(session, session.document.items[0].key, session.document.items[0].title);
    session.document.items[0].title += "x";
    session.document.items[0].title.pop_back();
    end_title_edit(session, session.document.items[0].key);
    EXPECT_TRUE(session.history.done.empty());
    EXPECT_TRUE(empty.history.done.empty());
    EXPECT_EQ(undo(session), std::nullopt);
    // The empty clear still counts as a change to be saved, as before.
    EXPECT_TRUE(empty.dirty);
}

// Where ids repeat, an edit's step finds its own record again, never the first with the same id:
// an edit taken back must not take another record's title.
TEST(History, AStretchOfEditingEndsOnItsOwnRecordWhereIdsRepeat) {
    Session session = three_records_without_ids();
    const RecordKey second = session.document.items[1].key;
    note_title_edit(session, second, session.document.items[1].title);
    session.document.items[1].title = "bbbXYZ";
    end_title_edit(session, second);
    ASSERT_EQ(session.history.done.size(), 1u) << "the edit kept its step";
    EXPECT_EQ(undo(session), Step::Kind::edit);
    EXPECT_EQ(session.document.items[0].title, "aaa");
    EXPECT_EQ(session.document.items[1].title, "bbb");
    EXPECT_EQ(session.document.items[2].title, "ccc");
}

// A screen reader's text is a step of its own: it closes the stretch of typing under way, and what
// is typed after it is not taken back with it.
TEST(History, ATextFromOutsideTheFieldIsAStepOfItsOwn) {
    Session session = three_records();
    const RecordKey key = session.document.items[0].key;
    note_title_edit(session, key, session.document.items[0].title);
    session.document.items[0].title = "typed";
    set_title(session, key, "from a screen reader");
    EXPECT_FALSE(session.history.editing) << "no stretch is left open";
    note_title_edit(session, key, session.document.items[0].title);
    session.document.items[0].title = "typed after";
    end_title_edit(session, key);
    ASSERT_EQ(session.history.done.size(), 3u);
    undo(session);
    EXPECT_EQ(session.document.items[0].title, "from a screen reader");
    undo(session);
    EXPECT_EQ(session.document.items[0].title, "typed");
    undo(session);
    EXPECT_EQ(session.document.items[0].title, "первая");

    // Nothing to change: no step, and what was taken back can still be done again.
    set_title(session, new_record_key(), "a record that is gone");
    EXPECT_EQ(session.history.undone.size(), 3u);
}

}  // namespace

}  // namespace store
