// The window told in words: each frame's tree of roles, names, values and states, and the events
// between two frames, as a screen reader's bridge reads them.

#include "ui/access.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "frame_harness.h"

namespace ui {

namespace {

const AccessNode* find_node(const AccessTree& tree, Role role, std::string_view name) {
    for (const AccessNode& node : tree.nodes)
        if (node.role == role && node.name == name)
            return &node;
    return nullptr;
}

const AccessNode& node(Role role, std::string_view name) {
    const AccessNode* found = find_node(access_tree(), role, name);
    EXPECT_NE(found, nullptr) << name;
    static const AccessNode none;
    return found != nullptr ? *found : none;
}

const AccessNode* parent_of(const AccessNode& child) {
    return child.parent < 0 ? nullptr : &access_tree().nodes[static_cast<std::size_t>(child.parent)];
}

bool inside(const AccessNode& inner, const AccessNode& outer) {
    return inner.min.x >= outer.min.x && inner.min.y >= outer.min.y && inner.max.x <= outer.max.x &&
           inner.max.y <= outer.max.y;
}

TEST(AccessTree, TheMainScreenByRoleNameAndState) {
    FrameHarness ui;
    make_records(ui.app, 2);
    ui.app.new_title = "черновик";
    ui.frame();
    const AccessTree& tree = access_tree();
    ASSERT_FALSE(tree.nodes.empty());
    EXPECT_EQ(tree.nodes[0].role, Role::frame);
    EXPECT_EQ(tree.nodes[0].name, "Тамбрик");
    // A key names one node: the bridges keep one object per key.
    std::set<std::uint64_t> keys;
    for (const AccessNode& node : tree.nodes)
        EXPECT_TRUE(keys.insert(node.key).second) << node.name;

    struct Expected {
        Role role;
        const char* name;
        Role parent_role;
        const char* parent_name;
    };
    const Expected expected[] = {
        {Role::panel, "Верхняя панель", Role::frame, "Тамбрик"},
        {Role::label, "Тамбрик", Role::panel, "Верхняя панель"},
        {Role::push_button, "Сохранить", Role::panel, "Верхняя панель"},
        {Role::push_button, "Папка", Role::panel, "Верхняя панель"},
        {Role::push_button, "Тема: тёмная", Role::panel, "Верхняя панель"},
        {Role::push_button, "О программе", Role::panel, "Верхняя панель"},
        {Role::label, "сохранено", Role::panel, "Верхняя панель"},
        {Role::panel, "Записи", Role::frame, "Тамбрик"},
        {Role::entry, "Новая запись", Role::panel, "Записи"},
        {Role::push_button, "Добавить", Role::panel, "Записи"},
        {Role::push_button, "Очистить всё", Role::panel, "Записи"},
        {Role::label, "2 записей", Role::panel, "Записи"},
        {Role::list, "Список записей", Role::panel, "Записи"},
        {Role::list_item, "запись 1", Role::list, "Список записей"},
        {Role::label, "1", Role::list_item, "запись 1"},  // the row's number, without its padding
        {Role::entry, "Запись 1", Role::list_item, "запись 1"},
        {Role::push_button, "Удалить запись «запись 1»", Role::list_item, "запись 1"},
        {Role::list_item, "запись 2", Role::list, "Список записей"},
        {Role::push_button, "Удалить запись «запись 2»", Role::list_item, "запись 2"},
        {Role::status_bar, "Строка состояния", Role::frame, "Тамбрик"},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const AccessNode& found = node(e.role, e.name);
        const AccessNode* parent = parent_of(found);
        ASSERT_NE(parent, nullptr);
        EXPECT_EQ(parent->role, e.parent_role);
        EXPECT_EQ(parent->name, e.parent_name);
        EXPECT_TRUE(inside(found, *parent) || parent->role == Role::frame);
        EXPECT_LT(found.min.x, found.max.x);
        if (found.role == Role::push_button) {
            EXPECT_EQ(found.actions, action_press | action_focus);
            EXPECT_NE(found.item, 0u);
        }
    }
    // The fields: the input row's hint is its description; a record's field has its title as text.
    const AccessNode& input = node(Role::entry, "Новая запись");
    EXPECT_EQ(input.description, "текст записи…");
    EXPECT_EQ(input.value, "черновик");
    // It has the focus from the start, so that typing goes there at once.
    EXPECT_EQ(input.states, state_focused | state_focusable | state_editable);
    EXPECT_EQ(input.actions, action_focus | action_set_text);
    EXPECT_EQ(node(Role::entry, "Запись 2").value, "запись 2");
    // Parents come before their children.
    for (std::size_t i = 0; i < tree.nodes.size(); ++i)
        EXPECT_LT(tree.nodes[i].parent, static_cast<int>(i));
    // No button is a bare "×".
    EXPECT_EQ(find_node(tree, Role::push_button, "×"), nullptr);
}

// ... and stays the same control: a screen reader holding it hears its new name.
TEST(AccessTree, TheThemeButtonIsNamedByTheLabelItShows) {
    FrameHarness ui;
    ui.frame();
    const std::uint64_t key = node(Role::push_button, "Тема: тёмная").key;
    ui.click(ui.find("Тема: тёмная", WidgetKind::button));
    ui.frame();
    EXPECT_EQ(node(Role::push_button, "Тема: светлая").key, key);
    EXPECT_EQ(find_node(access_tree(), Role::push_button, "Тема: тёмная"), nullptr);
}

// A row keeps its identity when the rows around it change: a listener's place in the list stays.
TEST(AccessTree, ARowKeepsItsKeyWhenARowAboveItGoes) {
    FrameHarness ui;
    make_records(ui.app, 3);
    ui.frame();
    const std::uint64_t row = node(Role::list_item, "запись 3").key;
    const std::uint64_t field = node(Role::entry, "Запись 3").key;
    ui.click(ui.delete_button(1));
    ui.frame();
    EXPECT_EQ(node(Role::list_item, "запись 3").key, row);
    EXPECT_EQ(node(Role::entry, "Запись 3").key, field);
}

// What a listener hears between frames: each change once, nothing when nothing changed.
TEST(AccessEvents, EachChangeOnceAndNothingForAnUnchangedFrame) {
    FrameHarness ui;
    make_records(ui.app, 2);
    ui.frame();
    std::vector<AccessEvent> heard;
    AccessTree before = access_tree();
    const auto next = [&](const std::function<void()>& act) {
        act();
        heard = access_changes(before, access_tree());
        before = access_tree();
    };
    const auto has = [&](AccessEventKind kind, std::string_view text) {
        for (const AccessEvent& event : heard)
            if (event.kind == kind && event.text == text)
                return true;
        return false;
    };

    next([&] { ui.frame(); });
    EXPECT_TRUE(heard.empty());

    next([&] { ui.click(ui.title_field(1)); });
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().kind, AccessEventKind::focus_moved);
    EXPECT_EQ(heard.back().key, node(Role::entry, "Запись 1").key);
    next([&] { ui.click(ui.input_field()); });
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().kind, AccessEventKind::focus_moved);
    EXPECT_EQ(heard.back().key, node(Role::entry, "Новая запись").key);

