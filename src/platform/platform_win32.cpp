// The operating-system layer on Windows. Paths stay wide until they are shown.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "utf8.h"

namespace platform {

namespace {

// Windows' own text for the calling thread's last error.
Failure last_error() {
    return Failure{os_error_text(static_cast<int>(GetLastError()))};
}

HANDLE to_handle(WriteHandle file) {
    return reinterpret_cast<HANDLE>(file.native);
}

// The tests' fault plan sees every file system call: true when it fails this one (the error is
// then the thread's last error, as the system would leave it).
bool fails(FileCall call) {
    if (const int error = injected_fault(call)) {
        SetLastError(static_cast<DWORD>(error));
        return true;
    }
    return false;
}

HANDLE open_file(const path& file, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    if (fails(disposition == OPEN_EXISTING ? FileCall::open : FileCall::create)) {
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       disposition, flags, nullptr);
}

bool read_some(HANDLE file, char* into, DWORD size, DWORD& got) {
    got = 0;
    return !fails(FileCall::read) && ReadFile(file, into, size, &got, nullptr);
}

// Closes for certain; a failure (the system's or the plan's) is reported.
Result<void> close_handle(HANDLE handle) {
    const bool injected = fails(FileCall::close);
    const DWORD injected_error = GetLastError();
    if (!CloseHandle(handle) && !injected) {
        return last_error();
    }
    if (injected) {
        return Failure{os_error_text(static_cast<int>(injected_error))};
    }
    return {};
}

// Opened directories and devices are no files to read.
bool is_disk_file(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// UTF-16 to UTF-8 by hand: an unpaired surrogate, which Windows file names may hold, becomes
// U+FFFD, whatever the system's own converter would do with it.
std::string utf16_to_utf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = static_cast<char16_t>(text[i]);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
            const char32_t next = static_cast<char16_t>(text[i + 1]);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? U'\uFFFD' : unit);
    }
    return out;
}

// One argument for a command line, always quoted (explorer reads a bare comma as a separator),
// with the backslash rules of CommandLineToArgvW: backslashes are literal unless they precede a
// quotation mark, so those runs, and the run before the closing quotation mark, are doubled.
void append_quoted(std::wstring& line, const std::wstring& argument) {
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring utf8_to_utf16(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

}  // namespace

// --- Places ----------------------------------------------------------------------------------

std::optional<path> executable_path() {
    // The call truncates silently when the buffer is too small, so grow it until the path fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    while (buffer.size() <= 65536) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0) {
            return std::nullopt;
        }
        if (length < size) {
            return path(std::wstring(buffer.data(), length));
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::nullopt;
}

std::optional<path> current_directory() {
    // The needed size may grow between the two calls when another thread changes the folder.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD needed = GetCurrentDirectoryW(0, nullptr);
        if (needed == 0) {
            return std::nullopt;
        }
        std::vector<wchar_t> buffer(needed);
        const DWORD length = GetCurrentDirectoryW(needed, buffer.data());
        if (length == 0) {
            return std::nullopt;
        }
        if (length < needed) {
            return path(std::wstring(buffer.data(), length));
        }
    }
    return std::nullopt;
}

std::string display_path(const path& p) {
    return utf16_to_utf8(p.native());
}

// --- Errors ----------------------------------------------------------------------------------

std::string os_error_text(int code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string message;
    if (length != 0 && buffer != nullptr) {
        std::wstring_view text(buffer, length);
        while (!text.empty() &&
               std::wstring_view(L" \t\r\n\f").find(text.back()) != std::wstring_view::npos) {
            text.remove_suffix(1);
        }
        message = utf16_to_utf8(text);
    }
    if (buffer != nullptr) {
        LocalFree(buffer);
    }
    if (message.empty()) {
        message = "неизвестная ошибка";
    }
    return message + " (os error " + std::to_string(code) + ")";
}

