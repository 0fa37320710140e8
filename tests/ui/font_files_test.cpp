// Font files: which characters a face has, checked against FreeType, the rasteriser that builds
// the atlas and draws the colour glyphs (a face is chosen for a character exactly when the
// rasteriser will find its glyph),
// and which installed face the system offers for a character. The Windows order of faces is
// tested in tests/windows.

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "installed_faces.h"
#include "platform/fonts.h"
#include "ui/font_faces.h"

// The built-in face, embedded by the build (cmake/embed-file.cmake).
extern const unsigned char fallback_face_ttf[];
// The array above is declared without a bound, so sizeof cannot measure it; this constant carries
// its length in bytes.
extern const std::size_t fallback_face_ttf_size;

namespace ui {

namespace {

using platform::FontFace;

// Fonts of the test machine: Debian's packages that tools/install-deps.sh brings, or their
// stand-ins in Wine's Fonts folder (tools/windows/test.sh).
std::vector<FontFace> installed_test_faces() {
#ifdef _WIN32
    const std::filesystem::path folder = "C:\\windows\\Fonts";
    // A .ttc file is a collection of faces, and read_face and FreeType both open one face at a
    // time, so msyh.ttc is listed once for index 0 and once for index 1.
    const std::vector<FontFace> wanted = {{folder / "segoeui.ttf", 0},
                                          {folder / "consola.ttf", 0},
                                          {folder / "msyh.ttc", 0},
                                          {folder / "msyh.ttc", 1},
                                          {folder / "LeelawUI.ttf", 0},
                                          {folder / "seguiemj.ttf", 0},
                                          {folder / "zz-stand-in-symbols.ttf", 0}};
#else
    const std::filesystem::path folder = "/usr/share/fonts/truetype";
    // The eight entries name seven files, the collection counting twice.
    // FontconfigNamesAnInstalledFaceForEachScript compares its answers with these file names, so a
    // renamed entry has to change there too.
    const std::vector<FontFace> wanted = {{folder / "dejavu/DejaVuSans.ttf", 0},
                                          {folder / "dejavu/DejaVuSansMono.ttf", 0},
                                          {folder / "wqy/wqy-microhei.ttc", 0},
                                          {folder / "wqy/wqy-microhei.ttc", 1},
                                          {folder / "lohit-devanagari/Lohit-Devanagari.ttf", 0},
                                          {folder / "tlwg/Loma.ttf", 0},
                                          {folder / "noto/NotoColorEmoji.ttf", 0},
                                          {folder / "ancient-scripts/Symbola_hint.ttf", 0}};
#endif
    // Fonts that are not on the machine are dropped without a failure, so the result may be
    // shorter than the wanted list or empty. Each caller tests the size before it relies on a
    // face.
    std::vector<FontFace> found;
    for (const FontFace& face : wanted)
        if (std::filesystem::exists(face.file))
            found.push_back(face);
    return found;
}

// Binary mode keeps Windows from translating line ends, which would alter font data. A file that
// cannot be opened gives an empty string, because the stream iterator is at its end from the
// start.
std::string whole_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The characters on which the coverage (gathered from the Unicode map in one walk) and FreeType's
// look-up of each character, as the atlas's rasteriser does it, differ.
std::vector<char32_t> disagreements(const std::string& bytes, int index) {
    std::vector<char32_t> differ;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The fatal ASSERT macros return without a value and so cannot stand in a function that
    // returns a vector. These checks let the code run on, which is why the null face is tested
    // again before use.
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    // FreeType keeps a pointer to this memory and does not copy it, so the bytes have to stay
    // alive until FT_Done_FreeType below.
    EXPECT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                 static_cast<FT_Long>(bytes.size()), index, &face),
              0);
    const std::optional<FaceFacts> facts = read_face(bytes, index);
    const std::optional<CharCoverage> coverage = facts ? std::optional(facts->coverage) : std::nullopt;
    EXPECT_TRUE(coverage.has_value());
    if (face != nullptr && coverage && FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
        // The walk covers the whole code space from 1 up. At 0xD800 it jumps to 0xE000, passing
        // over the surrogates, and goes on to compare 0xE000 itself.
        for (char32_t c = 1; c <= 0x10FFFF; ++c) {
            if (c == 0xD800)
                c = 0xE000;  // no characters
            // FT_Get_Char_Index returns 0, the missing-glyph index, for a character without a
            // glyph. A map entry that leads to glyph 0 therefore counts as absent, and the
            // coverage has to treat it the same way.
            if (coverage->has(c) != (FT_Get_Char_Index(face, c) != 0))
                differ.push_back(c);
        }
    } else {
        ADD_FAILURE() << "FreeType read no Unicode map";
    }
    // Closing the library also frees the face opened from it, so there is no separate
    // FT_Done_Face.
    FT_Done_FreeType(library);
    return differ;
}

TEST(FontCoverage, AgreesWithTheRasteriserForEveryCharacter) {
    const std::vector<FontFace> faces = installed_test_faces();
    if (faces.empty())
        GTEST_SKIP() << "none of the test fonts is installed (tools/install-deps.sh fonts)";
    // Faces are compared one by one and a failure does not stop the loop, so one run reports each
    // face that disagrees, with its file, index and first differing character.
    for (const FontFace& face : faces) {
        const std::vector<char32_t> differ = disagreements(whole_file(face.file), face.index);
        EXPECT_TRUE(differ.empty()) << face.file << " #" << face.index << ": " << differ.size()
                                    << " characters differ, the first U+" << std::hex
                                    << (differ.empty() ? 0u : static_cast<unsigned>(differ[0]));
    }
    const std::string built_in(reinterpret_cast<const char*>(fallback_face_ttf), fallback_face_ttf_size);
    EXPECT_TRUE(disagreements(built_in, 0).empty());
}

