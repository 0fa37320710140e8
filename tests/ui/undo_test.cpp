// Undo and redo from the keyboard: each kind of change made in the window, taken back with Ctrl+Z
// and done again with Ctrl+Y or Ctrl+Shift+Z, and what the status bar says about it. The steps
// themselves are tested in tests/store/history_test.cpp.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frame_harness.h"
#include "store/store.h"

namespace ui {

namespace {

std::vector<std::uint64_t> ids(const App& app) {
    std::vector<std::uint64_t> out;
    for (const store::Item& item : app.session.document.items)
        out.push_back(item.id);
    return out;
}

std::string notice(const FrameHarness& ui) {
    return ui.app.notice && ui.app.notice->until > ui.now() ? ui.app.notice->text : std::string();
}

void leave_field(FrameHarness& ui) {
    ui.press(Key::enter);
    ASSERT_EQ(ImGui::GetActiveID(), 0u);
}

struct Case {
    const char* name;
    std::function<void(FrameHarness&)> change;  // made with the mouse and keys, from three records
    const char* step;                           // as the notice names it
    std::vector<std::uint64_t> ids_after;       // the list after the change
    std::function<void(const App&)> check_changed;
};

TEST(UndoRedo, EachKindOfChangeIsTakenBackAndDoneAgainInPlace) {
    const Case cases[] = {
        {"add",
         [](FrameHarness& ui) {
             ui.click(ui.input_field());
             ui.type("четвёртая");
             ui.press(Key::enter);
         },
         "добавление записи",
         {1, 2, 3, 4},
         [](const App& app) { EXPECT_EQ(app.session.document.items.back().title, "четвёртая"); }},
        {"delete",
         [](FrameHarness& ui) { ui.click(ui.delete_button(2)); },
         "удаление записи",
         {1, 3},
         nullptr},
        {"clear",
         [](FrameHarness& ui) { ui.click(ui.find("Очистить всё", WidgetKind::button)); },
         "очистка списка",
         {},
         nullptr},
        {"edit",
         [](FrameHarness& ui) {
             ui.click(ui.title_field(2));
             ui.press(Key::end);
             // Typed and deleted a letter at a time: one step for the whole stretch.
             for (const char* letter : {"!", "?", "."})
                 ui.type(letter);
             ui.press(Key::backspace);
             leave_field(ui);
         },
         "правка записи",
         {1, 2, 3},
         [](const App& app) { EXPECT_EQ(app.session.document.items[1].title, "запись 2!?"); }},
        {"theme",
         [](FrameHarness& ui) { ui.click(ui.find("Тема: тёмная", WidgetKind::button)); },
         "смена темы",
         {1, 2, 3},
         [](const App& app) { EXPECT_FALSE(app.session.document.dark); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameHarness ui;
        make_records(ui.app, 3);
        const std::vector<store::Item> before = ui.app.session.document.items;
        ui.frame();
        c.change(ui);
        ASSERT_EQ(ids(ui.app), c.ids_after);
        const std::vector<store::Item> changed = ui.app.session.document.items;
        const bool dark_changed = ui.app.session.document.dark;
        const std::uint64_t next_id = ui.app.session.document.next_id;

        ASSERT_TRUE(store::save(ui.app.session).saved());
        ui.press(Key::z, mod_ctrl);
        EXPECT_EQ(ui.app.session.document.items, before);
        EXPECT_TRUE(ui.app.session.document.dark);
        EXPECT_TRUE(ui.app.session.dirty);                    // the automatic save writes it
        EXPECT_EQ(ui.app.session.document.next_id, next_id);  // an id is never given twice
        EXPECT_EQ(notice(ui), std::string("Отменено: ") + c.step);
        EXPECT_TRUE(ui.find_if_seen(notice(ui), WidgetKind::label));
        // The colours follow the theme that came back.
        EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x, [] {
            ImGuiStyle dark;
            ImGui::StyleColorsDark(&dark);
            return dark.Colors[ImGuiCol_WindowBg].x;
        }());

        // Redo by either key; each undone step can be done again, in order.
        for (const Mods redo_mods : {Mods(mod_ctrl), Mods(mod_ctrl | mod_shift)}) {
            const Key redo_key = redo_mods == mod_ctrl ? Key::y : Key::z;
            ui.press(redo_key, redo_mods);
            EXPECT_EQ(ui.app.session.document.items, changed);
            EXPECT_EQ(ui.app.session.document.dark, dark_changed);
            EXPECT_EQ(notice(ui), std::string("Повторено: ") + c.step);
            if (c.check_changed)
                c.check_changed(ui.app);
            ui.press(Key::z, mod_ctrl);
            EXPECT_EQ(ui.app.session.document.items, before);
        }
        ui.press(Key::z, mod_ctrl);
        EXPECT_EQ(notice(ui), "Нечего отменять");
        EXPECT_EQ(ui.app.session.document.items, before);
    }
}

// Inside a field being edited, Ctrl+Z is the field's own undo of typing; the list stays.
TEST(UndoRedo, AFieldInUseKeepsCtrlZForItsOwnTyping) {
    FrameHarness ui;
    make_records(ui.app, 2);
    ui.frame();
    ui.click(ui.delete_button(1));
    ASSERT_EQ(ids(ui.app), std::vector<std::uint64_t>{2});

    for (const bool input_row : {true, false}) {
        SCOPED_TRACE(input_row ? "input row" : "record's field");
        ui.click(input_row ? ui.input_field() : ui.title_field(2));
        ui.press(Key::end);
        ui.type("x");
        ui.press(Key::z, mod_ctrl);
        ui.press(Key::y, mod_ctrl);
        ui.press(Key::z, mod_ctrl);
        EXPECT_EQ(ids(ui.app), std::vector<std::uint64_t>{2});
        EXPECT_EQ(ui.app.new_title, "");
        EXPECT_EQ(ui.app.session.document.items[0].title, "запись 2");
        EXPECT_EQ(notice(ui), "");
        leave_field(ui);
    }
    // The field's typing taken back by its own undo leaves no step: the deletion is next.
    ui.press(Key::z, mod_ctrl);
    EXPECT_EQ(ids(ui.app), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(notice(ui), "Отменено: удаление записи");
}

// A new change after an undo drops what could be done again, and never reuses the undone id.
TEST(UndoRedo, ANewChangeDropsTheRedoStepsAndTakesAFreshId) {
    FrameHarness ui;
    ui.frame();
    for (const char* title : {"первая", "вторая"}) {
        ui.click(ui.input_field());
        ui.type(title);
        ui.press(Key::enter);
    }
    ui.press(Key::z, mod_ctrl);
    ASSERT_EQ(ids(ui.app), std::vector<std::uint64_t>{1});
    ui.click(ui.input_field());
    ui.type("третья");
    ui.press(Key::enter);
    EXPECT_EQ(ids(ui.app), (std::vector<std::uint64_t>{1, 3}));
    ui.press(Key::y, mod_ctrl);
    EXPECT_EQ(notice(ui), "Нечего повторять");
    EXPECT_EQ(ids(ui.app), (std::vector<std::uint64_t>{1, 3}));
}

// An undo is saved like any change: by the automatic save, whose file then holds the list again.
TEST(UndoRedo, TheAutomaticSaveWritesWhatAnUndoBroughtBack) {
    FrameHarness ui;
    make_records(ui.app, 2);
    ui.frame();
    ui.click(ui.find("Очистить всё", WidgetKind::button));
    ui.frame_at(ui.now() + 2.0);
    ASSERT_FALSE(ui.app.session.dirty);
    ASSERT_NE(ui.data_file_text()->find("\"items\": []"), std::string::npos) << *ui.data_file_text();

    ui.press(Key::z, mod_ctrl);
    ui.frame_at(ui.now() + 2.0);
    EXPECT_FALSE(ui.app.session.dirty);
    EXPECT_NE(ui.data_file_text()->find("\"title\": \"запись 2\""), std::string::npos)
        << *ui.data_file_text();
}

}  // namespace

}  // namespace ui
