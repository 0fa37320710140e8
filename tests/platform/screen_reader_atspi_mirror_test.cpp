// A new tree applied to the bridge's ATK objects, with no bus: the signals atk-bridge would carry
// to clients (children that came and went at their places, objects gone, the focus, states, new
// text), heard through GLib's emission hooks, and the objects as a client would walk them.

#include <atk/atk.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/screen_reader_atspi_mirror.h"
#include "platform/screen_reader_atspi_objects.h"

// What the objects ask of the bridge's thread: a root, no window, no requests.
namespace platform::atspi {
namespace {
AtkObject* test_root = nullptr;
}
AtkObject* served_root() {
    return test_root;
}
AccessPoint served_window_origin() {
    return {};
}
bool pass_to_window(std::uint64_t /*key*/, std::uint32_t /*action*/, std::string /*text*/) {
    return false;
}
}  // namespace platform::atspi

namespace {

using namespace platform::atspi;

std::vector<std::string> heard;

std::string name_of(const GValue& value) {
    const char* name = atk_object_get_name(ATK_OBJECT(g_value_get_object(&value)));
    return name != nullptr ? name : "?";
}

// "list remove 1 b": the parent, what happened, at which place, to which child.
gboolean heard_children(GSignalInvocationHint* hint, guint /*count*/, const GValue* values, gpointer) {
    const char* child = atk_object_get_name(ATK_OBJECT(g_value_get_pointer(&values[2])));
    heard.push_back(name_of(values[0]) + " " + g_quark_to_string(hint->detail) + " " +
                    std::to_string(g_value_get_uint(&values[1])) + " " + child);
    return TRUE;
}

// "c checked 1"
gboolean heard_state(GSignalInvocationHint*, guint /*count*/, const GValue* values, gpointer) {
    heard.push_back(name_of(values[0]) + " " + g_value_get_string(&values[1]) + " " +
                    (g_value_get_boolean(&values[2]) ? "1" : "0"));
    return TRUE;
}

// "f insert 1 и"
gboolean heard_text(GSignalInvocationHint* hint, guint /*count*/, const GValue* values, gpointer) {
    const std::string kind =
        g_signal_name(hint->signal_id) == std::string("text-insert") ? "insert" : "remove";
    heard.push_back(name_of(values[0]) + " " + kind + " " + std::to_string(g_value_get_int(&values[1])) +
                    " " + g_value_get_string(&values[3]));
    return TRUE;
}

void listen_once() {
    static bool listening = false;
    if (listening)
        return;
    listening = true;
    g_type_class_unref(g_type_class_ref(ATK_TYPE_OBJECT));
    g_type_default_interface_unref(g_type_default_interface_ref(ATK_TYPE_TEXT));
    g_signal_add_emission_hook(g_signal_lookup("children-changed", ATK_TYPE_OBJECT), 0, heard_children,
                               nullptr, nullptr);
    g_signal_add_emission_hook(g_signal_lookup("state-change", ATK_TYPE_OBJECT), 0, heard_state, nullptr,
                               nullptr);
    for (const char* signal : {"text-insert", "text-remove"})
        g_signal_add_emission_hook(g_signal_lookup(signal, ATK_TYPE_TEXT), 0, heard_text, nullptr, nullptr);
}

AccessNode node(std::uint64_t key, int parent, Role role, std::string name, std::uint32_t states = 0,
                std::uint32_t actions = 0) {
    AccessNode made;
    made.key = key;
    made.parent = parent;
    made.role = role;
    made.name = std::move(name);
    made.states = states;
    made.actions = actions;
    return made;
}

class AtspiMirror : public testing::Test {
  protected:
    void SetUp() override {
        listen_once();
        mirror.application = new_application("app");
        test_root = mirror.application;
    }
    void TearDown() override { release_objects(mirror); }

    // What clients hear as `tree` becomes the served one.
    std::vector<std::string> serve(AccessTree tree) {
        heard.clear();
        serve_tree(mirror, tree, {});
        return std::move(heard);
    }
    AtkObject* object(std::uint64_t key) const { return mirror.objects.at(key); }

    Mirror mirror;
};

using Heard = std::vector<std::string>;

TEST_F(AtspiMirror, ChildrenThatComeAndGoAreToldOnTheParentAtTheirPlaces) {
    AccessTree rows{{node(1, -1, Role::frame, "frame"), node(2, 0, Role::list, "list"),
                     node(10, 1, Role::list_item, "a"), node(11, 1, Role::list_item, "b"),
                     node(20, 3, Role::entry, "b's field"), node(12, 1, Role::list_item, "c")}};
    // A subtree that comes is told once, by its top's parent.
    EXPECT_EQ(serve(rows), (Heard{"app add 0 frame"}));
    AtkObject* b = object(11);
    g_object_ref(b);  // as a client holds it

    rows.nodes.erase(rows.nodes.begin() + 3, rows.nodes.begin() + 5);
    rows.nodes.push_back(node(13, 1, Role::list_item, "d"));
    EXPECT_EQ(serve(rows), (Heard{"list remove 1 b", "list add 2 d", "b defunct 1", "b's field defunct 1"}));
    AtkObject* list = object(2);
    ASSERT_EQ(atk_object_get_n_accessible_children(list), 3);
    const std::pair<std::uint64_t, int> places[] = {{10, 0}, {12, 1}, {13, 2}};
    for (const auto& [key, index] : places) {
        EXPECT_EQ(atk_object_get_index_in_parent(object(key)), index);
        AtkObject* child = atk_object_ref_accessible_child(list, index);
        EXPECT_EQ(child, object(key));
        g_object_unref(child);
    }
    // The row a client still holds says it is gone and leads nowhere.
    AtkStateSet* states = atk_object_ref_state_set(b);
    EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_DEFUNCT));
    g_object_unref(states);
    EXPECT_EQ(atk_object_get_n_accessible_children(b), 0);
    EXPECT_EQ(atk_object_get_index_in_parent(b), -1);
    EXPECT_FALSE(mirror.objects.contains(20));
    g_object_unref(b);
}

