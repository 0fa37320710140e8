// What the system says on Windows, without opening a file to read or write.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <string_view>

#include "platform/system.h"
#include "platform/windows_calls.h"
#include "platform/windows_text.h"

namespace platform {

namespace {

// What a name leads to, links followed; nullopt when it cannot be opened.
std::optional<BY_HANDLE_FILE_INFORMATION> file_information(const path& file) {
    // Metadata needs no access rights, so none are asked for. FILE_FLAG_BACKUP_SEMANTICS lets a
    // folder be opened too; without it folders would give nullopt.
    HANDLE handle = CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    // NUL and other devices can be opened but are not disk files, so they give nullopt as well.
    // Keeping the answer lets the handle be closed on both outcomes.
    const bool known = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!known)
        return std::nullopt;
    return info;
}

}  // namespace

// --- Places ----------------------------------------------------------------------------------

std::optional<path> executable_path() {
    // The call truncates silently when the buffer is too small, so grow it until the path fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    // Sizes run 260, 520 and so on to 33280, past the 32767 characters a Windows path may have;
    // the next doubling, 66560, ends the loop.
    while (buffer.size() <= 65536) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0)
            return std::nullopt;
        // A cut path returns the whole buffer size, so only a smaller length proves a fit.
        if (length < size)
            return path(std::wstring(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
    return std::nullopt;
}

std::optional<path> current_directory() {
    // The needed size may grow between the two calls when another thread changes the folder.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD needed = GetCurrentDirectoryW(0, nullptr);
        if (needed == 0)
            return std::nullopt;
        std::vector<wchar_t> buffer(needed);
        const DWORD length = GetCurrentDirectoryW(needed, buffer.data());
        if (length == 0)
            return std::nullopt;
        // The first call counts the terminating null, a successful second one does not: C:\work
        // needs 8, then returns 7. If the path has outgrown the buffer, the new need comes back,
        // which is not below the old, and the loop asks again.
        if (length < needed)
            return path(std::wstring(buffer.data(), length));
    }
    return std::nullopt;
}

bool file_exists(const path& file) {
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    // Only links and other reparse points need the open below; one whose target is gone counts as
    // absent.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return true;
    // The attributes are the link's own; opening it follows the link to what it names.
    HANDLE target = CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (target == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(target);
    return true;
}

// Links are followed, so one to a folder gives false, as does a name that cannot be opened.
bool is_regular_file(const path& file) {
    const auto info = file_information(file);
    return info && (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<FileIdentity> file_identity(const path& file) {
    const auto info = file_information(file);
    if (!info)
        return std::nullopt;
    return identity_of(*info);
}

std::vector<path> folder_entries(const path& folder) {
    std::vector<path> names;
    std::error_code error;
    // An empty path lists the current folder. An error ends the loop without throwing, leaving the
    // names read so far.
    for (std::filesystem::directory_iterator entry(folder.empty() ? path(L".") : folder, error), end;
         !error && entry != end; entry.increment(error))
        names.push_back(entry->path().filename());
    return names;
}

// --- Texts -----------------------------------------------------------------------------------

std::string display_path(const path& p) {
    return utf16_to_utf8(p.native());
}

std::string os_error_text(int code) {
    wchar_t* buffer = nullptr;
    // The system allocates the text and stores its address in buffer, hence the cast and the
    // LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments are
    // passed.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string message;
    if (length != 0 && buffer != nullptr) {
        std::wstring_view text(buffer, length);
        // System messages end in a line break, which would part the text from the number.
        while (!text.empty() && std::wstring_view(L" \t\r\n\f").find(text.back()) != std::wstring_view::npos)
            text.remove_suffix(1);
        message = utf16_to_utf8(text);
    }
    if (buffer != nullptr)
        LocalFree(buffer);
    if (message.empty())
        message = "неизвестная ошибка";
    return message + " (os error " + std::to_string(code) + ")";
}

std::string local_time_stamp() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[32];
    // Zero padding writes hour 7 as 07, so stamps with four-digit years are 15 characters long and
    // sort by time as text.
    std::snprintf(text, sizeof text, "%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    return text;
}

}  // namespace platform
