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
#include <vector>

#include "platform/platform.h"

namespace platform {

namespace {

// Windows' own text for the calling thread's last error.
Failure last_error() {
    return Failure{os_error_text(static_cast<int>(GetLastError()))};
}

HANDLE to_handle(WriteHandle file) {
    return reinterpret_cast<HANDLE>(file.native);
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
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
    HANDLE handle =
        CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::string bytes;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(handle, &size) && size.QuadPart > 0) {
        bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    }
    // Read to the end rather than to the size seen above: the file may grow meanwhile.
    char chunk[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(handle, chunk, sizeof chunk, &got, nullptr)) {
            CloseHandle(handle);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        bytes.append(chunk, got);
    }
    CloseHandle(handle);
    return bytes;
}

void create_directories(const path& folder) {
    if (folder.empty()) {
        return;
    }
    if (CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) {
        return;
    }
    if (GetLastError() != ERROR_PATH_NOT_FOUND) {
        return;
    }
    // Some folder above is missing: make the chain from the top down, then this one.
    const path parent = folder.parent_path();
    if (parent.empty() || parent == folder) {
        return;
    }
    platform::create_directories(parent);
    CreateDirectoryW(folder.c_str(), nullptr);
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

Result<void> copy_file(const path& from, const path& to, CopyMode mode) {
    const DWORD flags = mode == CopyMode::fail_if_exists ? COPY_FILE_FAIL_IF_EXISTS : 0;
    if (!CopyFileExW(from.c_str(), to.c_str(), nullptr, nullptr, nullptr, flags)) {
        return last_error();
    }
    return {};
}

Result<WriteHandle> create_for_writing(const path& file) {
    HANDLE handle =
        CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    return WriteHandle{reinterpret_cast<std::intptr_t>(handle)};
}

Result<void> write_all(WriteHandle file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(to_handle(file), bytes.data(), chunk, &written, nullptr)) {
            return last_error();
        }
        if (written == 0) {
            return Failure{"failed to write whole buffer"};
        }
        bytes.remove_prefix(written);
    }
    return {};
}

void flush_file(WriteHandle file) {
    FlushFileBuffers(to_handle(file));
}

void close_file(WriteHandle file) {
    CloseHandle(to_handle(file));
}

Result<void> replace_file(const path& from, const path& to) {
    // Virus scanners and indexers open a new file for a moment; a rename refused during that
    // moment is tried again for about a second before the last error is reported.
    static constexpr DWORD pauses_ms[] = {10, 20, 40, 80, 150, 300, 400};
    for (std::size_t attempt = 0;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return {};
        }
        const DWORD error = GetLastError();
        const bool transient = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
        if (!transient || attempt == std::size(pauses_ms)) {
            return Failure{os_error_text(static_cast<int>(error))};
        }
        Sleep(pauses_ms[attempt]);
    }
}

// The rename is asked to write through, so there is nothing more to make durable.
void flush_folder(const path&) {}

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

// --- Fonts -----------------------------------------------------------------------------------

namespace {

// The faces a Windows install carries for the scripts and symbols Segoe UI lacks, in the order
// they are asked; whatever else the Fonts folder holds comes after them.
constexpr const wchar_t* usual_fallback_faces[] = {
    L"segoeui.ttf", L"seguisym.ttf", L"seguiemj.ttf", L"seguihis.ttf", L"Nirmala.ttf",  L"Nirmala.ttc",
    L"malgun.ttf",  L"msyh.ttc",     L"YuGothM.ttc",  L"YuGothR.ttc",  L"ebrima.ttf",   L"LeelawUI.ttf",
    L"gadugi.ttf",  L"mmrtext.ttf",  L"monbaiti.ttf", L"himalaya.ttf", L"javatext.ttf", L"sylfaen.ttf",
    L"arial.ttf",   L"tahoma.ttf",   L"msjh.ttc",     L"simsun.ttc",   L"msgothic.ttc", L"cambria.ttc",
};

std::string read_file_part(const path& file, std::uint64_t offset, std::size_t size) {
    HANDLE handle =
        CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string bytes(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        OVERLAPPED at{};
        const std::uint64_t position = offset + got;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD n = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
        if (!ReadFile(handle, bytes.data() + got, chunk, &n, &at) || n == 0) {
            break;
        }
        got += n;
    }
    CloseHandle(handle);
    bytes.resize(got);
    return bytes;
}

bool same_name(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

// The usual faces that are there, then every other font file of the folder in the order of its name.
std::vector<FontFace> faces_in_fonts_folder() {
    wchar_t windows[MAX_PATH + 1] = {};
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH) {
        return {};
    }
    const path folder = path(windows) / L"Fonts";
    std::vector<FontFace> faces;
    for (const wchar_t* name : usual_fallback_faces) {
        const path file = folder / name;
        if (GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES) {
            faces.push_back(FontFace{file, 0});
        }
    }
    std::vector<std::wstring> others;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            const bool usual = std::any_of(std::begin(usual_fallback_faces), std::end(usual_fallback_faces),
                                           [&](const wchar_t* listed) { return same_name(name, listed); });
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && !usual &&
                is_font_file_name(utf16_to_utf8(name))) {
                others.push_back(name);
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    std::sort(others.begin(), others.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                    static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
    });
    for (const std::wstring& name : others) {
        faces.push_back(FontFace{folder / name, 0});
    }
    return faces;
}

}  // namespace

std::optional<path> system_font_file(FontKind kind) {
    const wchar_t* file =
        kind == FontKind::ui ? L"C:\\Windows\\Fonts\\segoeui.ttf" : L"C:\\Windows\\Fonts\\consola.ttf";
    if (GetFileAttributesW(file) == INVALID_FILE_ATTRIBUTES) {
        return std::nullopt;
    }
    return path(file);
}

std::optional<std::string_view> map_font_file(const path& file) {
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    LARGE_INTEGER size{};
    HANDLE mapping = nullptr;
    if (GetFileSizeEx(handle, &size) && size.QuadPart > 0) {
        mapping = CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
    }
    const void* view = mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
    // The view keeps the mapping and the file.
    if (mapping != nullptr) {
        CloseHandle(mapping);
    }
    CloseHandle(handle);
    if (view == nullptr) {
        return std::nullopt;
    }
    return std::string_view(static_cast<const char*>(view), static_cast<std::size_t>(size.QuadPart));
}

std::optional<FontFace> font_face_with(char32_t c) {
    static FaceSearch fonts_folder(faces_in_fonts_folder(), read_file_part);
    return fonts_folder.first_with(c);
}

}  // namespace platform