TEST(FontCoverage, RefusesWhatIsNoFontAndSurvivesCutFiles) {
    // The last sample gives its length, 6, because the literal begins with a zero byte: built from
    // the pointer alone, the string would be empty and repeat the first sample.
    for (const std::string& bytes : {std::string(), std::string("ttcf"), std::string(4096, '\xff'),
                                     std::string("\x00\x01\x00\x00\x00\x40", 6)})
        EXPECT_FALSE(read_face(bytes)) << bytes.size() << " bytes";
    const std::string built_in(reinterpret_cast<const char*>(fallback_face_ttf), fallback_face_ttf_size);
    EXPECT_FALSE(read_face(built_in, 1)) << "a single face has no face 1";
    // The coverage of the uncut font is the yardstick for the cuts below. The embedded font has to
    // be readable, as the optional is dereferenced at once.
    const CharCoverage whole = read_face(built_in)->coverage;
    // A file cut anywhere gives no map or a part of the whole one, never characters it lacks.
    for (std::size_t length = 0; length < built_in.size(); length += 97) {
        // The view shortens the font without copying it. Lengths run 0, 97, 194 and so on; a step
        // that does not divide the usual table alignments makes the cuts fall at varied offsets.
        const auto cut = read_face(std::string_view(built_in).substr(0, length));
        if (!cut)
            continue;
        // A cut that still yields a map may hold fewer ranges, but the first and last character of
        // each must belong to the uncut font.
        for (const CharRange& range : cut->coverage.ranges)
            EXPECT_TRUE(whole.has(range.first) && whole.has(range.last)) << "cut at " << length;
    }
}

TEST(FontCoverage, RangesAnswerMembershipAtTheirEdges) {
    // Both ends of a range belong to it: 0x7E is in the first range and 0x7F is not. The last
    // range holds the single character 0xFFFD.
    const CharCoverage coverage{{{0x20, 0x7E}, {0x410, 0x44F}, {0xFFFD, 0xFFFD}}};
    // Each range is probed at its ends and just outside them. 0 and 0x10FFFF lie before the first
    // range and after the last, where a search has no range on one side.
    const std::pair<char32_t, bool> cases[] = {
        {0x1F, false}, {0x20, true},   {0x7E, true},   {0x7F, false},   {0x40F, false},    {0x410, true},
        {0x44F, true}, {0x450, false}, {0xFFFD, true}, {0xFFFE, false}, {0x10FFFF, false}, {0, false}};
    for (const auto& [c, has] : cases)
        EXPECT_EQ(coverage.has(c), has) << std::hex << static_cast<unsigned>(c);
}

TEST(FontCoverage, FontFileNames) {
    // Upper, lower and mixed case are all accepted.
    for (const char* name : {"a.ttf", "B.TTF", "x.otf", "msyh.ttc", "Noto.TtC"})
        EXPECT_TRUE(platform::is_font_file_name(name)) << name;
    // A bare "ttf" has no dot and so no extension, and in "font.ttf.bak" only the last extension
    // counts.
    for (const char* name : {"a.pcf", "b.pfb", "ttf", ".tt", "font.ttf.bak", "x.woff2"})
        EXPECT_FALSE(platform::is_font_file_name(name)) << name;
}

#ifndef _WIN32
TEST(FontFallback, FontconfigNamesAnInstalledFaceForEachScript) {
    // At least six of the eight entries must be present, since the cases below name four different
    // files and depend on the package set being installed.
    if (installed_test_faces().size() < 6)
        GTEST_SKIP() << "the test fonts are not all installed (tools/install-deps.sh fonts)";
    const std::pair<char32_t, const char*> cases[] = {
        {U'Ж', "DejaVuSans.ttf"},    {U'€', "DejaVuSans.ttf"},       {U'中', "wqy-microhei.ttc"},
        {U'ㄱ', "wqy-microhei.ttc"}, {U'क', "Lohit-Devanagari.ttf"}, {U'ก', "Loma.ttf"},
    };
    for (const auto& [c, file] : cases) {
        // The answer is compared by file name alone, so the folder may differ between machines.
        // The ASSERT guards the dereference that follows.
        const std::optional<FontFace> face = installed_face_with(c);
        ASSERT_TRUE(face) << "U+" << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(face->file.filename(), file);
    }
    // U+0378 is unassigned, so an empty answer is the right one; a nearest match without the glyph
    // would be wrong.
    EXPECT_FALSE(installed_face_with(0x0378));
}
#endif

TEST(FontFiles, AreMappedWhole) {
    const std::vector<FontFace> faces = installed_test_faces();
    if (faces.empty())
        GTEST_SKIP() << "none of the test fonts is installed (tools/install-deps.sh fonts)";
    const std::optional<platform::MappedFile> mapped = platform::map_font_file(faces[0].file);
    ASSERT_TRUE(mapped);
    // The mapped bytes are compared with an ordinary stream read of the same file, which catches a
    // wrong length as well as wrong content.
    EXPECT_EQ(std::string(mapped->bytes), whole_file(faces[0].file));
    // The folder exists and only the file does not, so this exercises the failed open: the result
    // is an empty optional.
    EXPECT_FALSE(platform::map_font_file(faces[0].file.parent_path() / "no such font.ttf"));
}

}  // namespace

}  // namespace ui
