// The window at its smallest (720 × 480): every row's controls stand whole inside it, side by
// side. The rows give way in one place each: the top bar's subtitle is cut short, the input row's
// field narrows down to its least width. A control added to a row is held to the same budget.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame_harness.h"
#include "ui/theme.h"

namespace ui {

namespace {

// The widgets laid out on the same line as `anchor`: those whose middle lies within its height.
std::vector<const SeenWidget*> row_of(const FrameHarness& ui, const SeenWidget& anchor) {
    std::vector<const SeenWidget*> row;
    for (const SeenWidget& widget : ui.seen) {
        const float middle = centre(widget).y;
        if (middle >= anchor.min.y && middle <= anchor.max.y)
            row.push_back(&widget);
    }
    std::sort(row.begin(), row.end(),
              [](const SeenWidget* a, const SeenWidget* b) { return a->min.x < b->min.x; });
    return row;
}

bool is_subtitle(const SeenWidget& widget) {
    return widget.kind == WidgetKind::label && widget.text.find("C++") != std::string::npos;
}

// Inside the window, none over another, each label as wide as its text but the one that gives way.
void expect_whole_and_side_by_side(const std::vector<const SeenWidget*>& row, float window_width) {
    ASSERT_GE(row.size(), 2u);
    for (std::size_t i = 0; i < row.size(); ++i) {
        const SeenWidget& widget = *row[i];
        SCOPED_TRACE(widget.text.empty() ? widget.hint : widget.text);
        EXPECT_GE(widget.min.x, 0.0f);
        EXPECT_LE(widget.max.x, window_width);
        if (i + 1 < row.size())
            EXPECT_LE(widget.max.x, row[i + 1]->min.x);
        if (widget.kind == WidgetKind::label && !is_subtitle(widget))
            EXPECT_EQ(widget.max.x - widget.min.x,
                      label_size(widget.text, const_cast<ImFont*>(widget.font)).x);
    }
}

TEST(NarrowWindow, EveryRowStandsWholeAtTheSmallestWindow) {
    FrameHarness ui;
    ImGui::GetIO().DisplaySize = ImVec2(720.0f, 480.0f);
    // Seven digits in the count, a theme whose label is the longer, a list that is not saved.
    make_records(ui.app, 1'000'000);
    ui.app.session.document.dark = false;
    ui.app.session.dirty = true;
    ui.frame();
    ui.frame();

    const std::vector<const SeenWidget*> top = row_of(ui, ui.find("Тамбрик", WidgetKind::label));
    expect_whole_and_side_by_side(top, 720.0f);
    EXPECT_TRUE(std::any_of(
        top.begin(), top.end(), [](const SeenWidget* widget) { return is_subtitle(*widget); }));
    EXPECT_TRUE(std::any_of(top.begin(), top.end(),
                            [](const SeenWidget* widget) { return widget->text == "О программе"; }));

    const SeenWidget& field = ui.input_field();
    const std::vector<const SeenWidget*> input = row_of(ui, field);
    expect_whole_and_side_by_side(input, 720.0f);
    EXPECT_EQ(input.back()->text, "1000000 записей");
    EXPECT_GE(field.max.x - field.min.x, pt(160.0f));

    expect_whole_and_side_by_side(row_of(ui, ui.title_field(1)), 720.0f);
}

// Where the input row is short of room, its field gives it, and the rest keep their sizes.
TEST(NarrowWindow, TheInputFieldGivesWayDownToItsLeastWidth) {
    FrameHarness ui;
    make_records(ui.app, 3);
    ui.frame();
    const float wide = ui.input_field().max.x - ui.input_field().min.x;
    const float add_width =
        ui.find("Добавить", WidgetKind::button).max.x - ui.find("Добавить", WidgetKind::button).min.x;
    EXPECT_EQ(wide, pt(360.0f));

    ImGui::GetIO().DisplaySize = ImVec2(560.0f, 480.0f);
    ui.frame();
    const float narrower = ui.input_field().max.x - ui.input_field().min.x;
    EXPECT_LT(narrower, wide);
    EXPECT_GE(narrower, pt(160.0f));
    expect_whole_and_side_by_side(row_of(ui, ui.input_field()), 560.0f);
    EXPECT_EQ(ui.find("Добавить", WidgetKind::button).max.x - ui.find("Добавить", WidgetKind::button).min.x,
              add_width);

    ImGui::GetIO().DisplaySize = ImVec2(300.0f, 480.0f);
    ui.frame();
    EXPECT_EQ(ui.input_field().max.x - ui.input_field().min.x, pt(160.0f));
}

}  // namespace

}  // namespace ui
