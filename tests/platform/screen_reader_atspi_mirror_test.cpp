// A new tree applied to the bridge's ATK objects, with no bus: the signals atk-bridge would carry
// to clients (children that came and went at their places, objects gone, the focus, states, new
// text), heard through GLib's emission hooks, and the objects as a client would walk them.

#include <atk/atk.h>
#include <gtest/gtest.h>

#include <climits>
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

// "f caret 2", "f selection", "frame activate", "l announced Сохранено"
gboolean heard_other(GSignalInvocationHint* hint, guint count, const GValue* values, gpointer) {
    const std::string signal = g_signal_name(hint->signal_id);
    std::string what = name_of(values[0]) + " ";
    if (signal == "text-caret-moved")
        what += "caret " + std::to_string(g_value_get_int(&values[1]));
    else if (signal == "text-selection-changed")
        what += "selection";
    else if (signal == "announcement" || signal == "notification")
        what += "announced " + std::string(g_value_get_string(&values[1]));
    else
        what += signal;
    (void)count;
    heard.push_back(what);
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
    for (const char* signal : {"text-caret-moved", "text-selection-changed"})
        g_signal_add_emission_hook(g_signal_lookup(signal, ATK_TYPE_TEXT), 0, heard_other, nullptr, nullptr);
    g_type_default_interface_unref(g_type_default_interface_ref(ATK_TYPE_WINDOW));
    for (const char* signal : {"activate", "deactivate"})
        g_signal_add_emission_hook(g_signal_lookup(signal, ATK_TYPE_WINDOW), 0, heard_other, nullptr,
                                   nullptr);
    // A live label's words announced: ATK 2.46 has the one signal, 2.50 the other.
    for (const char* signal : {"announcement", "notification"})
        if (const guint id = g_signal_lookup(signal, ATK_TYPE_OBJECT))
            g_signal_add_emission_hook(id, 0, heard_other, nullptr, nullptr);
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
                                  "Сохранено insert 0 Сохранено", "Сохранено showing 1",
                                  "Сохранено announced Сохранено"}));
    EXPECT_STREQ(atk_object_get_name(object(13)), "1 записей");

    // A live label that comes says its words.
    tree.nodes.push_back(node(14, 0, Role::label, "Удалено"));
    tree.nodes.back().live = true;
    EXPECT_EQ(serve(tree), (Heard{"frame add 4 Удалено", "Удалено insert 0 Удалено", "Удалено showing 1",
                                  "Удалено announced Удалено"}));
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

bool has_state(AtkObject* object, AtkStateType state) {
    AtkStateSet* states = atk_object_ref_state_set(object);
    const bool has = atk_state_set_contains_state(states, state) != 0;
    g_object_unref(states);
    return has;
}

// A field with the focus in a frame, and a button.
AccessTree field_and_button() {
    AccessTree tree{{node(1, -1, Role::frame, "frame"),
                     node(10, 0, Role::entry, "f", state_focusable | state_focused, action_set_text),
                     node(11, 0, Role::push_button, "b", state_focusable, action_press)}};
    tree.nodes[1].value = "кот";
    tree.nodes[1].caret = tree.nodes[1].selection_start = tree.nodes[1].selection_end = 3;
    return tree;
}

// The window that comes to the front is heard activated, then its focused field as if focused
// anew, its text read again; one that goes is heard deactivated.
TEST_F(AtspiMirror, TheActiveWindowIsToldThenItsFocusAgain) {
    AccessTree tree = field_and_button();
    serve(tree);
    EXPECT_TRUE(ATK_IS_WINDOW(object(1)));
    EXPECT_FALSE(has_state(object(1), ATK_STATE_ACTIVE));

    tree.nodes[0].states |= state_active;
    EXPECT_EQ(serve(tree),
              (Heard{"frame activate", "frame active 1", "f focused 1", "f remove 0 кот", "f insert 0 кот"}));
    EXPECT_TRUE(has_state(object(1), ATK_STATE_ACTIVE));

    // A client that begins to listen hears the same.
    heard.clear();
    tell_again(mirror);
    EXPECT_EQ(heard,
              (Heard{"frame activate", "frame active 1", "f focused 1", "f remove 0 кот", "f insert 0 кот"}));

    // The focus moves with the activation: it is told once, as a move.
    tree.nodes[0].states &= ~state_active;
    EXPECT_EQ(serve(tree), (Heard{"frame deactivate", "frame active 0"}));
    tree.nodes[0].states |= state_active;
    tree.nodes[1].states = state_focusable;
    tree.nodes[2].states = state_focusable | state_focused;
    EXPECT_EQ(serve(tree), (Heard{"frame activate", "frame active 1", "f focused 0", "b focused 1"}));

    // A frame that comes active is told so.
    release_objects(mirror);
    mirror.application = new_application("app");
    test_root = mirror.application;
    EXPECT_EQ(serve(tree), (Heard{"app add 0 frame", "frame activate", "frame active 1", "b focused 1"}));
}

