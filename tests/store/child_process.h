#pragma once
// Runs a program beside the test program to its end: its exit status, or that a kill ended it.

#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

#include "platform/system.h"

struct ChildEnd {
    bool started = false;
    bool killed = false;  // ended as a kill ends a process
    int status = -1;      // the exit status otherwise
    int signal = 0;       // POSIX: the signal that ended it
};

// The fault plan's crash ends a Windows process with this status.
inline constexpr int killed_status_on_windows = 137;

inline std::filesystem::path beside_this_test(const std::string& name) {
    std::filesystem::path program = platform::executable_path().value_or("").parent_path() / name;
#ifdef _WIN32
    program += ".exe";
#endif
    return program;
}

inline ChildEnd run_child(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    ChildEnd end;
#ifdef _WIN32
    std::wstring command_line = L"\"" + program.native() + L"\"";
    for (const std::string& argument : arguments)
        command_line += L" \"" + std::filesystem::path(argument).native() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return end;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    end.started = true;
    end.killed = code == killed_status_on_windows;
    end.status = static_cast<int>(code);
#else
    std::vector<std::string> owned = {program.string()};
    owned.insert(owned.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : owned)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return end;
    int status = 0;
    while (waitpid(pid, &status, 0) == -1) {
    }
    end.started = true;
    end.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    end.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return end;
}
