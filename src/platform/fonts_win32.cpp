// Fonts on Windows: the Fonts folder of the Windows folder.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/fonts.h"

namespace platform {

using std::filesystem::path;

namespace {

// The faces a Windows install carries for the scripts and symbols Segoe UI lacks, in the order
// they are asked; whatever else the Fonts folder holds comes after them.
constexpr const wchar_t* usual_fallback_faces[] = {
    L"segoeui.ttf", L"seguisym.ttf", L"seguiemj.ttf", L"seguihis.ttf", L"Nirmala.ttf",  L"Nirmala.ttc",
    L"malgun.ttf",  L"msyh.ttc",     L"YuGothM.ttc",  L"YuGothR.ttc",  L"ebrima.ttf",   L"LeelawUI.ttf",
    L"gadugi.ttf",  L"mmrtext.ttf",  L"monbaiti.ttf", L"himalaya.ttf", L"javatext.ttf", L"sylfaen.ttf",
    L"arial.ttf",   L"tahoma.ttf",   L"msjh.ttc",     L"simsun.ttc",   L"msgothic.ttc", L"cambria.ttc",
};

// The Fonts folder of the Windows folder the system names; nullopt where it names none.
std::optional<path> fonts_folder() {
    wchar_t windows[MAX_PATH + 1] = {};
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH)
        return std::nullopt;
    return path(std::wstring(windows, length)) / L"Fonts";
}

// The fonts a user installed for themselves alone (Windows 10 1809 and later keeps them apart).
std::optional<path> user_fonts_folder() {
    wchar_t* local = nullptr;
    std::optional<path> folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local)))
        folder = path(local) / L"Microsoft" / L"Windows" / L"Fonts";
    CoTaskMemFree(local);
    return folder;
}

bool same_name(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

bool is_font_file_name(std::wstring_view name) {
    // Only the extension is looked at, and it is ASCII.
    std::string tail;
    for (const wchar_t c : name.substr(name.size() >= 4 ? name.size() - 4 : 0))
        tail += c < 0x80 ? static_cast<char>(c) : '?';
    return platform::is_font_file_name(tail);
}

// The font files of a folder that are not among the usual faces, in the order of their names.
std::vector<FontFace> other_faces_in(const path& folder) {
    std::vector<std::wstring> others;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            const bool usual = std::any_of(std::begin(usual_fallback_faces), std::end(usual_fallback_faces),
                                           [&](const wchar_t* listed) { return same_name(name, listed); });
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && !usual && is_font_file_name(name))
                others.push_back(name);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    std::sort(others.begin(), others.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                    static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
    });
    std::vector<FontFace> faces;
    for (const std::wstring& name : others)
        faces.push_back(FontFace{folder / name, 0});
    return faces;
}

// The usual faces that are there, then every other font file of the Fonts folder, then those the
// user installed for themselves, each folder in the order of the names.
std::vector<FontFace> faces_in_fonts_folders() {
    std::vector<FontFace> faces;
    if (const std::optional<path> folder = fonts_folder()) {
        for (const wchar_t* name : usual_fallback_faces) {
            const path file = *folder / name;
            if (GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES)
                faces.push_back(FontFace{file, 0});
        }
        for (FontFace& face : other_faces_in(*folder))
            faces.push_back(std::move(face));
    }
    if (const std::optional<path> folder = user_fonts_folder())
        for (FontFace& face : other_faces_in(*folder))
            faces.push_back(std::move(face));
    return faces;
}

}  // namespace

std::optional<path> system_font_file(FontKind kind) {
    const std::optional<path> folder = fonts_folder();
    if (!folder)
        return std::nullopt;
    const path file = *folder / (kind == FontKind::ui ? L"segoeui.ttf" : L"consola.ttf");
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    return file;
}

std::optional<MappedFile> map_font_file(const path& file) {
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    LARGE_INTEGER size{};
    HANDLE mapping = nullptr;
    if (GetFileSizeEx(handle, &size) && size.QuadPart > 0)
        mapping = CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
    const void* view = mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
    // The view keeps the mapping and the file.
    if (mapping != nullptr)
        CloseHandle(mapping);
    CloseHandle(handle);
    if (view == nullptr)
        return std::nullopt;
    return MappedFile{
        std::string_view(static_cast<const char*>(view), static_cast<std::size_t>(size.QuadPart)),
        std::shared_ptr<const void>(view, [](const void* at) { UnmapViewOfFile(at); })};
}

std::optional<FontFace> first_face(char32_t /*c*/, const FaceFilter& serves) {
    static const std::vector<FontFace> faces = faces_in_fonts_folders();
    for (const FontFace& face : faces)
        if (serves(face))
            return face;
    return std::nullopt;
}

}  // namespace platform