// --- Files -----------------------------------------------------------------------------------

std::optional<std::string> read_file(const path& file) {
    ReadResult read = read_regular_file(file, std::size_t{1} << 40);
    if (read.status != ReadStatus::read) {
        return std::nullopt;
    }
    return std::string(read.bytes.view());
}

OpenedFile open_regular_file(const path& file, std::size_t max_size) {
    OpenedFile result;
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        result.status = ReadStatus::not_a_file;
        return result;
    }
    HANDLE handle = open_file(file, GENERIC_READ, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            result.status = ReadStatus::missing;
        } else if (error == ERROR_CANT_RESOLVE_FILENAME) {
            result.status = ReadStatus::not_a_file;  // a loop of links
        } else {
            result.error = os_error_text(static_cast<int>(error));
        }
        return result;
    }
    if (fails(FileCall::query)) {
        result.error = last_error().message;
        CloseHandle(handle);
        return result;
    }
    LARGE_INTEGER size{};
    if (!is_disk_file(handle) || !GetFileSizeEx(handle, &size)) {
        result.status = ReadStatus::not_a_file;
        CloseHandle(handle);
        return result;
    }
    if (static_cast<std::uint64_t>(size.QuadPart) > max_size) {
        result.status = ReadStatus::too_large;
        CloseHandle(handle);
        return result;
    }
    result.status = ReadStatus::read;
    result.file = ReadHandle{reinterpret_cast<std::intptr_t>(handle)};
    result.size = static_cast<std::uint64_t>(size.QuadPart);
    return result;
}

Result<std::size_t> read_piece(ReadHandle file, char* into, std::size_t room) {
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(room, 1u << 30));
    if (!read_some(reinterpret_cast<HANDLE>(file.native), into, wanted, got)) {
        return last_error();
    }
    return std::size_t{got};
}

void close_file(ReadHandle file) {
    CloseHandle(reinterpret_cast<HANDLE>(file.native));
}

Result<void> create_directories(const path& folder) {
    if (folder.empty()) {
        return {};
    }
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Result<void>{}
                                                            : Failure{os_error_text(ERROR_ALREADY_EXISTS)};
    }
    // Some folder above may be missing too: make the chain from the top down, then this one.
    const path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) {
        if (auto above = platform::create_directories(parent); !above) {
            return above;
        }
    }
    if (fails(FileCall::make_folder) ||
        (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)) {
        return last_error();
    }
    return {};
}

bool file_exists(const path& file) {
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return true;
    }
    // The attributes are the link's own; opening it follows the link to what it names.
    HANDLE target = CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(target);
    return true;
}

namespace {

// What a name leads to, links followed; nullopt when it cannot be opened.
std::optional<BY_HANDLE_FILE_INFORMATION> file_information(const path& file) {
    HANDLE handle = CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!known) {
        return std::nullopt;
    }
    return info;
}

}  // namespace

bool is_regular_file(const path& file) {
    const auto info = file_information(file);
    return info && (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<FileIdentity> file_identity(const path& file) {
    const auto info = file_information(file);
    if (!info) {
        return std::nullopt;
    }
    return FileIdentity{info->dwVolumeSerialNumber,
                        (std::uint64_t{info->nFileIndexHigh} << 32) | info->nFileIndexLow,
                        (std::uint64_t{info->nFileSizeHigh} << 32) | info->nFileSizeLow};
}

std::vector<path> folder_entries(const path& folder) {
    std::vector<path> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder.empty() ? path(L".") : folder, error), end;
         !error && entry != end; entry.increment(error)) {
        names.push_back(entry->path().filename());
    }
    return names;
}

