// Processes on Windows. A GUI program gets no stop signals: there is nothing to catch or hold.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/processes.h"
#include "platform/windows_text.h"

namespace platform {

namespace {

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
        if (c == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

}  // namespace

bool start_process(const std::string& program, const std::filesystem::path& argument) {
    // No application name: the system's usual search finds a bare program name, and a full path
    // is taken as it is. The name is quoted as a whole (it holds no quotation mark; backslashes
    // mean nothing in it).
    std::wstring command_line = L"\"" + utf8_to_utf16(program) + L"\" ";
    append_quoted(command_line, argument.native());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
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
    if (length == 0 || length > MAX_PATH)
        return "explorer";
    return utf16_to_utf8((std::filesystem::path(folder) / L"explorer.exe").native());
}

}  // namespace platform
