#pragma once
// Processes and signals: starting another program, and the stop requests from outside. One
// implementation per system: processes_posix.cpp and processes_win32.cpp.

#include <filesystem>
#include <string>

namespace platform {

// Starts `program` (found on the search path) with exactly one argument; never through a shell;
// not waited for and leaving no zombie. Returns false when it could not be started.
bool start_process(const std::string& program, const std::filesystem::path& argument);

// The program that shows a folder: explorer.exe in the Windows folder on Windows, "xdg-open"
// (found on the search path) elsewhere.
std::string file_manager_program();

// From now on a request from outside to stop the process (POSIX: SIGINT, SIGTERM, SIGHUP) calls
// `on_request` on a thread of its own instead of ending the process at once, so that the program
// can close as when its window is closed; a second request ends it at once, as the signal's default
// action, once no file is being written (see HoldStops). Call this before any other thread starts:
// a thread started earlier could take the signal itself. On Windows there is nothing to catch: a
// GUI program gets no such signals.
void catch_stop_requests(void (*on_request)());

// While one lives, a second stop request waits for it to go before it ends the process: a save or a
// copy under way is let finish (or fail and clean up after itself) instead of being cut off with a
// temporary file half written. Not to be nested.
struct HoldStops {
    HoldStops();
    ~HoldStops();
    HoldStops(const HoldStops&) = delete;
    HoldStops& operator=(const HoldStops&) = delete;
};

}  // namespace platform
