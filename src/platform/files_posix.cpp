// Files and folders on Linux and other POSIX systems.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/posix_calls.h"

namespace platform {

namespace {

Failure os_failure(int code) {
    return Failure{os_error_text(code)};
}

int to_fd(WriteHandle file) {
    return static_cast<int>(file.native);
}

// Every file system call goes through here, so that the tests' fault plan can fail it.
template <class Call>
auto system_call(FileCall kind, Call&& call) -> decltype(call()) {
    if (const int error = injected_fault(kind)) {
        errno = error;
        return -1;
    }
    return call();
}

// The same, repeated while a signal interrupts it.
template <class Call>
auto repeating(FileCall kind, Call&& call) -> decltype(call()) {
    return retry_interrupted([&] { return system_call(kind, call); });
}

int open_file(const path& file, int flags, mode_t mode = 0) {
    const FileCall kind = (flags & O_CREAT) != 0 ? FileCall::create : FileCall::open;
    return repeating(kind, [&] { return ::open(file.c_str(), flags, mode); });
}

// Closes for certain; reports a failure the system (or the fault plan) gives. EINTR is no failure:
// on Linux the descriptor is gone either way, and trying again could close another file.
Result<void> close_descriptor(int fd) {
    const int injected = injected_fault(FileCall::close);
    const int closed = ::close(fd);
    const int error = injected != 0 ? injected : (closed != 0 ? errno : 0);
    if (error != 0 && error != EINTR)
        return os_failure(error);
    return {};
}

ssize_t read_some(int fd, char* into, std::size_t size) {
    return repeating(
        FileCall::read, [&] { return ::read(fd, into, size); });
}

// A file opened for reading if it is a regular one. `status` is the outcome as open_regular_file
// reports it, before the size limit; `error` the system's code for any other (EISDIR or EINVAL for
// a folder or another kind of file).
struct OpenForReading {
    ReadStatus status = ReadStatus::failed;
    int fd = -1;
    int error = 0;
    struct stat info {};
};

// O_NONBLOCK: opening a pipe that nobody writes to would otherwise wait for a writer forever.
OpenForReading open_for_reading(const path& file) {
    OpenForReading result;
    const int fd = open_file(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        result.error = errno;
        if (result.error == ENOENT || result.error == ENOTDIR)
            result.status = ReadStatus::missing;
        else if (result.error == ELOOP || result.error == ENXIO || result.error == EISDIR)
            result.status = ReadStatus::not_a_file;
        return result;
    }
    // The type and size of the open file: a call the fault plan sees.
    if (repeating(FileCall::query, [&] { return fstat(fd, &result.info); }) != 0) {
        result.error = errno;
        ::close(fd);
        return result;
    }
    if (!S_ISREG(result.info.st_mode)) {
        result.status = ReadStatus::not_a_file;
        result.error = S_ISDIR(result.info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return result;
    }
    result.status = ReadStatus::read;
    result.fd = fd;
    return result;
}

// Copies what is left of `from` into `to`: in the kernel where it can, else through a buffer.
Result<void> copy_contents(int from, int to) {
#ifdef __linux__
    bool copied_any = false;
    for (;;) {
        const ssize_t copied = repeating(FileCall::write, [&] {
            return copy_file_range(from, nullptr, to, nullptr, std::size_t{1} << 30, 0);
        });
        if (copied > 0) {
            copied_any = true;
            continue;
        }
        if (copied == 0 && copied_any)
            return {};
        if (copied < 0 && errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return os_failure(errno);
        // Not supported between these files, or nothing at all from a file system that may not
        // say its size: the plain loop below finds the end for itself.
        break;
    }
#endif
    const std::unique_ptr<char[]> buffer(new char[std::size_t{1} << 20]);
    for (;;) {
        const ssize_t got = read_some(from, buffer.get(), std::size_t{1} << 20);
        if (got < 0)
            return os_failure(errno);
        if (got == 0)
            return {};
        if (auto written =
                write_all(WriteHandle{to}, std::string_view(buffer.get(), static_cast<std::size_t>(got)));
            !written)
            return written;
    }
}

}  // namespace

// --- Reading ---------------------------------------------------------------------------------

OpenedFile open_regular_file(const path& file, std::size_t max_size) {
    const OpenForReading opened = open_for_reading(file);
    OpenedFile result;
    result.status = opened.status;
    if (opened.status == ReadStatus::failed)
        result.error = os_error_text(opened.error);
    if (opened.status != ReadStatus::read)
        return result;
    if (static_cast<std::uintmax_t>(opened.info.st_size) > max_size) {
        result.status = ReadStatus::too_large;
        ::close(opened.fd);
        return result;
    }
    result.file = ReadHandle{opened.fd};
    result.size = static_cast<std::uint64_t>(opened.info.st_size);
    result.identity = identity_of(opened.info);
    return result;
}

Result<std::size_t> read_piece(ReadHandle file, char* into, std::size_t room) {
    const ssize_t got = read_some(static_cast<int>(file.native), into, room);
    if (got < 0)
        return os_failure(errno);
    return static_cast<std::size_t>(got);
}

void close_file(ReadHandle file) {
    ::close(static_cast<int>(file.native));
}

// --- Writing ---------------------------------------------------------------------------------

Result<void> create_directories(const path& folder) {
    if (folder.empty())
        return {};
    struct stat info {};
    if (stat_path(folder, info) == 0)
        return S_ISDIR(info.st_mode) ? Result<void>{} : os_failure(ENOTDIR);
    const path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) {
        if (auto above = platform::create_directories(parent); !above)
            return above;
    }
    if (repeating(FileCall::make_folder, [&] { return mkdir(folder.c_str(), 0777); }) != 0 && errno != EEXIST)
        return os_failure(errno);
    return {};
}

Result<void> copy_file(const path& from, const path& to, CopyMode mode) {
    const OpenForReading source = open_for_reading(from);
    if (source.status != ReadStatus::read)
        return os_failure(source.error);
    const int create = mode == CopyMode::fail_if_exists ? O_CREAT | O_EXCL : O_CREAT | O_TRUNC;
    // The source's permissions, but writable by its owner: a copy of a read-only file must not
    // stop the next copy from replacing it.
    const int target = open_file(to, O_WRONLY | O_CLOEXEC | create, (source.info.st_mode & 0777) | S_IWUSR);
    if (target < 0) {
        const int code = errno;
        ::close(source.fd);
        return os_failure(code);
    }
    Result<void> copied = copy_contents(source.fd, target);
    ::close(source.fd);
    if (copied)
        copied = flush_file(WriteHandle{target});
    if (auto closed = close_descriptor(target); copied && !closed)
        copied = closed;
    if (!copied)
        ::unlink(to.c_str());  // half a copy is worth nothing and holds disk space
    return copied;
}

Result<void> link_file(const path& from, const path& to) {
    if (repeating(FileCall::link, [&] {
            return linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW);
        }) != 0)
        return os_failure(errno);
    return {};
}

Result<void> snapshot_file(const path& from, const path& to) {
    if (link_file(from, to))
        return {};
    return copy_file(from, to, CopyMode::fail_if_exists);
}

Result<void> remove_file(const path& file) {
    if (repeating(FileCall::remove, [&] { return unlink(file.c_str()); }) != 0 && errno != ENOENT)
        return os_failure(errno);
    return {};
}

Result<WriteHandle> create_for_writing(const path& file) {
    const int fd = open_file(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return os_failure(errno);
    return WriteHandle{fd};
}

Result<void> write_all(WriteHandle file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written =
            repeating(FileCall::write, [&] { return write(to_fd(file), bytes.data(), bytes.size()); });
        if (written < 0)
            return os_failure(errno);
        if (written == 0)
            return Failure{"failed to write whole buffer"};
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<void> flush_file(WriteHandle file) {
    if (repeating(FileCall::flush, [&] { return fsync(to_fd(file)); }) != 0)
        return os_failure(errno);
    return {};
}

Result<void> close_file(WriteHandle file) {
    return close_descriptor(to_fd(file));
}

// --- Renaming --------------------------------------------------------------------------------

// No file is held against a rename here: `WhenHeld` changes nothing.
Result<void> replace_file(const path& from, const path& to, WhenHeld) {
    if (repeating(FileCall::rename, [&] { return rename(from.c_str(), to.c_str()); }) != 0)
        return os_failure(errno);
    return {};
}

Result<void> rename_to_new_name(const path& from, const path& to) {
#ifdef RENAME_NOREPLACE
    if (repeating(FileCall::rename, [&] {
            return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        }) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return os_failure(errno);
#endif
    // The file system cannot be asked to leave another file alone: the name is looked at first.
    if (file_exists(to))
        return os_failure(EEXIST);
    return replace_file(from, to);
}

Result<void> flush_folder(const path& folder) {
    const int fd = repeating(FileCall::flush_folder, [&] {
        return ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    });
    if (fd < 0)
        return os_failure(errno);
    const int flushed = repeating(FileCall::flush_folder, [&] { return fsync(fd); });
    const int code = errno;
    ::close(fd);
    // EINVAL: the file system offers no flush of a folder; its renames last as it makes them.
    if (flushed != 0 && code != EINVAL)
        return os_failure(code);
    return {};
}

}  // namespace platform
