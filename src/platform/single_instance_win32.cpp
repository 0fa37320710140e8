// One copy per data folder on Windows: a named mutex for the lock, and the other copy's window
// brought to the front.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <optional>
#include <string_view>

#include "platform/single_instance.h"
#include "platform/system.h"
#include "platform/windows_text.h"

namespace platform {

namespace {

// The folder's full path in lower case (Windows compares names without case), hashed: a named
// object's name may hold no backslash and is limited in length.
std::wstring folder_lock_name(const path& folder) {
    std::wstring full(32768, L'\0');
    const DWORD length =
        GetFullPathNameW(folder.empty() ? L"." : folder.c_str(), 32768, full.data(), nullptr);
    full.resize(length > 0 && length < 32768 ? length : 0);
    if (full.empty())
        full = folder.native();
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/'))
        full.pop_back();
    CharLowerBuffW(full.data(), static_cast<DWORD>(full.size()));
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (wchar_t c : full)
        hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
    wchar_t name[64];
    std::swprintf(name, 64, L"Local\\tambrik-data-folder-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

}  // namespace

FolderLock lock_folder(const path& folder) {
    // A named mutex lives as long as a handle to it: the system closes ours when the process ends,
    // however it ends. The handle is kept (and not inherited) for the rest of the process's life.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, folder_lock_name(folder).c_str());
    if (mutex == nullptr)
        return FolderLock::unavailable;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return FolderLock::held_elsewhere;
    }
    return FolderLock::taken;
}

namespace {

struct WindowSearch {
    std::wstring title;
    std::optional<FileIdentity> folder;
    HWND found = nullptr;
};

bool runs_from_folder(DWORD process_id, const FileIdentity& folder) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (process == nullptr)
        return false;
    std::wstring image(32768, L'\0');
    DWORD length = static_cast<DWORD>(image.size());
    const bool named = QueryFullProcessImageNameW(process, 0, image.data(), &length);
    CloseHandle(process);
    if (!named)
        return false;
    image.resize(length);
    const auto identity = file_identity(path(image).parent_path());
    return identity && identity->same_file(folder);
}

BOOL CALLBACK consider_window(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<WindowSearch*>(context);
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    if (process_id == GetCurrentProcessId())
        return TRUE;
    wchar_t title[256] = {};
    const int length = GetWindowTextW(window, title, 256);
    if (std::wstring_view(title, static_cast<std::size_t>(std::max(length, 0))) != search.title ||
        !runs_from_folder(process_id, *search.folder))
        return TRUE;
    search.found = window;
    return FALSE;
}

}  // namespace

bool bring_other_copy_to_front(const std::string& title, const path& folder) {
    WindowSearch search{utf8_to_utf16(title), file_identity(folder.empty() ? path(L".") : folder)};
    if (!search.folder)
        return false;
    EnumWindows(consider_window, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr)
        return false;
    if (IsIconic(search.found))
        ShowWindow(search.found, SW_RESTORE);
    // Allowed to a program the user has just started; otherwise the taskbar button flashes.
    SetForegroundWindow(search.found);
    return true;
}

}  // namespace platform
