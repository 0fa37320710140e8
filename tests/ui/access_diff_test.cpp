// The one comparison of two frames' trees that the bridges build on: what came, what changed,
// what went, the focus and what a live label says, each once and in the order a listener hears it.

#include "access_diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

AccessNode node(std::uint64_t key, int parent, Role role, std::string name) {
    AccessNode made;
    made.key = key;
    made.parent = parent;
    made.role = role;
    made.name = std::move(name);
    return made;
}

// A handler that writes down each call as a line.
struct Recorder final : AccessChangeHandler {
    std::vector<std::string> heard;
    void node_added(const AccessNode& n, std::uint64_t parent) override {
        heard.push_back("added " + n.name + " in " + std::to_string(parent));
    }
    void node_changed(const AccessNode& before, const AccessNode& after, std::uint64_t parent) override {
        heard.push_back("changed " + before.name + " -> " + after.name + " in " + std::to_string(parent));
    }
    void node_removed(const AccessNode& n) override { heard.push_back("removed " + n.name); }
    void focus_moved(std::uint64_t before, std::uint64_t now) override {
        heard.push_back("focus " + std::to_string(before) + " -> " + std::to_string(now));
    }
    void announced(const AccessNode& label) override { heard.push_back("says " + label.name); }
};

std::vector<std::string> diff(const AccessTree& before, const AccessTree& after) {
    Recorder recorder;
    diff_access_trees(before, after, recorder);
    return recorder.heard;
}

AccessTree window_with(std::vector<AccessNode> rest) {
    AccessTree tree;
    tree.nodes.push_back(node(1, -1, Role::frame, "window"));
    tree.nodes.insert(tree.nodes.end(), rest.begin(), rest.end());
    return tree;
}

TEST(AccessDiff, EachChangeOnceInTheOrderAListenerHearsIt) {
    const AccessTree before =
        window_with({node(2, 0, Role::list, "list"), node(3, 1, Role::list_item, "a"),
                     node(4, 1, Role::list_item, "b"), node(5, 0, Role::status_bar, "bar")});
    AccessTree after =
        window_with({node(2, 0, Role::list, "list"), node(6, 1, Role::list_item, "new"),
                     node(7, 2, Role::entry, "its field"), node(4, 1, Role::list_item, "b2"),
                     node(5, 0, Role::status_bar, "bar"), node(8, 5, Role::label, "Сохранено")});
    after.nodes[3].states = state_focused;
    after.nodes.back().live = true;
    EXPECT_EQ(
        diff(before, after),
        (std::vector<std::string>{"added new in 2", "added its field in 6", "added Сохранено in 5",
                                  "removed a", "focus 0 -> 7", "changed b -> b2 in 2", "says Сохранено"}));
    EXPECT_TRUE(diff(after, after).empty());
}

// A node known by its key: a row that moves up when one above it goes has only a new index, which
// is no change; a new parent, or a new value, is.
TEST(AccessDiff, AnIndexAloneIsNoChangeAParentIs) {
    const AccessTree before = window_with({node(2, 0, Role::panel, "p"), node(3, 0, Role::panel, "q"),
                                           node(4, 1, Role::label, "x"), node(5, 2, Role::entry, "f")});
    AccessTree moved = window_with(
        {node(3, 0, Role::panel, "q"), node(4, 1, Role::label, "x"), node(5, 1, Role::entry, "f")});
    EXPECT_EQ(diff(before, moved), (std::vector<std::string>{"removed p", "changed x -> x in 3"}));
    AccessTree typed = before;
    typed.nodes[4].value = "typed";
    EXPECT_EQ(diff(before, typed), (std::vector<std::string>{"changed f -> f in 3"}));
    // A live label says its words when they change, and nothing when it goes quiet.
    AccessTree quiet = before;
    quiet.nodes[3].live = true;
    AccessTree speaking = quiet;
    speaking.nodes[3].name = "Ошибка";
    EXPECT_EQ(diff(quiet, speaking), (std::vector<std::string>{"changed x -> Ошибка in 2", "says Ошибка"}));
    speaking.nodes[3].name.clear();
    quiet.nodes[3].name = "Ошибка";
    EXPECT_EQ(diff(quiet, speaking), (std::vector<std::string>{"changed Ошибка ->  in 2"}));
}

// The focus told again where it stayed (an edit taken back): once per count, and never for no focus.
TEST(AccessDiff, TheFocusToldAgainIsAMoveOntoTheSameNode) {
    AccessTree before = window_with({node(2, 0, Role::entry, "f")});
    before.nodes[1].states = state_focused;
    AccessTree again = before;
    ++again.focus_told;
    EXPECT_EQ(diff(before, again), (std::vector<std::string>{"focus 2 -> 2"}));
    EXPECT_TRUE(diff(again, again).empty());
    AccessTree unfocused = before;
    unfocused.nodes[1].states = 0;
    AccessTree unfocused_again = unfocused;
    ++unfocused_again.focus_told;
    EXPECT_TRUE(diff(unfocused, unfocused_again).empty());
}

}  // namespace
