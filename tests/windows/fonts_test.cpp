// The Windows font fallback: the usual faces in their order, then the rest of the Fonts folder,
// then the fonts the user installed for themselves, each face checked by its character map as
// FreeType reads it. Under Wine, tools/windows/stand-in-fonts.sh puts Debian's fonts in place under
// the Windows faces' names.

#include "../ui/installed_faces.h"
#include "support.h"
// After windows.h (support.h):
#include <knownfolders.h>
#include <shlobj.h>

namespace {

fs::path fonts_folder() {
    wchar_t windows[MAX_PATH + 1] = {};
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH + 1);
    return fs::path(std::wstring(windows, length)) / L"Fonts";
}

fs::path user_fonts_folder() {
    wchar_t* local = nullptr;
    fs::path folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local)))
        folder = fs::path(local) / L"Microsoft" / L"Windows" / L"Fonts";
    CoTaskMemFree(local);
    return folder;
}

TEST(FontFallback, TheUsualFacesComeInTheirOrderThenTheRestOfTheFontsFolderThenTheUsersOwn) {
    const fs::path fonts = fonts_folder();
    const fs::path users_own = user_fonts_folder();
    if (!fs::exists(fonts / L"msyh.ttc") || !fs::exists(users_own / L"zz-stand-in-devanagari.ttf"))
        GTEST_SKIP() << "the stand-in fonts are not in place (tools/windows/stand-in-fonts.sh)";
    struct Case {
        char32_t c;
        const wchar_t* file;  // null: no face has it
        bool users_own = false;
    };
    const Case cases[] = {
        {U'Ж', L"segoeui.ttf"},
        {U'€', L"segoeui.ttf"},
        {U'中', L"msyh.ttc"},
        {U'ㄱ', L"msyh.ttc"},
        // Thai is in LeelawUI.ttf and in arial.ttf: the face asked first wins.
        {U'ก', L"LeelawUI.ttf"},
        // Devanagari only in a file no Windows face is named after, which the user installed.
        {U'क', L"zz-stand-in-devanagari.ttf", true},
        // An emoji that Segoe UI lacks from Segoe UI Emoji (which the program asks before any
        // face in order for an emoji); a symbol it lacks from the rest of the folder.
        {0x1F389, L"seguiemj.ttf"},
        {0x1F700, L"zz-stand-in-symbols.ttf"},
        {0x0378, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<platform::FontFace> face = ui::installed_face_with(c.c);
        if (c.file == nullptr) {
            EXPECT_FALSE(face) << "U+" << std::hex << static_cast<unsigned>(c.c);
            continue;
        }
        ASSERT_TRUE(face) << "U+" << std::hex << static_cast<unsigned>(c.c);
        EXPECT_TRUE(equivalent(face->file, (c.users_own ? users_own : fonts) / c.file))
            << face->file.string();
        EXPECT_EQ(face->index, 0);
    }
}

}  // namespace
