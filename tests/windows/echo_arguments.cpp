// Writes the arguments it was started with, as CommandLineToArgvW splits them, to arguments.txt
// beside itself: one UTF-8 line each, the program name first.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <shellapi.h>  // after windows.h, which it needs

#include <string>

#include "platform/windows_text.h"

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::string text;
    for (int i = 0; i < count; ++i)
        text += platform::utf16_to_utf8(arguments[i]) + "\n";
    wchar_t self[32768];
    const DWORD length = GetModuleFileNameW(nullptr, self, 32768);
    std::wstring out(self, length);
    out = out.substr(0, out.find_last_of(L'\\') + 1) + L"arguments.txt";
    // Written under another name and renamed, so that a reader never sees half of it.
    const std::wstring partial = out + L".part";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return MoveFileExW(partial.c_str(), out.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
