// Text fields give back every character byte for byte: typed, pasted, loaded and edited, beyond
// U+FFFF too (emoji with skin tones, sequences joined by U+200D, flags, variation selectors,
// combining marks, mathematical and musical symbols, historic scripts).

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>

#include "frame_harness.h"

namespace ui {

namespace {

// Each class of text that a field must carry through unchanged; short enough that a click in the
// middle of the field lands right of the text.
const char* const titles[] = {
    "смайл 😀 конец",
    "ноты 𝄞 и 𝕏",
    "семья 👨‍👩‍👧 флаг 🇷🇺",
    "кожа 👍🏽 👋🏿",
    "сердце ❤️ улыбка ☺︎",
    "é è (e\u0301) ﬁ ß, й = и\u0306",
    "готский 𐌰𐌱, линейное Б 𐀀",
    "клинопись 𒀀, египетский 𓀀",
    "математика 𝔸 ∑ 𝟘 ∞",
    "край плоскостей \U0010FFFD и \U00010000",
};

class Titles : public testing::TestWithParam<const char*> {};

TEST_P(Titles, EditingARecordKeepsEveryByteAndAddsOnlyWhatIsTyped) {
    FrameHarness ui;
    ui.app.session.document.items.push_back(store::Item{1, GetParam()});
    ui.app.session.document.next_id = 2;
    ui.frame();
    ui.click(ui.title_field(1));  // right of the text: the cursor goes to its end
    ui.type("x");
    ui.click(ui.find("Тамбрик", WidgetKind::label));  // leaves the field
    EXPECT_EQ(ui.app.session.document.items[0].title, std::string(GetParam()) + "x");
    EXPECT_EQ(ImGui::GetActiveID(), 0u);
    EXPECT_TRUE(ui.app.session.dirty);
}

TEST_P(Titles, TypedOrPastedIntoTheInputRowTheRecordHoldsTheSameBytes) {
    for (const bool pasted : {false, true}) {
        FrameHarness ui;
        ui.frame();
        ui.click(ui.input_field());
        if (pasted)
            ui.paste(GetParam());
        else
            ui.type(GetParam());
        EXPECT_EQ(ui.app.new_title, GetParam());
        ui.press(Key::enter);
        ASSERT_EQ(ui.app.session.document.items.size(), 1u) << (pasted ? "pasted" : "typed");
        EXPECT_EQ(ui.app.session.document.items[0].title, GetParam()) << (pasted ? "pasted" : "typed");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryClass, Titles, testing::ValuesIn(titles));

TEST(Titles, ATitleWithANulFromTheFileStaysAsItIsUnlessItIsEdited) {
    const std::string with_nul("до\0после", 15);
    FrameHarness ui;
    ui.app.session.document.items.push_back(store::Item{1, with_nul});
    ui.app.session.document.next_id = 2;
    ui.frame();
    ui.click(ui.title_field(1));
    ui.frame();
    ui.click(ui.find("Тамбрик", WidgetKind::label));
    EXPECT_EQ(ui.app.session.document.items[0].title, with_nul);
    EXPECT_FALSE(ui.app.session.dirty);

    // The field shows what comes before the NUL; an edit keeps what it shows.
    ui.click(ui.title_field(1));
    ui.type("x");
    EXPECT_EQ(ui.app.session.document.items[0].title, "доx");
}

}  // namespace

}  // namespace ui
