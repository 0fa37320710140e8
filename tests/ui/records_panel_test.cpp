// The records panel: the input row, the list with its rows, the empty hint.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstdint>

#include "frame_harness.h"
#include "store/store.h"

namespace ui {

namespace {

// Parameter of the AddRecord suite: both tests below run once per value, so the button and Enter
// must give the same results.
enum class Submit { button, enter };

class AddRecord : public testing::TestWithParam<Submit> {
  protected:
    // Finishes an add by the route under test. The Enter route sends only the key, so the input
    // field must already have the focus: callers click it and type first.
    void submit(FrameHarness& ui) {
        if (GetParam() == Submit::button)
            ui.click(ui.find("Добавить", WidgetKind::button));
        else
            ui.press(Key::enter);
    }
};

TEST_P(AddRecord, TrimsTheTextAndShowsTheRecordInTheSameFrame) {
    FrameHarness ui;
    ui.frame();
    ui.click(ui.input_field());
    // The text starts with U+00A0, which is two bytes in UTF-8, and ends with a space and a tab.
    // Trimming must therefore know more than ASCII blanks, yet keep the space between the two
    // words.
    ui.type("\u00a0 Купить хлеб \t");
    // Inspected in the frame that adds: the click's release, or Enter going down.
    if (GetParam() == Submit::button) {
        ui.mouse_down(centre(ui.find("Добавить", WidgetKind::button)));
        ui.mouse_up();
    } else {
        ui.key_down(Key::enter);
    }
    ASSERT_EQ(ui.app.session.document.items.size(), 1u);
    EXPECT_EQ(ui.app.session.document.items[0].title, "Купить хлеб");
    // A fresh document hands out id 1 and moves next_id on to 2.
    EXPECT_EQ(ui.app.session.document.items[0].id, 1u);
    EXPECT_EQ(ui.app.session.document.next_id, 2u);
    EXPECT_TRUE(ui.app.new_title.empty());
    EXPECT_TRUE(ui.app.session.dirty);
    // The count and the rows are laid out after the input row has been handled, so they already
    // include the record. Its id reads "  1" because ids are padded to three characters.
    EXPECT_TRUE(ui.find_if_seen("1 записей", WidgetKind::label));
    EXPECT_TRUE(ui.find_if_seen("  1", WidgetKind::label));
    // The indicator was laid out before the add.
    EXPECT_TRUE(ui.find_if_seen("сохранено", WidgetKind::label));
    // Enter is let go only now, so that the checks above saw the frame of its key-down; the button
    // route has had its release already.
    if (GetParam() == Submit::enter)
        ui.key_up(Key::enter);
    ui.frame();
    EXPECT_TRUE(ui.find_if_seen("не сохранено", WidgetKind::label));
    EXPECT_EQ(ImGui::GetActiveID(), 0u);  // the field is left without focus
    EXPECT_EQ(ui.input_field().text, "");
}

TEST_P(AddRecord, ABlankTextAddsNothingAndLeavesTheMessage) {
    FrameHarness ui;
    ui.frame();
    ui.click(ui.input_field());
    // Three spaces trim to nothing, so the add is refused. The spaces stay in new_title, whereas a
    // successful add empties it.
    ui.type("   ");
    submit(ui);
    EXPECT_TRUE(ui.app.session.document.items.empty());
    EXPECT_EQ(ui.app.new_title, "   ");
    EXPECT_FALSE(ui.app.session.dirty);
    EXPECT_EQ(ui.app.error_text, "Введите текст записи");
    EXPECT_TRUE(ui.find_if_seen("0 записей", WidgetKind::label));
}

INSTANTIATE_TEST_SUITE_P(ByButtonAndEnter, AddRecord, testing::Values(Submit::button, Submit::enter));

TEST(InputRow, EnterInATitleFieldAddsNothing) {
    FrameHarness ui;
    make_records(ui.app, 1);
    // The pending text is not blank, so if Enter in the title field reached the input row, the
    // list would grow to two and new_title would be emptied.
    ui.app.new_title = "не добавлять";
    ui.frame();
    ui.click(ui.title_field(1));
    ui.press(Key::enter);
    EXPECT_EQ(ui.app.session.document.items.size(), 1u);
    EXPECT_EQ(ui.app.new_title, "не добавлять");
}

TEST(InputRow, LeavingTheFieldByMouseDoesNotAdd) {
    FrameHarness ui;
    ui.frame();
    ui.click(ui.input_field());
    ui.type("текст");
    // A point inside the window but away from the input field, so the click takes the focus from
    // it. Losing focus must not count as submitting.
    ui.click_at(ImVec2(900.0f, 400.0f));
    EXPECT_TRUE(ui.app.session.document.items.empty());
    EXPECT_EQ(ui.app.new_title, "текст");
}

TEST(InputRow, ClearAllEmptiesTheListAtOnceAndMarksItChanged) {
    FrameHarness ui;
    make_records(ui.app, 3);
    ui.frame();
    ui.click(ui.find("Очистить всё", WidgetKind::button));
    EXPECT_TRUE(ui.app.session.document.items.empty());
    // Clearing does not restart the counter: after records 1 to 3 the next id is still 4, so a
    // cleared id is not handed out again.
    EXPECT_EQ(ui.app.session.document.next_id, 4u);
    EXPECT_TRUE(ui.app.session.dirty);
    EXPECT_TRUE(ui.find_if_seen("0 записей", WidgetKind::label));
    EXPECT_TRUE(ui.find_if_seen("Пусто. Здесь будет ваш интерфейс.", WidgetKind::label));

    // An empty list is cleared all the same, which asks for a save.
    ui.app.session.dirty = false;
    ui.click(ui.find("Очистить всё", WidgetKind::button));
    EXPECT_TRUE(ui.app.session.dirty);
}

TEST(RecordRow, EditingATitleStoresItUntrimmedAndMarksTheListChanged) {
    FrameHarness ui;
    make_records(ui.app, 2);
    ui.frame();
    // The click lands right of the text and leaves the cursor at its end, so " !" is appended to
    // "запись 2". The first record is checked as well, to show that the edit stays in its own row.
    ui.click(ui.title_field(2));
    ui.type(" !");
    EXPECT_EQ(ui.app.session.document.items[1].title, "запись 2 !");
    EXPECT_EQ(ui.app.session.document.items[0].title, "запись 1");
    EXPECT_TRUE(ui.app.session.dirty);
}

TEST(RecordRow, DeleteIsAppliedAfterTheListSoTheRowIsDrawnInTheClicksFrame) {
    FrameHarness ui;
    make_records(ui.app, 3);
    ui.frame();
    const SeenWidget& cross = ui.delete_button(2);
    EXPECT_EQ(cross.text, "×");
    ui.mouse_down(centre(cross));
    ui.mouse_up();  // the click's frame
    // In this one frame the picture and the document differ: all three rows and the count of 3
    // were drawn first, then the deletion left two items. Removing the item while the rows are
    // being drawn would break this.
    EXPECT_TRUE(ui.find_if_seen("  2", WidgetKind::label));
    EXPECT_TRUE(ui.find_if_seen("3 записей", WidgetKind::label));
    ASSERT_EQ(ui.app.session.document.items.size(), 2u);
    EXPECT_EQ(ui.app.session.document.items[0].id, 1u);
    EXPECT_EQ(ui.app.session.document.items[1].id, 3u);
    EXPECT_EQ(ui.app.session.document.next_id, 4u);
    EXPECT_TRUE(ui.app.session.dirty);

    // The next frame draws from the shortened list, so the row and the old count are gone.
    ui.frame();
    EXPECT_FALSE(ui.find_if_seen("  2", WidgetKind::label));
    EXPECT_TRUE(ui.find_if_seen("2 записей", WidgetKind::label));
}

TEST(RecordRow, IdsAreRightAlignedToThreeCharactersInMonospace) {
    FrameHarness ui;
    // Three characters is a minimum width, not a limit: 7 gets two spaces and 42 one, while 1234
    // and the largest 64-bit value, with 20 digits, are shown whole.
    ui.app.session.document.items = {{0, "z"}, {7, "a"}, {42, "b"}, {1234, "c"}, {UINT64_MAX, "m"}};
    ui.frame();
    for (const char* text : {"  0", "  7", " 42", "1234", "18446744073709551615"}) {
        const SeenWidget* id = ui.find_if_seen(text, WidgetKind::label);
        ASSERT_TRUE(id) << text;
        EXPECT_EQ(id->color, IM_COL32(120, 128, 142, 255));
    }
    const SeenWidget& seven = ui.find("  7", WidgetKind::label);
    const SeenWidget& forty_two = ui.find(" 42", WidgetKind::label);
    // Both texts are three characters long, so equal widths and right edges need a font in which a
    // space is as wide as a digit.
    EXPECT_FLOAT_EQ(seven.max.x, forty_two.max.x);
    EXPECT_FLOAT_EQ(seven.max.x - seven.min.x, forty_two.max.x - forty_two.min.x);
}

TEST(RecordRow, ATitleBeingEditedKeepsItsTextAndFocusWhenAnotherRowGoes) {
    FrameHarness ui;
    make_records(ui.app, 3);
    ui.frame();
    ui.click(ui.title_field(3));
    ui.type("X");
    // The active ID is ImGui's mark of the field that holds the keyboard; it must survive the
    // removal of a row above.
    const ImGuiID editing = ImGui::GetActiveID();
    ASSERT_EQ(editing, ui.title_field(3).id);

    // Deleted through the store because a click on the row's cross would take the focus away.
    // Record 3 moves from index 2 to index 1, so a widget ID built from the row's position would
    // change here and the field would lose its editing state.
    store::delete_record(ui.app.session, ui.app.session.document.items[0].key);
    ui.frame();
    ui.type("Y");
    EXPECT_EQ(ImGui::GetActiveID(), editing);
    EXPECT_EQ(ui.title_field(3).id, editing);
    EXPECT_EQ(ui.app.session.document.items[1].title, "запись 3XY");
    EXPECT_EQ(ui.app.session.document.items[0].title, "запись 2");
}

TEST(RecordRow, RowsWithTheSameIdGetDistinctWidgets) {
    FrameHarness ui;
    ui.app.session.document.items = {{5, "первая"}, {5, "вторая"}, {6, "третья"}};
    ui.frame();
    const auto fields = ui.all(WidgetKind::text_field);
    ASSERT_EQ(fields.size(), 4u);  // the input field and three titles
    // Index 0 is the input field, so these are the two rows with id 5. ImGui tells widgets apart
    // by ID alone, and one derived only from the record's id would make them collide.
    EXPECT_NE(fields[1]->id, fields[2]->id);

    // Typing into the second of the twins must change that record and leave the first alone.
    ui.click(*fields[2]);
    ui.type("!");
    EXPECT_EQ(ui.app.session.document.items[0].title, "первая");
    EXPECT_EQ(ui.app.session.document.items[1].title, "вторая!");
}

TEST(RecordRow, ARecordAddedWithAnIdAlreadyInTheListGetsItsOwnWidget) {
    // A data file may carry a next_id below its ids; the list then repeats an id.
    FrameHarness ui;
    ui.app.session.document.items = {{1, "один"}, {2, "два"}};
    // The counter points at an id in use, so the record added below becomes a second one with id
    // 2.
    ui.app.session.document.next_id = 2;
    ui.frame();
    ui.app.new_title = "ещё два";
    // Ctrl+N adds the text waiting in new_title. The key-down is handed to the next frame, and the
    // frame after that starts with the new row in the list.
    ui.key_downs = {{Key::n, mod_ctrl}};
    ui.frame();
    ui.frame();
    const auto fields = ui.all(WidgetKind::text_field);
    ASSERT_EQ(fields.size(), 4u);
    // The order is input field, "один", "два", "ещё два", so these are the two rows that share id
    // 2.
    EXPECT_NE(fields[2]->id, fields[3]->id);
    ui.click(*fields[3]);
    ui.type("!");
    EXPECT_EQ(ui.app.session.document.items[1].title, "два");
    EXPECT_EQ(ui.app.session.document.items[2].title, "ещё два!");
}

TEST(RecordsList, OnlyVisibleRowsAreLaidOutWhileTheScrollRangeCoversAll) {
    FrameHarness ui;
    make_records(ui.app, 100000);
    ui.frame();
    ui.frame();
    const auto fields = ui.all(WidgetKind::text_field);
    // More than five fields means that rows were laid out besides the input field; fewer than 40
    // out of 100000 means that the rows out of view were skipped.
    EXPECT_GT(fields.size(), 5u);
    EXPECT_LT(fields.size(), 40u);
    EXPECT_TRUE(ui.find_if_seen("100000 записей", WidgetKind::label));

    ImGuiWindow* list = nullptr;
    // ImGui builds a child window's name from its parent's name and its own, so the list is found
    // by a part of the name.
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (std::string(window->Name).find("##records") != std::string::npos)
            list = window;
    ASSERT_NE(list, nullptr);
    const float row_stride = ui.title_field(2).min.y - ui.title_field(1).min.y;
    // The stride is a row's height plus the gap below it. One stride is taken off because no gap
    // need follow the last row, which leaves 99999 strides as the least height.
    EXPECT_GE(list->ContentSize.y, 100000 * row_stride - row_stride);

    // Scrolled to the end, the last record is laid out and the first no longer.
    ImGui::SetScrollY(list, 1.0e9f);  // clamped to the end
    // Setting the scroll only stores a target, which ImGui applies when the window begins again,
    // so frames must run before the rows are checked.
    ui.frame();
    ui.frame();
    EXPECT_TRUE(ui.find_if_seen("100000", WidgetKind::label));
    EXPECT_FALSE(ui.find_if_seen("  1", WidgetKind::label));
}

TEST(EmptyHint, ShowsTwoLinesAndNoList) {
    FrameHarness ui;
    ui.frame();
    const SeenWidget& first = ui.find("Пусто. Здесь будет ваш интерфейс.", WidgetKind::label);
    const SeenWidget& second =
        ui.find("Добавьте запись выше или начните править src/main", WidgetKind::label);
    EXPECT_EQ(first.color, IM_COL32(150, 158, 172, 255));
    EXPECT_EQ(first.font_size, face_size(18.0f));
    EXPECT_EQ(second.color, IM_COL32(120, 128, 142, 255));
    EXPECT_EQ(second.font_size, face_size(13.0f));
    EXPECT_LT(first.max.y, second.min.y);
    // Both centred in the panel.
    EXPECT_NEAR(centre(first).x, 500.0f, 1.0f);
    // The window is 1000 wide, so its middle is at 500; the tolerance of one pixel leaves room for
    // rounding.
    EXPECT_NEAR(centre(second).x, 500.0f, 1.0f);
    EXPECT_TRUE(ui.find_if_seen("0 записей", WidgetKind::label));
    // The one field is that of the input row: no title field was laid out.
    EXPECT_EQ(ui.all(WidgetKind::text_field).size(), 1u);
}

}  // namespace

}  // namespace ui