    next([&] { ui.type("новая"); });
    EXPECT_TRUE(has(AccessEventKind::text_changed, "новая"));

    next([&] { ui.press(Key::enter); });
    EXPECT_TRUE(has(AccessEventKind::added, "новая"));
    EXPECT_EQ(access_focus(), node(Role::entry, "Новая запись").key);  // ready for the next one

    // The list changes after it is laid out: the frame after the click shows the row gone.
    next([&] {
        ui.click(ui.delete_button(1));
        ui.frame();
    });
    EXPECT_TRUE(has(AccessEventKind::removed, "запись 1"));

    next([&] { ui.press(Key::s, mod_ctrl); });
    EXPECT_TRUE(has(AccessEventKind::announced, "Сохранено"));
    next([&] { ui.frame(); });
    EXPECT_TRUE(heard.empty());  // the notice still stands: said once

    next([&] { ui.click(ui.find("О программе", WidgetKind::button)); });
    EXPECT_TRUE(has(AccessEventKind::added, "О программе"));
}

// A press from a screen reader goes where the user's own goes: the same add, the same delete, the
// same dirty. A request for a control that is gone is passed over.
TEST(AccessRequests, APressDoesWhatTheUsersOwnPressDoes) {
    FrameHarness ui;
    make_records(ui.app, 2);
    ui.app.new_title = "из чтеца";
    ui.frame();
    access_request(node(Role::push_button, "Добавить").key, action_press);
    ui.frame();
    ui.frame();
    ASSERT_EQ(ui.app.items.size(), 3u);
    EXPECT_EQ(ui.app.items.back().title, "из чтеца");
    EXPECT_EQ(ui.app.items.back().id, 3u);
    EXPECT_TRUE(ui.app.dirty);
    EXPECT_EQ(access_focus(), node(Role::entry, "Новая запись").key);  // a press moves no focus

    const std::uint64_t first_delete = node(Role::push_button, "Удалить запись «запись 1»").key;
    access_request(first_delete, action_press);
    ui.frame();
    ui.frame();
    ui.frame();
    ASSERT_EQ(ui.app.items.size(), 2u);
    EXPECT_EQ(ui.app.items[0].id, 2u);
    // The same request again: its control is gone, and nothing else is pressed.
    access_request(first_delete, action_press);
    access_request(node(Role::label, "Тамбрик").key, action_press);  // a label offers no press
    ui.frame();
    ui.frame();
    EXPECT_EQ(ui.app.items.size(), 2u);
}

// A text from a screen reader arrives as typing would: the input row's text is what "Добавить"
// adds, and a title set so is one step that Ctrl+Z takes back. A focus request moves the focus.
TEST(AccessRequests, ANewTextIsTypedAsTheUsersOwnAndTheFocusGoesWhereAsked) {
    FrameHarness ui;
    make_records(ui.app, 1);
    ui.frame();
    access_request(node(Role::entry, "Новая запись").key, action_set_text, "от чтеца");
    access_request(node(Role::entry, "Запись 1").key, action_set_text, "новое имя");
    ui.frame();
    EXPECT_EQ(ui.app.new_title, "от чтеца");
    EXPECT_EQ(ui.app.items[0].title, "новое имя");
    EXPECT_TRUE(ui.app.dirty);

    access_request(node(Role::push_button, "Очистить всё").key, action_focus);
    ui.frame();
    EXPECT_EQ(access_focus(), node(Role::push_button, "Очистить всё").key);
    ui.press(Key::z, mod_ctrl);
    EXPECT_EQ(ui.app.items[0].title, "запись 1");
}

}  // namespace

}  // namespace ui