Result<void> copy_file(const path& from, const path& to, CopyMode mode) {
    HANDLE source = open_file(from, GENERIC_READ, OPEN_EXISTING);
    if (source == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    if (fails(FileCall::query)) {
        Failure failure = last_error();
        CloseHandle(source);
        return failure;
    }
    if (!is_disk_file(source)) {
        CloseHandle(source);
        return Failure{os_error_text(ERROR_INVALID_FUNCTION)};
    }
    HANDLE target =
        open_file(to, GENERIC_WRITE, mode == CopyMode::fail_if_exists ? CREATE_NEW : CREATE_ALWAYS);
    if (target == INVALID_HANDLE_VALUE) {
        Failure failure = last_error();
        CloseHandle(source);
        return failure;
    }
    Result<void> copied;
    const std::unique_ptr<char[]> buffer(new char[1u << 20]);
    for (;;) {
        DWORD got = 0;
        if (!read_some(source, buffer.get(), 1u << 20, got)) {
            copied = last_error();
            break;
        }
        if (got == 0) {
            copied = flush_file(WriteHandle{reinterpret_cast<std::intptr_t>(target)});
            break;
        }
        copied = write_all(WriteHandle{reinterpret_cast<std::intptr_t>(target)},
                           std::string_view(buffer.get(), got));
        if (!copied) {
            break;
        }
    }
    CloseHandle(source);
    if (auto closed = close_handle(target); copied && !closed) {
        copied = closed;
    }
    if (!copied) {
        DeleteFileW(to.c_str());  // half a copy is worth nothing and holds disk space
    }
    return copied;
}

Result<void> link_file(const path& from, const path& to) {
    if (fails(FileCall::link) || !CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) {
        return last_error();
    }
    return {};
}

Result<void> snapshot_file(const path& from, const path& to) {
    return copy_file(from, to, CopyMode::fail_if_exists);
}

Result<void> remove_file(const path& file) {
    if (fails(FileCall::remove) || !DeleteFileW(file.c_str())) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return {};
        }
        return Failure{os_error_text(static_cast<int>(error))};
    }
    return {};
}

Result<WriteHandle> create_for_writing(const path& file) {
    HANDLE handle = open_file(file, GENERIC_WRITE, CREATE_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    return WriteHandle{reinterpret_cast<std::intptr_t>(handle)};
}

Result<void> write_all(WriteHandle file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (fails(FileCall::write) || !WriteFile(to_handle(file), bytes.data(), chunk, &written, nullptr)) {
            return last_error();
        }
        if (written == 0) {
            return Failure{"failed to write whole buffer"};
        }
        bytes.remove_prefix(written);
    }
    return {};
}

Result<void> flush_file(WriteHandle file) {
    if (fails(FileCall::flush) || !FlushFileBuffers(to_handle(file))) {
        return last_error();
    }
    return {};
}

Result<void> close_file(WriteHandle file) {
    return close_handle(to_handle(file));
}

namespace {

Result<void> move_file(const path& from, const path& to, DWORD flags, WhenHeld when_held) {
    // Virus scanners and indexers open a new file for a moment; a rename refused during that
    // moment is tried again for about a second before the last error is reported.
    static constexpr DWORD pauses_ms[] = {10, 20, 40, 80, 150, 300, 400};
    for (std::size_t attempt = 0;; ++attempt) {
        if (!fails(FileCall::rename) &&
            MoveFileExW(from.c_str(), to.c_str(), flags | MOVEFILE_WRITE_THROUGH)) {
            return {};
        }
        const DWORD error = GetLastError();
        const bool transient = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
        if (!transient || when_held == WhenHeld::give_up || attempt == std::size(pauses_ms)) {
            return Failure{os_error_text(static_cast<int>(error))};
        }
        Sleep(pauses_ms[attempt]);
    }
}

}  // namespace

Result<void> replace_file(const path& from, const path& to, WhenHeld when_held) {
    return move_file(from, to, MOVEFILE_REPLACE_EXISTING, when_held);
}

Result<void> rename_to_new_name(const path& from, const path& to) {
    return move_file(from, to, 0, WhenHeld::try_again_for_a_second);
}

