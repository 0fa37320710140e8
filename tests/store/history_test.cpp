// Undo and redo of each kind of change: the state comes back exactly, the same records at their
// places with their ids (also where ids repeat), next_id never goes back, and no step copies the
// list.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "store/store.h"

namespace store {

namespace {

App three_records() {
    App app;
    app.items = {{1, "первая"}, {2, "вторая 😀"}, {3, "третья"}};
    app.next_id = 4;
    return app;
}

// A hand-edited file: records without an id all read as 0.
App three_records_without_ids() {
    App app;
    app.items = {{0, "aaa"}, {0, "bbb"}, {0, "ccc"}};
    return app;
}

// What undo and redo bring back: the list, each record itself (its key), and the theme (next_id
// never goes back).
struct Persisted {
    std::vector<std::tuple<RecordKey, std::uint64_t, std::string>> items;
    bool dark;
    bool operator==(const Persisted&) const = default;
};
Persisted persisted(const App& app) {
    Persisted state{{}, app.dark};
    for (const Item& item : app.items)
        state.items.emplace_back(item.key, item.id, item.title);
    return state;
}

struct Case {
    const char* name;
    Step::Kind kind;
    std::function<void(App&)> change;
};

const Case cases[] = {
    {"add", Step::Kind::add,
     [](App& app) {
         app.new_title = "новая";
         add_record(app);
     }},
    {"delete in the middle", Step::Kind::remove, [](App& app) { delete_record(app, app.items[1].key); }},
    {"clear", Step::Kind::clear, [](App& app) { clear_records(app); }},
    {"edit", Step::Kind::edit,
     [](App& app) {
         const RecordKey key = app.items[1].key;
         note_title_edit(app, key, app.items[1].title);
         app.items[1].title = "тре";
         note_title_edit(app, key, app.items[1].title);  // the same stretch: no step of its own
         app.items[1].title = "тре 𝄞";
         end_title_edit(app, key);
     }},
    {"edit from outside the field", Step::Kind::edit,
     [](App& app) { set_title(app, app.items[2].key, "от чтеца"); }},
    {"theme", Step::Kind::theme, [](App& app) { set_dark(app, false); }},
};

TEST(History, EachChangeIsTakenBackAndDoneAgainExactly) {
    for (const auto make : {three_records, three_records_without_ids})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            App app = make();
            const Persisted before = persisted(app);
            c.change(app);
            const Persisted after = persisted(app);
            const std::uint64_t next_id = app.next_id;
            ASSERT_NE(after, before);
            ASSERT_EQ(app.history.done.size(), 1u);

            for (int round = 0; round < 2; ++round) {
                app.dirty = false;
                const std::uint64_t changes = app.changes;
                EXPECT_EQ(undo(app), c.kind);
                EXPECT_EQ(persisted(app), before);
                EXPECT_TRUE(app.dirty);
                EXPECT_EQ(app.changes, changes + 1);
                app.dirty = false;
                EXPECT_EQ(redo(app), c.kind);
                EXPECT_EQ(persisted(app), after);
                EXPECT_TRUE(app.dirty);
                EXPECT_EQ(app.next_id, next_id);
            }
            EXPECT_EQ(undo(app), c.kind);
            EXPECT_EQ(undo(app), std::nullopt) << "one step only";
            EXPECT_EQ(persisted(app), before);
        }
}

TEST(History, StepsAreTakenBackLastFirstAndANewChangeDropsWhatWasUndone) {
    App app = three_records();
    delete_record(app, app.items[0].key);
    app.new_title = "четвёртая";
    add_record(app);
    delete_record(app, app.items[1].key);
    EXPECT_EQ(undo(app), Step::Kind::remove);
    EXPECT_EQ(undo(app), Step::Kind::add);
    ASSERT_EQ(app.items.size(), 2u);
    EXPECT_EQ(app.items[0].id, 2u);
    EXPECT_EQ(app.items[1].id, 3u);
    // An id handed out is never handed out again, even after its record was taken back.
    EXPECT_EQ(app.next_id, 5u);
    app.new_title = "пятая";
    add_record(app);
    EXPECT_EQ(app.items.back().id, 5u);
    EXPECT_EQ(redo(app), std::nullopt) << "the new change dropped the undone steps";
    EXPECT_EQ(undo(app), Step::Kind::add);
    EXPECT_EQ(undo(app), Step::Kind::remove);
    EXPECT_EQ(app.items.front().id, 1u) << "the first record came back at its place";
    EXPECT_EQ(undo(app), std::nullopt);
}

TEST(History, ClearingAndTakingItBackMovesTheListWithoutCopyingIt) {
    App app;
    for (std::uint64_t id = 1; id <= 1000; ++id)
        app.items.push_back({id, "запись " + std::to_string(id)});
    const Item* records = app.items.data();
    const char* first_title = app.items.front().title.data();
    clear_records(app);
    EXPECT_TRUE(app.items.empty());
    EXPECT_EQ(app.history.done.back().list.data(), records);
    undo(app);
    EXPECT_EQ(app.items.data(), records);
    EXPECT_EQ(app.items.front().title.data(), first_title);
    EXPECT_EQ(app.items.size(), 1000u);
}

TEST(History, ChangesThatChangeNothingLeaveNoStep) {
    App app = three_records();
    delete_record(app, new_record_key());
    set_dark(app, app.dark);
    set_title(app, app.items[0].key, app.items[0].title);
    App empty;
    clear_records(empty);
    // An edit typed and then taken back within the field.
    note_title_edit(app, app.items[0].key, app.items[0].title);
    app.items[0].title += "x";
    app.items[0].title.pop_back();
    end_title_edit(app, app.items[0].key);
    EXPECT_TRUE(app.history.done.empty());
    EXPECT_TRUE(empty.history.done.empty());
    EXPECT_EQ(undo(app), std::nullopt);
    // The empty clear still counts as a change to be saved, as before.
    EXPECT_TRUE(empty.dirty);
}

// Where ids repeat, an edit's step finds its own record again, never the first with the same id:
// an edit taken back must not take another record's title.
TEST(History, AStretchOfEditingEndsOnItsOwnRecordWhereIdsRepeat) {
    App app = three_records_without_ids();
    const RecordKey second = app.items[1].key;
    note_title_edit(app, second, app.items[1].title);
    app.items[1].title = "bbbXYZ";
    end_title_edit(app, second);
    ASSERT_EQ(app.history.done.size(), 1u) << "the edit kept its step";
    EXPECT_EQ(undo(app), Step::Kind::edit);
    EXPECT_EQ(app.items[0].title, "aaa");
    EXPECT_EQ(app.items[1].title, "bbb");
    EXPECT_EQ(app.items[2].title, "ccc");
}

// A screen reader's text is a step of its own: it closes the stretch of typing under way, and what
// is typed after it is not taken back with it.
TEST(History, ATextFromOutsideTheFieldIsAStepOfItsOwn) {
    App app = three_records();
    const RecordKey key = app.items[0].key;
    note_title_edit(app, key, app.items[0].title);
    app.items[0].title = "typed";
    set_title(app, key, "from a screen reader");
    EXPECT_FALSE(app.history.editing) << "no stretch is left open";
    note_title_edit(app, key, app.items[0].title);
    app.items[0].title = "typed after";
    end_title_edit(app, key);
    ASSERT_EQ(app.history.done.size(), 3u);
    undo(app);
    EXPECT_EQ(app.items[0].title, "from a screen reader");
    undo(app);
    EXPECT_EQ(app.items[0].title, "typed");
    undo(app);
    EXPECT_EQ(app.items[0].title, "первая");

    // Nothing to change: no step, and what was taken back can still be done again.
    set_title(app, new_record_key(), "a record that is gone");
    EXPECT_EQ(app.history.undone.size(), 3u);
}

}  // namespace

}  // namespace store