// Siblings in a new order: nothing came or went, and each is found at its new place.
TEST_F(AtspiMirror, ANewOrderIsNotToldButRead) {
    AccessTree tree{
        {node(1, -1, Role::frame, "frame"), node(10, 0, Role::label, "a"), node(11, 0, Role::label, "b")}};
    serve(tree);
    std::swap(tree.nodes[1], tree.nodes[2]);
    EXPECT_EQ(serve(tree), Heard{});
    EXPECT_EQ(atk_object_get_index_in_parent(object(11)), 0);
    AtkObject* first = atk_object_ref_accessible_child(object(1), 0);
    EXPECT_EQ(first, object(11));
    g_object_unref(first);
}

TEST_F(AtspiMirror, ANodeThatMovesKeepsItsObjectAndOneThatNeedsOtherInterfacesGetsANewOne) {
    AccessTree tree{{node(1, -1, Role::frame, "frame"), node(2, 0, Role::panel, "p1"),
                     node(3, 0, Role::panel, "p2"), node(10, 1, Role::label, "x")}};
    serve(tree);
    AtkObject* x = object(10);

    tree.nodes[3].parent = 2;
    EXPECT_EQ(serve(tree), (Heard{"p1 remove 0 x", "p2 add 0 x"}));
    EXPECT_EQ(object(10), x);
    EXPECT_EQ(atk_object_get_parent(x), object(3));

    // Pressable now: an object with Action, in the same place; the old one is gone.
    tree.nodes[3].actions = action_press;
    tree.nodes.push_back(node(11, 3, Role::label, "inside x"));
    EXPECT_EQ(serve(tree), (Heard{"p2 remove 0 x", "p2 add 0 x", "x defunct 1"}));
    EXPECT_NE(object(10), x);
    EXPECT_TRUE(ATK_IS_ACTION(object(10)));
    EXPECT_EQ(atk_object_get_parent(object(11)), object(10));
    EXPECT_EQ(atk_object_get_n_accessible_children(object(10)), 1);
}

// The focus after the states, new text after the focus; a field's and a live label's text by the
// characters that changed, a label that is not live by its name alone.
TEST_F(AtspiMirror, StatesFocusAndTextAreToldForWhatChanged) {
    AccessTree tree{{node(1, -1, Role::frame, "frame"),
                     node(10, 0, Role::entry, "f", state_focusable | state_focused, action_set_text),
                     node(11, 0, Role::check_box, "c", state_focusable, action_press),
                     node(12, 0, Role::label, ""), node(13, 0, Role::label, "0 записей")}};
    tree.nodes[1].value = "кот";
    tree.nodes[3].live = true;
    serve(tree);

    tree.nodes[1].value = "кит";
    tree.nodes[1].states = state_focusable;
    tree.nodes[2].states = state_focusable | state_focused | state_checked;
    tree.nodes[3].name = "Сохранено";
    tree.nodes[4].name = "1 записей";
    EXPECT_EQ(serve(tree), (Heard{"c checked 1", "f focused 0", "c focused 1", "f remove 1 о", "f insert 1 и",
                                  "Сохранено insert 0 Сохранено"}));
    EXPECT_STREQ(atk_object_get_name(object(13)), "1 записей");

    // A live label that comes says its words.
    tree.nodes.push_back(node(14, 0, Role::label, "Удалено"));
    tree.nodes.back().live = true;
    EXPECT_EQ(serve(tree), (Heard{"frame add 4 Удалено", "Удалено insert 0 Удалено"}));
}

// The frame asserts that keys are unique; should one repeat all the same, no object may become its
// own ancestor, and the repeat keeps its own object from tree to tree.
TEST_F(AtspiMirror, ARepeatedKeyGetsAnObjectOfItsOwn) {
    AccessTree tree{{node(1, -1, Role::frame, "frame"), node(2, 0, Role::panel, "outer"),
                     node(2, 1, Role::panel, "inner")}};
    serve(tree);
    AtkObject* outer = object(2);
    ASSERT_EQ(atk_object_get_n_accessible_children(outer), 1);
    AtkObject* inner = atk_object_ref_accessible_child(outer, 0);
    EXPECT_NE(inner, outer);
    EXPECT_STREQ(atk_object_get_name(inner), "inner");
    int depth = 0;
    for (AtkObject* up = inner; up != nullptr && depth < 10; up = atk_object_get_parent(up))
        ++depth;
    EXPECT_EQ(depth, 4);  // inner, outer, frame, the application
    EXPECT_EQ(serve(tree), Heard{});
    AtkObject* again = atk_object_ref_accessible_child(outer, 0);
    EXPECT_EQ(again, inner);
    g_object_unref(again);
    g_object_unref(inner);
}

}  // namespace
