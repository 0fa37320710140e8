#pragma once
// What the system says without a file being opened for reading or writing: where the program
// runs, what a path names, the names in a folder, a path and an error code as text, the local
// time. One implementation per system: system_posix.cpp and system_win32.cpp. None of it passes
// the tests' fault seam. Paths stay native (wide on Windows) until they are shown.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using std::filesystem::path;

// --- Places ----------------------------------------------------------------------------------

// The running executable's full path as the system reports it: not made canonical, links kept.
std::optional<path> executable_path();
std::optional<path> current_directory();

// True when the file's attributes can be queried (links followed).
bool file_exists(const path& file);
// True for a regular file (links followed): the only kind that is ever read or copied.
bool is_regular_file(const path& file);

// Tells whether two names lead to one file (links followed): same device and same file number.
// With its size and the time it was last written, it also tells whether a file was changed.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // in the system's own unit (POSIX: ns; Windows: 100 ns)
    bool regular = false;       // a regular file, not a folder or a device
    bool same_file(const FileIdentity& other) const {
        return device == other.device && number == other.number;
    }
    // The same file, neither written nor cut since: what a rename over it would lose is known.
    bool unchanged(const FileIdentity& other) const {
        return same_file(other) && size == other.size && modified == other.modified;
    }
};
std::optional<FileIdentity> file_identity(const path& file);

// The names in a folder (not "." and ".."); empty when it cannot be listed.
std::vector<path> folder_entries(const path& folder);

// --- Texts -----------------------------------------------------------------------------------

// A path as UTF-8 for display; what is not valid Unicode becomes U+FFFD.
std::string display_path(const path& p);

// The system's message for an error code, trailing white space removed, then " (os error N)";
// "неизвестная ошибка" where the system has no message for the code.
std::string os_error_text(int code);

// Local date and time as "YYYYMMDD-HHMMSS", for names of files set aside.
std::string local_time_stamp();

}  // namespace platform
