#pragma once
// Files and folders: reading, writing, copying, renaming and flushing. One implementation per
// system, files_posix.cpp and files_win32.cpp; read_whole_file.cpp serves both. Each system call
// that opens, reads, writes, flushes, closes, renames, links or removes passes the tests' fault
// seam (fault_injection.h). Failures carry the error text "<system message> (os error N)"
// (os_error_text, system.h).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/system.h"
#include "result.h"

namespace platform {

// --- Reading ---------------------------------------------------------------------------------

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
    FileIdentity identity;   // of the file opened, whatever its name leads to since
    std::string error;
};
// Opens a file with the checks and outcomes of read_regular_file; read_piece then reads it.
OpenedFile open_regular_file(const path& file, std::size_t max_size);
// Up to `room` bytes into `into`: how many, 0 at the end of the file.
Result<std::size_t> read_piece(ReadHandle file, char* into, std::size_t room);
void close_file(ReadHandle file);

// --- Writing ---------------------------------------------------------------------------------

// Creates the folder and every missing folder above it; a folder that exists is no failure.
Result<void> create_directories(const path& folder);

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

// --- Renaming --------------------------------------------------------------------------------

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

}  // namespace platform
