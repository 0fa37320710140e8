// Fonts and glyphs on demand: the atlas holds the characters in use, in whatever script, from
// whatever installed face has them, and is rebuilt only when a frame meets a new one.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>
#include <string_view>
#include <vector>

#include "frame_harness.h"
#include "installed_faces.h"
#include "platform/fonts.h"
#include "store/store.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/ui.h"

namespace ui {

namespace {

// Titles in many scripts. tools/install-deps.sh brings a face for each (DejaVu Sans, WenQuanYi
// Micro Hei, Lohit Devanagari, Loma); under Wine, tools/windows/test.sh puts stand-ins for the
// Windows faces in place.
const std::vector<std::string> many_scripts = {
    "Цена 100 € → скидка", "Ελληνικά α β γ", "готово ✓ ★", "Română ș ț", "♥",
    "مرحبا بالعالم",       "שלום עולם",      "გამარჯობა",  "नमस्ते दुनिया", "สวัสดีชาวโลก",
    "你好，世界",          "こんにちは",     "안녕하세요",
};

constexpr ImWchar no_font_has[] = {0x0378, 0x2FE0};  // unassigned: no font can have them

// The decoder is given the end pointer because a string_view need not be null-terminated; it
// returns the number of bytes it consumed, which moves the loop on.
std::vector<ImWchar> chars_of(std::string_view text) {
    std::vector<ImWchar> chars;
    const char* s = text.data();
    const char* end = s + text.size();
    while (s < end) {
        unsigned int c = 0;
        s += ImTextCharFromUtf8(&c, s, end);
        // The emoji tests need ImWchar to be 32 bits wide: in 16 bits 0x1F600 would be cut to
        // 0xF600.
        chars.push_back(static_cast<ImWchar>(c));
    }
    return chars;
}

// FindGlyph would hand back the fallback glyph for an absent character; this look-up returns null
// instead, so it tells a real glyph from a replacement.
bool has_glyph(const ImFont* font, ImWchar c) {
    return font->FindGlyphNoFallback(c) != nullptr;
}

// This asks the installed faces and not the atlas, so it says whether a glyph could be had, not
// whether it has been loaded.
bool some_face_has(ImWchar c) {
    return installed_face_with(static_cast<char32_t>(c)).has_value();
}

bool test_fonts_installed() {
    return some_face_has(0x4E2D) && some_face_has(0x0915) && some_face_has(0x0E01);  // 中 क ก
}

// This is a macro because GTEST_SKIP returns from the function it stands in: inside a helper
// function it would leave only the helper and the test would go on. The do-while makes it a single
// statement.
#define SKIP_WITHOUT_TEST_FONTS()                                                                      \
    do {                                                                                               \
        if (!test_fonts_installed())                                                                   \
            GTEST_SKIP()                                                                               \
                << "the fonts for CJK, Devanagari and Thai are missing (tools/install-deps.sh fonts)"; \
    } while (false)

// Characters of the last frame's texts that their own face lacks although `available` says a
// face for them is there, as "text: U+XXXX".
template <typename Available>
std::vector<std::string> missing_glyphs(const FrameHarness& ui, Available available) {
    std::vector<std::string> missing;
    for (const SeenWidget& widget : ui.seen) {
        std::string texts = widget.text;
        // A hint is considered only for a widget with empty text, since a field shows its hint
        // only while it is empty.
        if (widget.text.empty())
            texts += widget.hint;
        for (ImWchar c : chars_of(texts)) {
            // Control characters are not drawn, and U+FFFD is the replacement itself, so neither
            // counts. The glyph is looked up in the widget's own font, because another face
            // holding the character would not help. The faces are asked last, only for characters
            // the atlas lacks.
            if (c >= 0x20 && c != IM_UNICODE_CODEPOINT_INVALID && !has_glyph(widget.font, c) &&
                available(c)) {
                // The longest code point, "U+10FFFF", takes 8 characters and the terminator, well
                // within 16 bytes.
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
                missing.push_back(widget.text + ": " + code);
            }
        }
    }
    return missing;
}

// By default a character counts as missing only if some installed face could supply it, so texts
// no font covers do not fail the test.
std::vector<std::string> missing_glyphs(const FrameHarness& ui) {
    return missing_glyphs(ui, some_face_has);
}

void add_titles(App& app, const std::vector<std::string>& titles) {
    // Ids are handed out in the order of the titles, so a test can address the records by number
    // afterwards.
    for (const std::string& title : titles)
        app.session.document.items.push_back(store::Item{app.session.document.next_id++, title});
}

TEST(Fonts, EverySizeIsRegisteredAndTheIdsAreMonospace) {
    FrameHarness ui;
    // The harness installs the fonts at scale 1, so the pixel size equals the points asked for.
    for (float points : {14.0f, 20.0f, 11.5f, 12.0f, 13.0f, 18.0f, 19.0f})
        EXPECT_EQ(ui_font(points)->FontSize, points);
    // The monospace face has the same size as this one, so only the pointers tell them apart: a
    // look-up by size must not return the face of the ids.
    EXPECT_NE(mono_font(), ui_font(14.0f));
    EXPECT_EQ(mono_font()->FontSize, 14.0f);
    // The size checks above hold with any face; equal advances are asked only of a real system
    // monospace font.
    if (!platform::system_font_file(platform::FontKind::monospace))
        GTEST_SKIP() << "no system monospace font here";
    // Every digit and the space have one advance.
    for (char digit = '0'; digit <= '9'; ++digit)
        EXPECT_EQ(mono_font()->GetCharAdvance(digit), mono_font()->GetCharAdvance(' '));
}

TEST(Fonts, AreRasterisedAtTheContentScaleWhichKeepsTheCharactersInUse) {
    SKIP_WITHOUT_TEST_FONTS();
    FrameHarness ui;
    add_titles(ui.app, {"你好 → ✓"});
    ui.frame();
    // The count is taken after the first frame, when the new characters are already in, so the
    // next build can come only from the rescale.
    const int builds = font_atlas_builds();
    rescale_fonts(1.5f);
    EXPECT_EQ(font_atlas_builds(), builds + 1);
    // Faces are still asked for by unscaled points: 12 × 1.5 = 18 pixels here, and 14 × 1.5 = 21
    // for the ids.
    EXPECT_EQ(ui_font(12.0f)->FontSize, 18.0f);
    EXPECT_EQ(mono_font()->FontSize, 21.0f);
    // The glyphs are looked up before another frame runs, so the rescale itself must have carried
    // the characters over.
    for (ImWchar c : chars_of("你好 → ✓"))
        EXPECT_TRUE(has_glyph(ui_font(body_text_size), c)) << c;
    ui.frame();
    EXPECT_EQ(font_atlas_builds(), builds + 1);
    EXPECT_EQ(missing_glyphs(ui), std::vector<std::string>{});
}

TEST(GlyphsOnDemand, TheProgramsOwnTextsAreInTheAtlasWhenTheFirstFrameIsShown) {
    FrameHarness ui;
    // Reading the count after the harness is constructed leaves out the build made while
    // installing the fonts.
    const int builds = font_atlas_builds();
    ui.frame();
    EXPECT_EQ(font_atlas_builds(), builds + 1);  // the faces of headings and captions learn their texts
    EXPECT_EQ(missing_glyphs(ui), std::vector<std::string>{});
    EXPECT_TRUE(ui.find_if_seen("Пусто. Здесь будет ваш интерфейс.", WidgetKind::label));
    // A second identical frame must find each character present; a further build here would mean
    // the atlas is rebuilt over and over.
    ui.frame();
    EXPECT_EQ(font_atlas_builds(), builds + 1);
}

TEST(GlyphsOnDemand, RecordsInManyScriptsGetRealGlyphsAfterOneRebuild) {
    SKIP_WITHOUT_TEST_FONTS();
    FrameHarness ui;
    add_titles(ui.app, many_scripts);
    const int builds = font_atlas_builds();
    // One call is enough because the harness lays out a stale frame again after rebuilding. The
    // new characters of all the titles are gathered in the first layout and taken in together.
    ui.frame();
    EXPECT_EQ(font_atlas_builds(), builds + 1);
    for (const std::string& title : many_scripts) {
        for (ImWchar c : chars_of(title))
            EXPECT_TRUE(has_glyph(ui_font(body_text_size), c)) << title << ": U+" << std::hex << c;
        EXPECT_EQ(ui.find(title, WidgetKind::text_field).text, title);
    }
    EXPECT_EQ(missing_glyphs(ui), std::vector<std::string>{});
    for (int i = 0; i < 5; ++i)
        ui.frame();
    EXPECT_EQ(font_atlas_builds(), builds + 1);
}

TEST(GlyphsOnDemand, TypedPastedAndEditedCharactersComeInTheFrameAfter) {
    SKIP_WITHOUT_TEST_FONTS();
    FrameHarness ui;
    add_titles(ui.app, {"первая"});
    ui.frame();
    ui.click(ui.input_field());
    // The count is read after the click, so builds from focusing the field do not enter the sums
    // below.
    int builds = font_atlas_builds();

    // The first layout puts the character into the field and finds it lacking; the atlas is
    // rebuilt and the second layout shows it. Each ++builds below expects exactly one such round.
    ui.type("€");
    EXPECT_EQ(font_atlas_builds(), ++builds);
    EXPECT_EQ(ui.input_field().text, "€");
    EXPECT_TRUE(has_glyph(ui_font(body_text_size), 0x20AC));

    // Pasted with Ctrl+V: several at once, one rebuild.
    ui.paste(" → 中文 ✓ ש");
    EXPECT_EQ(ui.input_field().text, "€ → 中文 ✓ ש");
    EXPECT_EQ(font_atlas_builds(), ++builds);
    EXPECT_EQ(missing_glyphs(ui), std::vector<std::string>{});

    // Letters the atlas has already: nothing is rebuilt.
    ui.type(" abc где");
    ui.press(Key::enter);
    EXPECT_EQ(font_atlas_builds(), builds);
    // This is an ASSERT because the next line indexes the second record.
    ASSERT_EQ(ui.app.session.document.items.size(), 2u);
    EXPECT_EQ(ui.app.session.document.items[1].title, "€ → 中文 ✓ ש abc где");

    // A title edited in place.
    ui.click(ui.title_field(1));
    // Two new characters cost one rebuild. The expected title has them at its end, so the click on
    // the centre of the field must leave the cursor after the last letter.
    ui.type("ß ก");
    EXPECT_EQ(font_atlas_builds(), ++builds);
    EXPECT_EQ(ui.app.session.document.items[0].title, "перваяß ก");
    EXPECT_EQ(missing_glyphs(ui), std::vector<std::string>{});
}

TEST(GlyphsOnDemand, ACharacterNoFaceHasShowsAsReplacementAndIsAskedForOnce) {
    FrameHarness ui;
    std::string title = "нет ";
    for (ImWchar c : no_font_has) {
        // UTF-8 needs at most 4 bytes for a character, and the zeroed fifth keeps the text
        // terminated. U+0378 takes 2 bytes and U+2FE0 takes 3.
        char utf8[5] = {};
        ImTextCharToUtf8(utf8, c);
        title += utf8;
    }
    add_titles(ui.app, {title});
    ui.frame();
    const int builds = font_atlas_builds();
    const ImFont* body = ui_font(body_text_size);
    // Drawn as U+FFFD, not as "?".
    EXPECT_EQ(body->FallbackChar, IM_UNICODE_CODEPOINT_INVALID);
    EXPECT_EQ(body->FallbackGlyph, body->FindGlyphNoFallback(IM_UNICODE_CODEPOINT_INVALID));
    for (ImWchar c : no_font_has) {
        // This confirms the premise: if a font on the machine did have the character, the checks
        // after it would mean nothing.
        EXPECT_FALSE(some_face_has(c));
        EXPECT_FALSE(has_glyph(body, c));
        EXPECT_EQ(body->FindGlyph(c), body->FallbackGlyph);
        EXPECT_EQ(body->GetCharAdvance(c), body->FallbackAdvanceX);
    }
    for (int i = 0; i < 10; ++i)
        ui.frame();
    ui.click(ui.input_field());
    ui.type(title);
    // Ten more frames, a click and typing the same title must not build again. A character no face
    // could supply has to be remembered, or it would make the atlas stale on every frame.
    EXPECT_EQ(font_atlas_builds(), builds);
}

TEST(GlyphsOnDemand, OnlyRowsInViewAreCheckedAndEachNewCharacterRebuildsOnce) {
    SKIP_WITHOUT_TEST_FONTS();
    FrameHarness ui;
    // Record 290 of 300 is the only one with 山 (U+5C71), far below what fits the 680-pixel
    // display.
    for (int i = 1; i <= 300; ++i)
        add_titles(ui.app, {i == 290 ? "далеко внизу: 山" : "запись " + std::to_string(i)});
    ui.frame();
    const int builds = font_atlas_builds();
    EXPECT_FALSE(has_glyph(ui_font(body_text_size), 0x5C71)) << "the row is out of view";

    ImGuiIO& io = ImGui::GetIO();
    // ImGui scrolls the window under the mouse, so the position has to be set before the wheel has
    // an effect. It clears the wheel at the end of a frame, which is why each scroll sets it anew.
    io.MousePos = ImVec2(500.0f, 400.0f);  // over the list
    io.MouseWheel = -1000.0f;              // to its end
    ui.frame();
    EXPECT_EQ(font_atlas_builds(), builds + 1);
    EXPECT_TRUE(has_glyph(ui_font(body_text_size), 0x5C71));
    EXPECT_TRUE(ui.find_if_seen("далеко внизу: 山", WidgetKind::text_field));

    // Scrolling away and back shows that a character stays in the atlas after its row leaves the
    // view: the count is still one above the start.
    io.MouseWheel = 1000.0f;
    ui.frame();
    io.MouseWheel = -1000.0f;
    ui.frame();
    EXPECT_EQ(font_atlas_builds(), builds + 1);
}

TEST(GlyphsOnDemand, TheDataPathAndTheAboutWindowBringTheirCharacters) {
    SKIP_WITHOUT_TEST_FONTS();
    FrameHarness ui;
    // This replaces the data folder the harness set in its constructor; the harness's destructor
    // clears the override.
    store::override_data_dir_for_tests(ui.folder / u8"データ €");
    ui.frame();
    EXPECT_TRUE(has_glyph(ui_font(11.5f), 0x30C7));  // デ, in the status bar's face
    EXPECT_FALSE(has_glyph(ui_font(body_text_size), 0x30C7)) << "faces hold only their own texts";
    ui.click(ui.find("О программе", WidgetKind::button));
    ASSERT_TRUE(ui.app.show_about);
    EXPECT_TRUE(ui.find_if_seen("Тамбрик 0.1", WidgetKind::label));
    EXPECT_EQ(missing_glyphs(ui), std::vector<std::string>{});
    unsigned int first_letter = 0;  // of the program's name, the about window's heading
    // A null end makes ImGui read the name as a null-terminated string. Only its first character
    // is decoded.
    ImTextCharFromUtf8(&first_letter, app_name, nullptr);
    EXPECT_TRUE(has_glyph(ui_font(heading_text_size), static_cast<ImWchar>(first_letter)));
}

TEST(GlyphsOnDemand, FacesHoldTheirOwnCharactersAndLookUpTablesEndAtThem) {
    FrameHarness ui;
    ui.frame();
    // The heading face shows "Тамбрик 0.1" only when the about window opens: it has no Ж.
    EXPECT_FALSE(has_glyph(ui_font(heading_text_size), 0x0416));
    EXPECT_TRUE(has_glyph(ui_font(body_text_size), 0x0416));
    // With nothing missing, no face holds U+FFFD, which would stretch its look-up table to 64K.
    for (float points : {14.0f, 20.0f, 11.5f, 12.0f, 13.0f, 18.0f, 19.0f})
        EXPECT_LE(ui_font(points)->IndexLookup.Size, 0x2200) << points;  // № is the highest: U+2116
    EXPECT_LE(mono_font()->IndexLookup.Size, 0x2200);
}

// --- Colour glyphs -----------------------------------------------------------------------------

bool colour_face_has(char32_t c) {
    // The second argument restricts the search to colour faces, so an outline font with the same
    // emoji does not satisfy it.
    return installed_face_with(c, true).has_value();
}

// How many of the glyph's pixels in the atlas are coloured (not grey) and not transparent.
int coloured_pixels(const ImFontGlyph& glyph) {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // The atlas owns this buffer, so it is not freed here.
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    int coloured = 0;
    // U and V are fractions of the texture, so multiplying them by its height and width gives the
    // glyph's rectangle in pixels.
    for (int y = static_cast<int>(glyph.V0 * height); y < static_cast<int>(glyph.V1 * height); ++y) {
        for (int x = static_cast<int>(glyph.U0 * width); x < static_cast<int>(glyph.U1 * width); ++x) {
            // Each pixel has four bytes: red, green, blue, alpha. An opaque (200, 200, 200) is
            // grey and not counted; an opaque (255, 200, 0) is. The cast makes the offset a size_t
            // product, so a large atlas does not overflow int.
            const unsigned char* p = pixels + (static_cast<std::size_t>(y) * width + x) * 4;
            coloured += p[3] > 0 && (p[0] != p[1] || p[1] != p[2]) ? 1 : 0;
        }
    }
    return coloured;
}

TEST(ColourGlyphs, EmojiComeInColourFromTheColourFaceThoughAnOutlineFaceHasThemToo) {
    if (!colour_face_has(0x1F600))
        GTEST_SKIP() << "no colour emoji face is installed (tools/install-deps.sh fonts)";
    FrameHarness ui;
    add_titles(ui.app, {"смайл 😀 🎉 конец"});
    ui.frame();
    const ImFont* body = ui_font(body_text_size);
    for (char32_t c : {0x1F600, 0x1F389}) {
        const ImFontGlyph* glyph = body->FindGlyphNoFallback(static_cast<ImWchar>(c));
        ASSERT_TRUE(glyph) << std::hex << static_cast<unsigned>(c);
        // Colored tells ImGui to draw the glyph without the tint of the text colour. The pixel
        // count that follows shows that real colour was drawn and not just the flag set.
        EXPECT_TRUE(glyph->Colored && glyph->Visible);
        EXPECT_GT(coloured_pixels(*glyph), 20);
        // On the line: within the font's height, about an em wide.
        EXPECT_GE(glyph->Y0, 0.0f);
        EXPECT_LE(glyph->Y1, body->FontSize);
        // For a font of 20 pixels the advance has to lie between 12 and 32.
        EXPECT_GT(glyph->AdvanceX, body->FontSize * 0.6f);
        EXPECT_LT(glyph->AdvanceX, body->FontSize * 1.6f);
    }
    EXPECT_EQ(missing_glyphs(ui), std::vector<std::string>{});
    // Only the face that holds them grows its look-up table past U+FFFF.
    EXPECT_GT(body->IndexLookup.Size, 0x1F600);
    EXPECT_LE(ui_font(heading_text_size)->IndexLookup.Size, 0x2200);
    const int builds = font_atlas_builds();
    ui.frame();
    EXPECT_EQ(font_atlas_builds(), builds);
}

TEST(ColourGlyphs, JoinersAndSelectorsDrawNothingAndNeverShowAsReplacement) {
    FrameHarness ui;
    add_titles(ui.app, {"а‍б️в󠁧­"});
    ui.frame();
    const ImFont* body = ui_font(body_text_size);
    // These are the zero-width joiner, the emoji selector, a tag character and the soft hyphen.
    // Each needs a glyph of its own, invisible and without advance; with none, FindGlyph would
    // return the fallback and a replacement sign would show.
    for (char32_t c : {0x200D, 0xFE0F, 0xE0067, 0xAD}) {
        const ImFontGlyph* glyph = body->FindGlyphNoFallback(static_cast<ImWchar>(c));
        ASSERT_TRUE(glyph) << std::hex << static_cast<unsigned>(c);
        EXPECT_FALSE(glyph->Visible);
        EXPECT_EQ(glyph->AdvanceX, 0.0f);
    }
    EXPECT_FALSE(body->FindGlyphNoFallback(IM_UNICODE_CODEPOINT_INVALID)) << "nothing was missing";
}

TEST(ColourGlyphs, SymbolsShownAsTextComeFromOutlineFacesTintedLikeText) {
    if (!colour_face_has(0x1F600) || !some_face_has(0x1F700))
        GTEST_SKIP() << "the colour and outline emoji faces are not installed (tools/install-deps.sh fonts)";
    FrameHarness ui;
    // The heart stands here without U+FE0F after it, so it is text and takes the outline glyph.
    // The next test adds the selector to the same character.
    add_titles(ui.app, {"алхимия 🜀, сердце ❤, ноты 𝄞"});
    ui.frame();
    for (char32_t c : {0x1F700, 0x2764, 0x1D11E}) {
        const ImFontGlyph* glyph = ui_font(body_text_size)->FindGlyphNoFallback(static_cast<ImWchar>(c));
        ASSERT_TRUE(glyph) << std::hex << static_cast<unsigned>(c);
        // An uncoloured glyph is multiplied by the text colour when drawn, so it follows the theme
        // like the letters around it.
        EXPECT_FALSE(glyph->Colored);
        EXPECT_TRUE(glyph->Visible);
    }
}

TEST(ColourGlyphs, ATextSymbolFollowedByTheEmojiSelectorComesInColourButKeycapDigitsStayText) {
    if (!colour_face_has(0x2764))
        GTEST_SKIP() << "no colour emoji face is installed (tools/install-deps.sh fonts)";
    FrameHarness ui;
    // A font holds one glyph per code point, so the plain heart and the one with the selector
    // share it, and a single U+FE0F turns both coloured. The digit is also followed by the
    // selector but has to stay an outline, or all the 1s in that face would change.
    add_titles(ui.app, {"сердце \u2764, позже \u2764\uFE0F, кнопка 1\uFE0F\u20E3"});
    ui.frame();
    const ImFont* body = ui_font(body_text_size);
    const ImFontGlyph* heart = body->FindGlyphNoFallback(0x2764);
    ASSERT_TRUE(heart);
    EXPECT_TRUE(heart->Colored);
    EXPECT_FALSE(body->FindGlyphNoFallback('1')->Colored);
    const int builds = font_atlas_builds();
    ui.frame();
    EXPECT_EQ(font_atlas_builds(), builds);
}

// Restores the system fonts however the test ends.
struct WithoutSystemFonts {
    // Tying the switch to an object's lifetime resets it even when a fatal assertion returns
    // early, so later tests see the system fonts again.
    WithoutSystemFonts() { ignore_system_fonts_for_tests(true); }
    ~WithoutSystemFonts() { ignore_system_fonts_for_tests(false); }
};

TEST(Fonts, WithoutAnySystemFontTheBuiltInFaceDrawsEveryRussianText) {
    // This must come before the harness, whose constructor installs the fonts. Being declared
    // first, it is also destroyed last, after the ImGui context is gone.
    const WithoutSystemFonts no_fonts;
    FrameHarness ui;
    add_titles(ui.app, {"Съешь же ещё этих мягких французских булок, да выпей чаю",
                        "Ёлка № 5 — «да» … 60 × 30", "Żółć, €, 中"});
    ui.frame();
    ui.click(ui.find("О программе", WidgetKind::button));
    // The installed faces are out of play, so the built-in face is expected to have each character
    // except 中; the predicate exempts that one.
    const std::vector<std::string> missing = missing_glyphs(ui, [](ImWchar c) { return c != 0x4E2D; });
    EXPECT_EQ(missing, std::vector<std::string>{});
    EXPECT_FALSE(has_glyph(ui_font(body_text_size), 0x4E2D));
    const int builds = font_atlas_builds();
    for (int i = 0; i < 5; ++i)
        ui.frame();
    // 中 stays missing, and even so it must not cause a build per frame.
    EXPECT_EQ(font_atlas_builds(), builds);
}

}  // namespace

}  // namespace ui
