// Files and folders on Windows. Paths stay wide until they are shown.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <memory>

#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/windows_calls.h"

namespace platform {

namespace {

// Windows' own text for the calling thread's last error.
Failure last_error() {
    // Call this before anything else that may set the thread's last error, such as CloseHandle.
    return Failure{os_error_text(static_cast<int>(GetLastError()))};
}

HANDLE to_handle(WriteHandle file) {
    return reinterpret_cast<HANDLE>(file.native);
}

// The tests' fault plan sees every file system call: true when it fails this one (the error is
// then the thread's last error, as the system would leave it).
bool fails(FileCall call) {
    // Callers test this before the system call and skip the call when it is true, so the injected
    // code is still the last error when they read it.
    if (const int error = injected_fault(call)) {
        SetLastError(static_cast<DWORD>(error));
        return true;
    }
    return false;
}

// Failure is INVALID_HANDLE_VALUE, not null. Sharing delete access lets others rename or remove
// the file while it is open here.
HANDLE open_file(const path& file, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    if (fails(disposition == OPEN_EXISTING ? FileCall::open : FileCall::create))
        return INVALID_HANDLE_VALUE;
    return CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       disposition, flags, nullptr);
}

// At the end of a file this returns true with `got` at 0; false means a failure, with its code in
// the last error.
bool read_some(HANDLE file, char* into, DWORD size, DWORD& got) {
    got = 0;
    return !fails(FileCall::read) && ReadFile(file, into, size, &got, nullptr);
}

// Closes for certain; a failure (the system's or the plan's) is reported.
Result<void> close_handle(HANDLE handle) {
    const bool injected = fails(FileCall::close);
    // Taken before CloseHandle, which may overwrite it. The handle is closed even when the plan
    // fails the call, so an injected failure leaks nothing.
    const DWORD injected_error = GetLastError();
    if (!CloseHandle(handle) && !injected)
        return last_error();
    if (injected)
        return Failure{os_error_text(static_cast<int>(injected_error))};
    return {};
}

// Opened directories and devices are no files to read.
bool is_disk_file(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    // GetFileType rules out pipes and consoles. A failed query also gives false, so callers treat
    // a file that cannot be examined as no file.
    return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

// --- Reading ---------------------------------------------------------------------------------

OpenedFile open_regular_file(const path& file, std::size_t max_size) {
    OpenedFile result;
    // Folders are sorted out by name first: CreateFileW without backup semantics refuses a folder
    // with an access error, which would look like a lack of rights. When the attributes cannot be
    // read, the open below finds the reason.
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        result.status = ReadStatus::not_a_file;
        return result;
    }
    HANDLE handle = open_file(file, GENERIC_READ, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            result.status = ReadStatus::missing;
        else if (error == ERROR_CANT_RESOLVE_FILENAME)
            result.status = ReadStatus::not_a_file;  // a loop of links
        else
            result.error = os_error_text(static_cast<int>(error));
        return result;
    }
    if (fails(FileCall::query)) {
        // The text is fetched before CloseHandle can change the last error.
        result.error = last_error().message;
        CloseHandle(handle);
        return result;
    }
    LARGE_INTEGER size{};
    if (!is_disk_file(handle) || !GetFileSizeEx(handle, &size)) {
        result.status = ReadStatus::not_a_file;
        CloseHandle(handle);
        return result;
    }
    // The limit is inclusive: with `max_size` 100, a file of 100 bytes is opened and one of 101 is
    // too large.
    if (static_cast<std::uint64_t>(size.QuadPart) > max_size) {
        result.status = ReadStatus::too_large;
        CloseHandle(handle);
        return result;
    }
    result.status = ReadStatus::read;
    // From here the caller owns the handle and gives it back through close_file; the earlier
    // returns leave none open.
    result.file = ReadHandle{reinterpret_cast<std::intptr_t>(handle)};
    result.size = static_cast<std::uint64_t>(size.QuadPart);
    // A failed query is no reason to refuse the file: it is still returned as read, with its
    // identity left at the default.
    if (BY_HANDLE_FILE_INFORMATION info{}; GetFileInformationByHandle(handle, &info))
        result.identity = identity_of(info);
    return result;
}

Result<std::size_t> read_piece(ReadHandle file, char* into, std::size_t room) {
    DWORD got = 0;
    // ReadFile counts in 32 bits. Without the cap a `room` of exactly 4 GiB would be cast to 0,
    // and the empty read would look like the end of the file. A caller may therefore get less than
    // it asked for and has to go on until 0.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(room, 1u << 30));
    if (!read_some(reinterpret_cast<HANDLE>(file.native), into, wanted, got))
        return last_error();
    return std::size_t{got};
}

void close_file(ReadHandle file) {
    CloseHandle(reinterpret_cast<HANDLE>(file.native));
}

// --- Writing ---------------------------------------------------------------------------------

Result<void> create_directories(const path& folder) {
    if (folder.empty())
        return {};
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Result<void>{}
                                                            : Failure{os_error_text(ERROR_ALREADY_EXISTS)};
    }
    // Some folder above may be missing too: make the chain from the top down, then this one.
    const path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) {
        if (auto above = platform::create_directories(parent); !above)
            return above;
    }
    // Another process may make the folder after the attributes were read, so ERROR_ALREADY_EXISTS
    // from the system counts as success.
    if (fails(FileCall::make_folder) ||
        (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS))
        return last_error();
    return {};
}

