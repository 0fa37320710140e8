#pragma once
// The thin operating-system layer. One implementation per system: platform_posix.cpp and
// platform_win32.cpp. Paths stay native (wide on Windows) until they are shown.
// Failures carry the error text "<system message> (os error N)".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/font_coverage.h"
#include "result.h"

namespace platform {

using std::filesystem::path;

// --- Places ----------------------------------------------------------------------------------

// The running executable's full path as the system reports it: not made canonical, links kept.
std::optional<path> executable_path();
std::optional<path> current_directory();

// A path as UTF-8 for display; what is not valid Unicode becomes U+FFFD.
std::string display_path(const path& p);

// --- Errors ----------------------------------------------------------------------------------

// The system's message for an error code, trailing white space removed, then " (os error N)".
std::string os_error_text(int code);

// --- Files -----------------------------------------------------------------------------------

// The whole file; nullopt when it is missing or cannot be read.
std::optional<std::string> read_file(const path& file);

// Creates the folder and every missing folder above it. Failures are the caller's to ignore.
void create_directories(const path& folder);

// True when the file's attributes can be queried (links followed).
bool file_exists(const path& file);

enum class CopyMode { replace_existing, fail_if_exists };
Result<void> copy_file(const path& from, const path& to, CopyMode mode);

// An open file for writing. `native` is a descriptor on POSIX and a HANDLE on Windows.
struct WriteHandle {
    std::intptr_t native = -1;
};

// Create or truncate; other processes may read, write and delete it meanwhile.
Result<WriteHandle> create_for_writing(const path& file);
// Writes every byte, repeating short and interrupted writes.
// A write that takes nothing fails with "failed to write whole buffer".
Result<void> write_all(WriteHandle file, std::string_view bytes);
// Asks the system to put the file's buffers on the disk; failures are ignored.
void flush_file(WriteHandle file);
void close_file(WriteHandle file);
// Renames `from` over `to`, replacing it.
Result<void> replace_file(const path& from, const path& to);
// Makes a rename inside this folder durable (POSIX: fsync of the folder). Failures are ignored.
void flush_folder(const path& folder);

// Local date and time as "YYYYMMDD-HHMMSS", for names of files set aside.
std::string local_time_stamp();

// --- Processes -------------------------------------------------------------------------------

// Starts `program` (found on the search path) with exactly one argument; never through a shell;
// not waited for and leaving no zombie. Returns false when it could not be started.
bool start_process(const std::string& program, const path& argument);

// From now on a request from outside to stop the process (POSIX: SIGINT, SIGTERM, SIGHUP) calls
// `on_request` on a thread of its own instead of ending the process at once, so that the program
// can close as when its window is closed; a second request ends it at once. Call this before any
// other thread starts. On Windows there is nothing to catch: a GUI program gets no such signals.
void catch_stop_requests(void (*on_request)());

// The program that shows a folder: explorer.exe in the Windows folder on Windows, "xdg-open"
// (found on the search path) elsewhere.
std::string file_manager_program();

// --- Fonts -----------------------------------------------------------------------------------

enum class FontKind { ui, monospace };
// The system font file for this kind; nullopt when there is none.
std::optional<path> system_font_file(FontKind kind);

// The whole font file mapped read-only for the rest of the process: the font atlas reads it at
// every rebuild, and only the pages it reads take memory. Nullopt when it cannot be mapped.
std::optional<std::string_view> map_font_file(const path& file);

// An installed face that has the character, in the system's order of preference for UI text:
// fontconfig's on Linux (any font file under the usual font folders when fontconfig finds none),
// the usual Windows faces and then the rest of the Fonts folder on Windows. Nullopt when no face
// has it. The first call gathers the faces; each face's map is read once, when first needed.
std::optional<FontFace> font_face_with(char32_t c);

}  // namespace platform