// The focus to be told again where it stayed: the field's restored text is read anew, a button
// is only focused again.
TEST_F(AtspiMirror, AFocusToldAgainReadsTheFieldAnew) {
    AccessTree tree = field_and_button();
    serve(tree);
    ++tree.focus_told;
    EXPECT_EQ(serve(tree), (Heard{"f focused 1", "f remove 0 кот", "f insert 0 кот"}));
    tree.nodes[1].states = state_focusable;
    tree.nodes[2].states = state_focusable | state_focused;
    serve(tree);
    ++tree.focus_told;
    EXPECT_EQ(serve(tree), (Heard{"b focused 1"}));
}

// The caret and the selection as the window tells them, heard after the text that moved them,
// and read within the text whatever the window says.
TEST_F(AtspiMirror, CaretAndSelectionAreToldAfterTheTextAndReadWithinIt) {
    AccessTree tree = field_and_button();
    serve(tree);
    AtkText* field = ATK_TEXT(object(10));
    EXPECT_EQ(atk_text_get_caret_offset(field), 3);
    EXPECT_EQ(atk_text_get_n_selections(field), 0);

    tree.nodes[1].value = "кто";
    tree.nodes[1].caret = tree.nodes[1].selection_start = tree.nodes[1].selection_end = 2;
    EXPECT_EQ(serve(tree), (Heard{"f remove 1 от", "f insert 1 то", "f caret 2"}));

    tree.nodes[1].selection_start = 2;
    tree.nodes[1].selection_end = tree.nodes[1].caret = 0;
    EXPECT_EQ(serve(tree), (Heard{"f caret 0", "f selection"}));
    EXPECT_EQ(atk_text_get_n_selections(field), 1);
    gint start = -1, end = -1;
    gchar* selected = atk_text_get_selection(field, 0, &start, &end);
    EXPECT_STREQ(selected, "кт");
    EXPECT_EQ(std::pair(start, end), std::pair(0, 2));
    g_free(selected);

    // Beyond the text: clamped into it, and no event for a caret that stays at the end.
    tree.nodes[1].selection_start = INT_MIN;
    tree.nodes[1].selection_end = tree.nodes[1].caret = INT_MAX;
    EXPECT_EQ(serve(tree), (Heard{"f caret 3", "f selection"}));
    selected = atk_text_get_selection(field, 0, &start, &end);
    EXPECT_STREQ(selected, "кто");
    EXPECT_EQ(std::pair(start, end), std::pair(0, 3));
    g_free(selected);
    EXPECT_EQ(atk_text_get_caret_offset(field), 3);
    tree.nodes[1].caret = 3;
    EXPECT_EQ(serve(tree), Heard{});
    selected = atk_text_get_selection(field, 1, &start, &end);
    EXPECT_STREQ(selected, "");
    g_free(selected);
}

// A live label is a notification; an error says it interrupts, a notice that it waits.
TEST_F(AtspiMirror, ALiveLabelIsANotificationPoliteOrAssertive) {
    AccessTree tree{{node(1, -1, Role::frame, "frame"), node(12, 0, Role::label, "Сохранено")}};
    tree.nodes[1].live = true;
    serve(tree);
    const auto live = [&] {
        AtkAttributeSet* attributes = atk_object_get_attributes(object(12));
        std::string found;
        for (GSList* item = attributes; item != nullptr; item = item->next) {
            const auto* attribute = static_cast<AtkAttribute*>(item->data);
            if (std::string(attribute->name) == "live")
                found = attribute->value;
        }
        atk_attribute_set_free(attributes);
        return found;
    };
    EXPECT_EQ(atk_object_get_role(object(12)), ATK_ROLE_NOTIFICATION);
    EXPECT_EQ(live(), "polite");
    tree.nodes[1].name = "Не удалось сохранить";
    tree.nodes[1].urgent = true;
    EXPECT_EQ(serve(tree),
              (Heard{"Не удалось сохранить remove 0 Сохранено",
                     "Не удалось сохранить insert 0 Не удалось сохранить", "Не удалось сохранить showing 1",
                     "Не удалось сохранить announced Не удалось сохранить"}));
    EXPECT_EQ(live(), "assertive");
    tree.nodes[1].live = false;
    serve(tree);
    EXPECT_EQ(atk_object_get_role(object(12)), ATK_ROLE_LABEL);
}

}  // namespace
