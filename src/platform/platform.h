#pragma once
// The thin operating-system layer. One implementation per system: platform_posix.cpp and
// platform_win32.cpp. Paths stay native (wide on Windows) until they are shown.
// Failures carry the error text "<system message> (os error N)".

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The whole file; nullopt when it is missing or cannot be read (fonts and other small files).
std::optional<std::string> read_file(const path& file);

// A file's bytes, read straight into memory that was not written before: nothing is written
// twice, and nothing is copied once read.
struct FileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::string_view view() const { return {data.get(), size}; }
};

enum class ReadStatus {
    read,
    missing,     // no such file (a link to nothing counts as missing)
    not_a_file,  // a folder, a pipe, a device, a loop of links: never opened for reading
    too_large,   // larger than the limit: not read at all
    failed,      // the system refused or failed the read; `error` says why
};
struct ReadResult {
    ReadStatus status = ReadStatus::failed;
    FileBytes bytes;
    std::string error;
};
// Reads a regular file whole. Never blocks on a pipe or a device.
ReadResult read_regular_file(const path& file, std::size_t max_size);

// A regular file open for reading a piece at a time, so that a long file is never held whole.
// `native` is a descriptor on POSIX and a HANDLE on Windows.
struct ReadHandle {
    std::intptr_t native = -1;
};
struct OpenedFile {
    ReadStatus status = ReadStatus::failed;  // `read`: open, and no larger than the limit
    ReadHandle file;
    std::uint64_t size = 0;  // when opened
    std::string error;
};
// Opens a file with the checks and outcomes of read_regular_file; read_piece then reads it.
OpenedFile open_regular_file(const path& file, std::size_t max_size);
// Up to `room` bytes into `into`: how many, 0 at the end of the file.
Result<std::size_t> read_piece(ReadHandle file, char* into, std::size_t room);
void close_file(ReadHandle file);

// Creates the folder and every missing folder above it; a folder that exists is no failure.
Result<void> create_directories(const path& folder);

// True when the file's attributes can be queried (links followed).
bool file_exists(const path& file);
// True for a regular file (links followed): the only kind that is ever read or copied.
bool is_regular_file(const path& file);

// Tells whether two names lead to one file (links followed): same device and same file number.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    std::uint64_t size = 0;
    bool same_file(const FileIdentity& other) const {
        return device == other.device && number == other.number;
    }
};
std::optional<FileIdentity> file_identity(const path& file);

// The names in a folder (not "." and ".."); empty when it cannot be listed.
std::vector<path> folder_entries(const path& folder);

enum class CopyMode { replace_existing, fail_if_exists };
// Copies a regular file and puts the copy on the disk before returning.
Result<void> copy_file(const path& from, const path& to, CopyMode mode);
// Gives the file `from` (links followed) the second name `to`, which must not exist yet. Costs no
// room and needs no read access; fails where the file system has no such links.
Result<void> link_file(const path& from, const path& to);
// Makes the new file `to` hold what `from` (links followed) holds now, and keep it when `from` is
// replaced by a rename. POSIX: a second name (no time, no disk space; the data file is never
// written in place), else a copy. Windows: a copy, put on the disk: a second name of a file that
// another program holds open without delete sharing could be neither renamed nor removed.
Result<void> snapshot_file(const path& from, const path& to);
// Removes a file; a missing one is no failure.
Result<void> remove_file(const path& file);

// An open file for writing. `native` is a descriptor on POSIX and a HANDLE on Windows.
struct WriteHandle {
    std::intptr_t native = -1;
};

// Create or truncate; other processes may read, write and delete it meanwhile.
Result<WriteHandle> create_for_writing(const path& file);
// Writes every byte, repeating short and interrupted writes.
// A write that takes nothing fails with "failed to write whole buffer".
Result<void> write_all(WriteHandle file, std::string_view bytes);
// Puts the file's buffers on the disk. A failure means the bytes may never reach it.
Result<void> flush_file(WriteHandle file);
// A failed close may be the first report of a failed write-back.
Result<void> close_file(WriteHandle file);
// What a rename does when the system refuses it because a file is held open (Windows: access
// denied, a sharing violation): a virus scanner or an indexer lets go within a moment.
enum class WhenHeld { try_again_for_a_second, give_up };
// Renames `from` over `to`, replacing it.
Result<void> replace_file(const path& from, const path& to,
                          WhenHeld when_held = WhenHeld::try_again_for_a_second);
// Renames `from` to `to`, which must not exist: another file there is never replaced.
Result<void> rename_to_new_name(const path& from, const path& to);
// Makes a rename inside this folder durable (POSIX: fsync of the folder; Windows: nothing, the
// rename writes through). A failure means the rename may not survive a power cut.
Result<void> flush_folder(const path& folder);

// Local date and time as "YYYYMMDD-HHMMSS", for names of files set aside.
std::string local_time_stamp();

// --- Processes -------------------------------------------------------------------------------

// Starts `program` (found on the search path) with exactly one argument; never through a shell;
// not waited for and leaving no zombie. Returns false when it could not be started.
bool start_process(const std::string& program, const path& argument);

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

// The program that shows a folder: explorer.exe in the Windows folder on Windows, "xdg-open"
// (found on the search path) elsewhere.
std::string file_manager_program();

// --- One copy per data folder ----------------------------------------------------------------

enum class FolderLock {
    taken,           // this process holds the folder until it ends
    held_elsewhere,  // another running process holds it
    unavailable,     // no lock to be had here (the folder cannot be opened, no locking)
};
// Takes the system's lock on the folder for the rest of the process's life. The system drops it
// when the process ends, however it ends, so a crash leaves no stale lock behind.
FolderLock lock_folder(const path& folder);

// Brings to the front the window titled `title` of another running copy of the program whose
// executable lies in `folder`, where the system allows it. False when there is none to be found.
bool bring_other_copy_to_front(const std::string& title, const path& folder);

// --- Fault injection (tests only) ------------------------------------------------------------

// The system calls of the file functions above, as tests name them. `query`: a file's type and size
// once it is open for reading; `flush_folder`: opening a folder and putting its entries on the disk.
enum class FileCall {
    open,
    read,
    create,
    write,
    flush,
    close,
    rename,
    link,
    remove,
    make_folder,
    query,
    flush_folder
};

// Makes the `nth` matching call (counted from 1; any call when `call` is empty) and the
// `repeat` - 1 matching calls after it fail with the system error `error` before they reach the
// system (none when it is 0), or end the process there as a kill would when `crash` is set.
// `first`, when given, runs at those calls before anything else: what a test makes happen while
// the call waits (a signal, say).
struct FaultRule {
    std::optional<FileCall> call;
    int nth = 1;
    int repeat = 1;
    int error = 0;
    bool crash = false;
    void (*first)() = nullptr;
};
// Each rule counts its own calls; the first rule that fails a call decides. Empty: no faults.
void set_fault_plan(std::vector<FaultRule> rules);
// The calls the first rule has counted so far.
int fault_plan_calls();

// For the platform files only: the error to fail this call with, or 0 to make it.
int injected_fault(FileCall call);

}  // namespace platform