// The rename is asked to write through, so there is nothing more to make durable; only the tests'
// fault plan can fail it.
Result<void> flush_folder(const path&) {
    if (fails(FileCall::flush_folder)) {
        return last_error();
    }
    return {};
}

std::string local_time_stamp() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    return text;
}

// --- Processes -------------------------------------------------------------------------------

bool start_process(const std::string& program, const path& argument) {
    // No application name: the system's usual search finds a bare program name, and a full path
    // is taken as it is. The name is quoted as a whole (it holds no quotation mark; backslashes
    // mean nothing in it).
    std::wstring command_line = L"\"" + utf8_to_utf16(program) + L"\" ";
    append_quoted(command_line, argument.native());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

void catch_stop_requests(void (*)()) {}

HoldStops::HoldStops() = default;
HoldStops::~HoldStops() = default;

// Explorer by its full path in the Windows folder: a bare name would be looked for in the
// program's own folder and the current folder first, where any explorer.exe could stand.
std::string file_manager_program() {
    wchar_t folder[MAX_PATH + 1] = {};
    const UINT length = GetWindowsDirectoryW(folder, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH) {
        return "explorer";
    }
    return display_path(path(folder) / L"explorer.exe");
}

// --- One copy per data folder ----------------------------------------------------------------

namespace {

// The folder's full path in lower case (Windows compares names without case), hashed: a named
// object's name may hold no backslash and is limited in length.
std::wstring folder_lock_name(const path& folder) {
    std::wstring full(32768, L'\0');
    const DWORD length =
        GetFullPathNameW(folder.empty() ? L"." : folder.c_str(), 32768, full.data(), nullptr);
    full.resize(length > 0 && length < 32768 ? length : 0);
    if (full.empty()) {
        full = folder.native();
    }
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) {
        full.pop_back();
    }
    CharLowerBuffW(full.data(), static_cast<DWORD>(full.size()));
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (wchar_t c : full) {
        hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
    }
    wchar_t name[64];
    std::swprintf(name, 64, L"Local\\tambrik-data-folder-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

}  // namespace

FolderLock lock_folder(const path& folder) {
    // A named mutex lives as long as a handle to it: the system closes ours when the process ends,
    // however it ends. The handle is kept (and not inherited) for the rest of the process's life.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, folder_lock_name(folder).c_str());
    if (mutex == nullptr) {
        return FolderLock::unavailable;
    }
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
    if (process == nullptr) {
        return false;
    }
    std::wstring image(32768, L'\0');
    DWORD length = static_cast<DWORD>(image.size());
    const bool named = QueryFullProcessImageNameW(process, 0, image.data(), &length);
    CloseHandle(process);
    if (!named) {
        return false;
    }
    image.resize(length);
    const auto identity = file_identity(path(image).parent_path());
    return identity && identity->same_file(folder);
}

BOOL CALLBACK consider_window(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<WindowSearch*>(context);
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    if (process_id == GetCurrentProcessId()) {
        return TRUE;
    }
    wchar_t title[256] = {};
    const int length = GetWindowTextW(window, title, 256);
    if (std::wstring_view(title, static_cast<std::size_t>(std::max(length, 0))) != search.title ||
        !runs_from_folder(process_id, *search.folder)) {
        return TRUE;
    }
    search.found = window;
    return FALSE;
}

}  // namespace

bool bring_other_copy_to_front(const std::string& title, const path& folder) {
    WindowSearch search{utf8_to_utf16(title), file_identity(folder.empty() ? path(L".") : folder)};
    if (!search.folder) {
        return false;
    }
    EnumWindows(consider_window, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) {
        return false;
    }
    if (IsIconic(search.found)) {
        ShowWindow(search.found, SW_RESTORE);
    }
    // Allowed to a program the user has just started; otherwise the taskbar button flashes.
    SetForegroundWindow(search.found);
    return true;
}

}  // namespace platform
