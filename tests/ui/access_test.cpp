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

#include "access_diff.h"
#include "frame_harness.h"
#include "store/store.h"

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

// Ids repeat in a hand-edited file; a screen reader, the focus and the requests still tell every
// row and every control apart.
TEST(AccessTree, NoTwoNodesShareAKeyWhereIdsRepeat) {
    FrameHarness ui;
    ui.app.session.document.items = {{0, "aaa"}, {0, "bbb"}, {0, "ccc"}, {7, "ddd"}, {7, "eee"}};
    ui.frame();
    std::set<std::uint64_t> keys;
    for (const AccessNode& each : access_tree().nodes)
        EXPECT_TRUE(keys.insert(each.key).second) << each.name;
    EXPECT_EQ(keys.size(), access_tree().nodes.size());

    // A text for the second "Запись 0" lands there and nowhere else.
    std::vector<const AccessNode*> zero_fields;
    for (const AccessNode& each : access_tree().nodes)
        if (each.role == Role::entry && each.name == "Запись 0")
            zero_fields.push_back(&each);
    ASSERT_EQ(zero_fields.size(), 3u);
    ASSERT_TRUE(access_request(zero_fields[1]->key, action_set_text, "второй"));
    ui.frame();
    EXPECT_EQ(ui.app.session.document.items[0].title, "aaa");
    EXPECT_EQ(ui.app.session.document.items[1].title, "второй");
    EXPECT_EQ(ui.app.session.document.items[2].title, "ccc");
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
        heard = AccessEventCollector::of(before, access_tree());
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

// What a screen reader needs beyond the controls: whether the window is the active one, where a
// field's caret and selection stand, and which messages interrupt.
TEST(AccessTree, TheActiveWindowTheCaretAndUrgentMessages) {
    FrameHarness ui;
    make_records(ui.app, 1);
    ui.frame();
    EXPECT_TRUE(access_tree().nodes.front().states & state_active);
    ui.window_focused = false;
    ui.frame();
    EXPECT_FALSE(access_tree().nodes.front().states & state_active);
    ui.window_focused = true;

    // Not being edited: the caret at the text's end, in characters (Cyrillic is two bytes each).
    const AccessNode& title = node(Role::entry, "Запись 1");
    EXPECT_EQ(title.value, "запись 1");
    EXPECT_EQ(title.caret, 8);
    EXPECT_EQ(title.selection_start, title.selection_end);

    ui.click(ui.input_field());
    ui.type("при😀вет");
    EXPECT_EQ(node(Role::entry, "Новая запись").caret, 7);
    ui.press(Key::left);
    ui.press(Key::left, mod_shift);
    const AccessNode& input = node(Role::entry, "Новая запись");
    EXPECT_EQ(input.caret, 5);
    EXPECT_EQ(input.selection_start, 5);
    EXPECT_EQ(input.selection_end, 6);
    ui.press(Key::a, mod_ctrl);  // the field's own select-all
    EXPECT_EQ(node(Role::entry, "Новая запись").selection_start, 0);
    EXPECT_EQ(node(Role::entry, "Новая запись").selection_end, 7);

    ui.press(Key::s, mod_ctrl);
    const AccessNode& notice = node(Role::label, "Сохранено");
    EXPECT_TRUE(notice.live);
    EXPECT_FALSE(notice.urgent);  // a notice waits for what is being said
    ui.app.error_text = "Не удалось сохранить";
    ui.frame();
    const AccessNode& error = node(Role::label, "Не удалось сохранить");
    EXPECT_TRUE(error.live);
    EXPECT_TRUE(error.urgent);  // an error interrupts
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
    ASSERT_EQ(ui.app.session.document.items.size(), 3u);
    EXPECT_EQ(ui.app.session.document.items.back().title, "из чтеца");
    EXPECT_EQ(ui.app.session.document.items.back().id, 3u);
    EXPECT_TRUE(ui.app.session.dirty);
    EXPECT_EQ(access_focus(), node(Role::entry, "Новая запись").key);  // a press moves no focus

    const std::uint64_t first_delete = node(Role::push_button, "Удалить запись «запись 1»").key;
    access_request(first_delete, action_press);
    ui.frame();
    ui.frame();
    ui.frame();
    ASSERT_EQ(ui.app.session.document.items.size(), 2u);
    EXPECT_EQ(ui.app.session.document.items[0].id, 2u);
    // The same request again: its control is gone, and nothing else is pressed.
    access_request(first_delete, action_press);
    access_request(node(Role::label, "Тамбрик").key, action_press);  // a label offers no press
    ui.frame();
    ui.frame();
    EXPECT_EQ(ui.app.session.document.items.size(), 2u);
}

// A text from a screen reader arrives as typing would: the input row's text is what "Добавить"
// adds, and a title set so is one step that Ctrl+Z takes back. A focus request moves the focus.
TEST(AccessRequests, ANewTextIsTypedAsTheUsersOwnAndTheFocusGoesWhereAsked) {
    FrameHarness ui;
    make_records(ui.app, 1);
    ui.frame();
    access_request(node(Role::entry, "Новая запись").key, action_set_text, "от чтеца");
    access_request(node(Role::entry, "Запись 1").key, action_set_text, "первое имя");
    access_request(node(Role::entry, "Запись 1").key, action_set_text, "новое имя");  // the last one holds
    ui.frame();
    EXPECT_EQ(ui.app.new_title, "от чтеца");
    EXPECT_EQ(ui.app.session.document.items[0].title, "новое имя");
    EXPECT_TRUE(ui.app.session.dirty);

    access_request(node(Role::push_button, "Очистить всё").key, action_focus);
    ui.frame();
    EXPECT_EQ(access_focus(), node(Role::push_button, "Очистить всё").key);
    ui.press(Key::z, mod_ctrl);
    EXPECT_EQ(ui.app.session.document.items[0].title, "запись 1");
}

// Any process of the session may ask: what no field can hold as it is, what is no single action,
// and more than the queue holds are refused, and nothing of them reaches the list.
TEST(AccessRequests, WhatAClientMayNotAskIsRefusedAndChangesNothing) {
    FrameHarness ui;
    make_records(ui.app, 1);
    ui.frame();
    const std::uint64_t field = node(Role::entry, "Запись 1").key;
    const std::uint64_t add = node(Role::push_button, "Добавить").key;
    const struct {
        const char* name;
        std::uint64_t key;
        std::uint32_t action;
        std::string text;
    } refused[] = {
        {"invalid UTF-8", field, action_set_text, "ab\xFF"},
        {"a lone surrogate in UTF-8", field, action_set_text, "\xED\xA0\x80"},
        {"a NUL", field, action_set_text, std::string("a\0b", 3)},
        {"longer than a field takes", field, action_set_text, std::string(max_client_text_bytes + 1, 'x')},
        {"a press with a text", add, action_press, "x"},
        {"no action", add, 0, {}},
        {"two actions", add, action_press | action_focus, {}},
        {"an action nobody knows", add, 64, {}},
    };
    for (const auto& request : refused)
        EXPECT_FALSE(access_request(request.key, request.action, request.text)) << request.name;
    ui.frame();
    ui.frame();
    EXPECT_EQ(ui.app.session.document.items.size(), 1u);
    EXPECT_EQ(ui.app.session.document.items[0].title, "запись 1");
    EXPECT_FALSE(ui.app.session.dirty);

    // A client that asks faster than the window takes: refused once the queue is full, heard again
    // once a frame has taken it.
    std::size_t taken = 0;
    while (taken < max_queued_requests + 10 && access_request(field, action_focus))
        ++taken;
    EXPECT_EQ(taken, max_queued_requests);
    const std::string full_text(max_client_text_bytes, 'y');
    ui.frame();
    EXPECT_TRUE(access_request(field, action_set_text, full_text));
    ui.frame();
    EXPECT_EQ(ui.app.session.document.items[0].title, full_text);
}

// A text is for the field that was there when it was asked for: where that row went before the
// window took the text (deleted, scrolled away), the text is dropped, and the row that comes back
// later keeps its own title.
TEST(AccessRequests, ATextForARowThatWentIsDroppedNotKeptForItsReturn) {
    FrameHarness ui;
    make_records(ui.app, 3);
    ui.frame();
    ASSERT_TRUE(access_request(node(Role::entry, "Запись 2").key, action_set_text, "от чтеца"));
    store::delete_record(ui.app.session, ui.app.session.document.items[1].key);
    ui.frame();
    ui.frame();
    ASSERT_EQ(store::undo(ui.app.session), store::Step::Kind::remove);
    for (int i = 0; i < 3; ++i)
        ui.frame();
    ASSERT_EQ(ui.app.session.document.items.size(), 3u);
    EXPECT_EQ(ui.app.session.document.items[1].title, "запись 2");
    EXPECT_EQ(ui.app.session.document.items[0].title, "запись 1");
    EXPECT_EQ(ui.app.session.document.items[2].title, "запись 3");
}

// A record's row offers to be scrolled into view, and is; a row scrolled away is no longer in the
// tree, and nothing is asked of it.
TEST(AccessRequests, ARowIsScrolledIntoTheListsViewOnRequest) {
    FrameHarness ui;
    make_records(ui.app, 60);
    ui.frame();
    const AccessNode* last_row = nullptr;
    for (const AccessNode& each : access_tree().nodes)
        if (each.role == Role::list_item)
            last_row = &each;
    ASSERT_NE(last_row, nullptr);
    EXPECT_EQ(last_row->actions, action_scroll_into_view);
    const std::string name = last_row->name;
    float view_bottom = 0.0f;  // of the list's scrolled region
    for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (std::string_view(window->Name).find("##records") != std::string_view::npos)
            view_bottom = window->InnerRect.Max.y;
    ASSERT_GT(view_bottom, 0.0f);
    ASSERT_GT(last_row->max.y, view_bottom) << "the last row laid out reaches below the list's view";
    ASSERT_TRUE(access_request(last_row->key, action_scroll_into_view));
    ui.frame();
    ui.frame();
    EXPECT_LE(node(Role::list_item, name).max.y, view_bottom);
    EXPECT_NE(find_node(access_tree(), Role::list_item, "запись 1"), nullptr) << "scrolled no further";
}

}  // namespace

}  // namespace ui
