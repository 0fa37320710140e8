/*
 * Gives each test built on TempFolder its own directory, made while the fixture is constructed and
 * deleted in TearDown. The free functions keep no state between calls, so a test can write a file,
 * run a program and read back the result. Reading and starting report failure as nullopt, while
 * write_whole records a test failure.
 */
#pragma once
// Shared pieces of the Windows tests: a fresh folder per test, whole-file access through the
// wide API, starting a helper process, and telling Wine from Windows.

#include "wine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using ::testing::AnyOf;
using ::testing::Eq;

// GTEST_SKIP returns from the enclosing function, so use this directly in a test body or SetUp.
#define SKIP_UNDER_WINE(reason)     \
    do {                            \
        if (running_under_wine())   \
            GTEST_SKIP() << reason; \
    } while (false)

inline std::optional<std::string> read_whole(const fs::path& file) {
    // Full sharing lets the read succeed while another handle has the file open for writing.
    HANDLE handle =
        CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    // End of file is a successful read of 0 bytes: 5000 bytes arrive as 4096, 904, then 0.
    while (ReadFile(handle, chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    CloseHandle(handle);
    return bytes;
}

inline void write_whole(const fs::path& file, const std::string& bytes) {
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << "cannot create " << file.string();
    DWORD written = 0;
    WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(handle);
    // Checked after CloseHandle because a failed ASSERT returns at once; it leaves only this
    // function, not the calling test.
    ASSERT_EQ(written, bytes.size());
}

inline fs::path this_executable_folder() {
    wchar_t self[32768];
    const DWORD length = GetModuleFileNameW(nullptr, self, 32768);
    return fs::path(std::wstring(self, length)).parent_path();
}

// Starts the program and waits for it; its exit status, or nullopt when it could not start.
inline std::optional<DWORD> run_and_wait(const fs::path& program) {
    // Quotes keep a path with spaces as one argument; CreateProcessW may modify this buffer, so it
    // must be writable.
    std::wstring command_line = L"\"" + program.native() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return std::nullopt;
    WaitForSingleObject(process.hProcess, 60000);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

class TempFolder : public ::testing::Test {
  protected:
    void TearDown() override {
        // Read-only files are left by some tests; make them removable first.
        std::error_code ignored;
        // An iteration error turns the iterator into the end iterator, which stops the loop.
        for (auto entry = fs::recursive_directory_iterator(folder, ignored); entry != fs::end(entry);
             entry.increment(ignored))
            SetFileAttributesW(entry->path().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(folder, ignored);
    }

    static fs::path make() {
        static std::atomic<int> counter{0};
        // The process id separates concurrent runs and the counter separates fixtures within one,
        // as in 4120-0 and 4120-1.
        fs::path created =
            fs::temp_directory_path() /
            ("tambrik-windows-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++));
        fs::create_directories(created);
        return created;
    }

    const fs::path folder = make();
};