Result<void> copy_file(const path& from, const path& to, CopyMode mode) {
    HANDLE source = open_file(from, GENERIC_READ, OPEN_EXISTING);
    if (source == INVALID_HANDLE_VALUE)
        return last_error();
    if (fails(FileCall::query)) {
        Failure failure = last_error();
        CloseHandle(source);
        return failure;
    }
    if (!is_disk_file(source)) {
        CloseHandle(source);
        return Failure{os_error_text(ERROR_INVALID_FUNCTION)};
    }
    // CREATE_NEW refuses an existing `to`; CREATE_ALWAYS empties it. A failure here returns
    // without the delete at the end, so a file that was already there under fail_if_exists stays
    // untouched.
    HANDLE target =
        open_file(to, GENERIC_WRITE, mode == CopyMode::fail_if_exists ? CREATE_NEW : CREATE_ALWAYS);
    if (target == INVALID_HANDLE_VALUE) {
        Failure failure = last_error();
        CloseHandle(source);
        return failure;
    }
    Result<void> copied;
    const std::unique_ptr<char[]> buffer(new char[1u << 20]);
    for (;;) {
        DWORD got = 0;
        if (!read_some(source, buffer.get(), 1u << 20, got)) {
            copied = last_error();
            break;
        }
        // Zero bytes mark the end of the source. The flush comes before the close, so that an
        // error in reaching the disk still fails the copy.
        if (got == 0) {
            copied = flush_file(WriteHandle{reinterpret_cast<std::intptr_t>(target)});
            break;
        }
        copied = write_all(WriteHandle{reinterpret_cast<std::intptr_t>(target)},
                           std::string_view(buffer.get(), got));
        if (!copied)
            break;
    }
    CloseHandle(source);
    // The target is closed after a failure too, and before the delete. An earlier error takes
    // precedence over one from closing.
    if (auto closed = close_handle(target); copied && !closed)
        copied = closed;
    if (!copied)
        DeleteFileW(to.c_str());  // half a copy is worth nothing and holds disk space
    return copied;
}

Result<void> link_file(const path& from, const path& to) {
    // CreateHardLinkW takes the new name first, then the existing file, the reverse of this
    // function's order.
    if (fails(FileCall::link) || !CreateHardLinkW(to.c_str(), from.c_str(), nullptr))
        return last_error();
    return {};
}

Result<void> snapshot_file(const path& from, const path& to) {
    // The bytes are copied rather than linked, so later writes into `from` do not reach the
    // snapshot. An existing `to` is a failure.
    return copy_file(from, to, CopyMode::fail_if_exists);
}

Result<void> remove_file(const path& file) {
    if (fails(FileCall::remove) || !DeleteFileW(file.c_str())) {
        // A file that is already gone counts as removed.
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return {};
        return Failure{os_error_text(static_cast<int>(error))};
    }
    return {};
}

Result<WriteHandle> create_for_writing(const path& file) {
    HANDLE handle = open_file(file, GENERIC_WRITE, CREATE_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE)
        return last_error();
    return WriteHandle{reinterpret_cast<std::intptr_t>(handle)};
}

Result<void> write_all(WriteHandle file, std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile also counts in 32 bits, so 2.5 GiB goes out as pieces of 1, 1 and 0.5 GiB.
        // Empty input succeeds without a call.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (fails(FileCall::write) || !WriteFile(to_handle(file), bytes.data(), chunk, &written, nullptr))
            return last_error();
        // A success that wrote nothing would otherwise repeat this loop forever.
        if (written == 0)
            return Failure{"failed to write whole buffer"};
        bytes.remove_prefix(written);
    }
    return {};
}

Result<void> flush_file(WriteHandle file) {
    if (fails(FileCall::flush) || !FlushFileBuffers(to_handle(file)))
        return last_error();
    return {};
}

Result<void> close_file(WriteHandle file) {
    return close_handle(to_handle(file));
}

// --- Renaming --------------------------------------------------------------------------------

namespace {

Result<void> move_file(const path& from, const path& to, DWORD flags, WhenHeld when_held) {
    // Virus scanners and indexers open a new file for a moment; a rename refused during that
    // moment is tried again for about a second before the last error is reported.
    static constexpr DWORD pauses_ms[] = {10, 20, 40, 80, 150, 300, 400};
    // Seven pauses allow eight attempts, and the pauses add up to 1000 ms. The fault plan is asked
    // anew on each attempt.
    for (std::size_t attempt = 0;; ++attempt) {
        if (!fails(FileCall::rename) && MoveFileExW(from.c_str(), to.c_str(), flags | MOVEFILE_WRITE_THROUGH))
            return {};
        const DWORD error = GetLastError();
        const bool transient = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
        // Any other error is returned at once. The attempt count is checked before it indexes the
        // pauses: attempt 7 is the last and does not sleep.
        if (!transient || when_held == WhenHeld::give_up || attempt == std::size(pauses_ms))
            return Failure{os_error_text(static_cast<int>(error))};
        Sleep(pauses_ms[attempt]);
    }
}

}  // namespace

Result<void> replace_file(const path& from, const path& to, WhenHeld when_held) {
    return move_file(from, to, MOVEFILE_REPLACE_EXISTING, when_held);
}

Result<void> rename_to_new_name(const path& from, const path& to) {
    // Without the replace flag MoveFileExW itself refuses a taken name, so no separate look at
    // `to` is needed. That error is not a transient one and is reported without a pause.
    return move_file(from, to, 0, WhenHeld::try_again_for_a_second);
}

// The rename is asked to write through, so there is nothing more to make durable; only the tests'
// fault plan can fail it.
Result<void> flush_folder(const path&) {
    // The folder itself is not looked at, so its name has no effect on the result.
    if (fails(FileCall::flush_folder))
        return last_error();
    return {};
}

}  // namespace platform
