// The operating-system layer on Linux and other POSIX systems.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "utf8.h"

extern char** environ;

namespace platform {

namespace {

Failure os_failure(int code) {
    return Failure{os_error_text(code)};
}

int to_fd(WriteHandle file) {
    return static_cast<int>(file.native);
}

// Both flavours of strerror_r: the GNU one returns the text, the XSI one fills the buffer.
[[maybe_unused]] const char* strerror_result(char* returned, const char*) {
    return returned;
}
[[maybe_unused]] const char* strerror_result(int returned, const char* buffer) {
    return returned == 0 ? buffer : nullptr;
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
    for (;;) {
        const auto result = system_call(kind, call);
        if (result != -1 || errno != EINTR) {
            return result;
        }
    }
}

// stat, repeated while a signal interrupts it (a network file system may be interrupted).
int stat_path(const path& file, struct stat& info) {
    int result = 0;
    do {
        result = stat(file.c_str(), &info);
    } while (result != 0 && errno == EINTR);
    return result;
}

// The type and size of an open file; a call the fault plan sees.
int query_open_file(int fd, struct stat& info) {
    return repeating(FileCall::query, [&] { return fstat(fd, &info); });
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
    if (error != 0 && error != EINTR) {
        return os_failure(error);
    }
    return {};
}

ssize_t read_some(int fd, char* into, std::size_t size) {
    return repeating(FileCall::read, [&] { return ::read(fd, into, size); });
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
        if (copied == 0 && copied_any) {
            return {};
        }
        if (copied < 0 && errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
            return os_failure(errno);
        }
        // Not supported between these files, or nothing at all from a file system that may not
        // say its size: the plain loop below finds the end for itself.
        break;
    }
#endif
    const std::unique_ptr<char[]> buffer(new char[std::size_t{1} << 20]);
    for (;;) {
        const ssize_t got = read_some(from, buffer.get(), std::size_t{1} << 20);
        if (got < 0) {
            return os_failure(errno);
        }
        if (got == 0) {
            return {};
        }
        if (auto written =
                write_all(WriteHandle{to}, std::string_view(buffer.get(), static_cast<std::size_t>(got)));
            !written) {
            return written;
        }
    }
}

// Opens a file for reading only if it is a regular one. O_NONBLOCK: opening a pipe that nobody
// writes to would otherwise wait for a writer forever.
int open_regular_file(const path& file, struct stat& info) {
    const int fd = open_file(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return -1;
    }
    if (query_open_file(fd, info) != 0) {
        const int code = errno;
        ::close(fd);
        errno = code;
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    return fd;
}

}  // namespace

// --- Places ----------------------------------------------------------------------------------

std::optional<path> executable_path() {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return path(buffer);
        }
        buffer.resize(buffer.size() * 2);  // may have been cut short
    }
}

std::optional<path> current_directory() {
    std::string buffer(256, '\0');
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) {
            buffer.resize(std::strlen(buffer.c_str()));
            return path(buffer);
        }
        if (errno != ERANGE) {
            return std::nullopt;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string display_path(const path& p) {
    return replace_invalid_utf8(p.native());
}

// --- Errors ----------------------------------------------------------------------------------

std::string os_error_text(int code) {
    char buffer[256] = {};
    const char* message = strerror_result(strerror_r(code, buffer, sizeof buffer), buffer);
    std::string text = message != nullptr ? message : "Unknown error " + std::to_string(code);
    while (!text.empty() && std::strchr(" \t\r\n\f", text.back()) != nullptr) {
        text.pop_back();
    }
    return text + " (os error " + std::to_string(code) + ")";
}

// --- Files -----------------------------------------------------------------------------------

std::optional<std::string> read_file(const path& file) {
    ReadResult read = read_regular_file(file, std::numeric_limits<std::size_t>::max() / 2);
    if (read.status != ReadStatus::read) {
        return std::nullopt;
    }
    return std::string(read.bytes.view());
}

OpenedFile open_regular_file(const path& file, std::size_t max_size) {
    OpenedFile result;
    const int fd = open_file(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR) {
            result.status = ReadStatus::missing;
        } else if (code == ELOOP || code == ENXIO || code == EISDIR) {
            result.status = ReadStatus::not_a_file;
        } else {
            result.error = os_error_text(code);
        }
        return result;
    }
    struct stat info {};
    if (query_open_file(fd, info) != 0) {
        result.error = os_error_text(errno);
        ::close(fd);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.status = ReadStatus::not_a_file;
        ::close(fd);
        return result;
    }
    if (static_cast<std::uintmax_t>(info.st_size) > max_size) {
        result.status = ReadStatus::too_large;
        ::close(fd);
        return result;
    }
    result.status = ReadStatus::read;
    result.file = ReadHandle{fd};
    result.size = static_cast<std::uint64_t>(info.st_size);
    return result;
}

Result<std::size_t> read_piece(ReadHandle file, char* into, std::size_t room) {
    const ssize_t got = read_some(static_cast<int>(file.native), into, room);
    if (got < 0) {
        return os_failure(errno);
    }
    return static_cast<std::size_t>(got);
}

void close_file(ReadHandle file) {
    ::close(static_cast<int>(file.native));
}

Result<void> create_directories(const path& folder) {
    if (folder.empty()) {
        return {};
    }
    struct stat info {};
    if (stat_path(folder, info) == 0) {
        return S_ISDIR(info.st_mode) ? Result<void>{} : os_failure(ENOTDIR);
    }
    const path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) {
        if (auto above = platform::create_directories(parent); !above) {
            return above;
        }
    }
    if (repeating(FileCall::make_folder, [&] { return mkdir(folder.c_str(), 0777); }) != 0 &&
        errno != EEXIST) {
        return os_failure(errno);
    }
    return {};
}

bool file_exists(const path& file) {
    struct stat info {};
    return stat_path(file, info) == 0;
}

bool is_regular_file(const path& file) {
    struct stat info {};
    return stat_path(file, info) == 0 && S_ISREG(info.st_mode);
}

std::optional<FileIdentity> file_identity(const path& file) {
    struct stat info {};
    if (stat_path(file, info) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::uint64_t>(info.st_size)};
}

std::vector<path> folder_entries(const path& folder) {
    std::vector<path> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder.empty() ? path(".") : folder, error), end;
         !error && entry != end; entry.increment(error)) {
        names.push_back(entry->path().filename());
    }
    return names;
}

Result<void> copy_file(const path& from, const path& to, CopyMode mode) {
    struct stat info {};
    const int source = open_regular_file(from, info);
    if (source < 0) {
        return os_failure(errno);
    }
    const int create = mode == CopyMode::fail_if_exists ? O_CREAT | O_EXCL : O_CREAT | O_TRUNC;
    // The source's permissions, but writable by its owner: a copy of a read-only file must not
    // stop the next copy from replacing it.
    const int target = open_file(to, O_WRONLY | O_CLOEXEC | create, (info.st_mode & 0777) | S_IWUSR);
    if (target < 0) {
        const int code = errno;
        ::close(source);
        return os_failure(code);
    }
    Result<void> copied = copy_contents(source, target);
    ::close(source);
    if (copied) {
        copied = flush_file(WriteHandle{target});
    }
    if (auto closed = close_descriptor(target); copied && !closed) {
        copied = closed;
    }
    if (!copied) {
        ::unlink(to.c_str());  // half a copy is worth nothing and holds disk space
    }
    return copied;
}

Result<void> link_file(const path& from, const path& to) {
    if (repeating(FileCall::link, [&] {
            return linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW);
        }) != 0) {
        return os_failure(errno);
    }
    return {};
}

Result<void> snapshot_file(const path& from, const path& to) {
    if (link_file(from, to)) {
        return {};
    }
    return copy_file(from, to, CopyMode::fail_if_exists);
}

Result<void> remove_file(const path& file) {
    if (repeating(FileCall::remove, [&] { return unlink(file.c_str()); }) != 0 && errno != ENOENT) {
        return os_failure(errno);
    }
    return {};
}

Result<WriteHandle> create_for_writing(const path& file) {
    const int fd = open_file(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return os_failure(errno);
    }
    return WriteHandle{fd};
}

Result<void> write_all(WriteHandle file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written =
            repeating(FileCall::write, [&] { return write(to_fd(file), bytes.data(), bytes.size()); });
        if (written < 0) {
            return os_failure(errno);
        }
        if (written == 0) {
            return Failure{"failed to write whole buffer"};
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<void> flush_file(WriteHandle file) {
    if (repeating(FileCall::flush, [&] { return fsync(to_fd(file)); }) != 0) {
        return os_failure(errno);
    }
    return {};
}

Result<void> close_file(WriteHandle file) {
    return close_descriptor(to_fd(file));
}

// No file is held against a rename here: `WhenHeld` changes nothing.
Result<void> replace_file(const path& from, const path& to, WhenHeld) {
    if (repeating(FileCall::rename, [&] { return rename(from.c_str(), to.c_str()); }) != 0) {
        return os_failure(errno);
    }
    return {};
}

Result<void> rename_to_new_name(const path& from, const path& to) {
#ifdef RENAME_NOREPLACE
    if (repeating(FileCall::rename, [&] {
            return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        }) == 0) {
        return {};
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return os_failure(errno);
    }
#endif
    // The file system cannot be asked to leave another file alone: the name is looked at first.
    if (file_exists(to)) {
        return os_failure(EEXIST);
    }
    return replace_file(from, to);
}

Result<void> flush_folder(const path& folder) {
    const int fd = repeating(FileCall::flush_folder, [&] {
        return ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    });
    if (fd < 0) {
        return os_failure(errno);
    }
    const int flushed = repeating(FileCall::flush_folder, [&] { return fsync(fd); });
    const int code = errno;
    ::close(fd);
    // EINVAL: the file system offers no flush of a folder; its renames last as it makes them.
    if (flushed != 0 && code != EINVAL) {
        return os_failure(code);
    }
    return {};
}

std::string local_time_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// --- Processes -------------------------------------------------------------------------------

bool start_process(const std::string& program, const path& argument) {
    std::string arg = argument.native();
    char* argv[] = {const_cast<char*>(program.c_str()), arg.data(), nullptr};
    // The child starts with no signal blocked, whatever this process blocks for itself.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, program.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (started != 0) {
        return false;
    }
    // Reap the child whenever it ends, so that no zombie stays behind; nobody waits for it.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
        }
    }).detach();
    return true;
}

namespace {

// Held while a file is written; the second stop request takes it and never gives it back.
std::mutex& file_writing_guard() {
    static std::mutex guard;
    return guard;
}

}  // namespace

HoldStops::HoldStops() {
    file_writing_guard().lock();
}

HoldStops::~HoldStops() {
    file_writing_guard().unlock();
}

void catch_stop_requests(void (*on_request)()) {
    sigset_t requests;
    sigemptyset(&requests);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&requests, signal_number);
    }
    // Blocked here, and so in every thread started from now on; only the waiter below takes them.
    if (pthread_sigmask(SIG_BLOCK, &requests, nullptr) != 0) {
        return;
    }
    std::thread([requests, on_request] {
        int signal_number = 0;
        while (sigwait(&requests, &signal_number) != 0) {
        }
        on_request();
        while (sigwait(&requests, &signal_number) != 0) {
        }
        // The second request ends the process as the signal would have, once no file is half
        // written: a save under way finishes or removes its temporary file first. No file is
        // written after this.
        file_writing_guard().lock();
        std::signal(signal_number, SIG_DFL);
        sigset_t this_one;
        sigemptyset(&this_one);
        sigaddset(&this_one, signal_number);
        pthread_sigmask(SIG_UNBLOCK, &this_one, nullptr);
        raise(signal_number);
        _exit(128 + signal_number);  // not reached: the default action of these signals ends the process
    }).detach();
}

std::string file_manager_program() {
    return "xdg-open";
}

// --- One copy per data folder ----------------------------------------------------------------

FolderLock lock_folder(const path& folder) {
    // O_CLOEXEC: a started file manager must not inherit the lock and keep it after we end.
    int fd = -1;
    do {
        fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return FolderLock::unavailable;
    }
    int locked = 0;
    do {
        locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        return FolderLock::taken;  // the descriptor stays open for the rest of the process
    }
    const int code = errno;
    ::close(fd);
    return code == EWOULDBLOCK ? FolderLock::held_elsewhere : FolderLock::unavailable;
}

namespace {

std::optional<unsigned long> window_pid(Display* display, Window window, Atom pid_atom) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> pid;
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &left,
                           &data) == Success &&
        data != nullptr && format == 32 && count == 1) {
        pid = *reinterpret_cast<unsigned long*>(data);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return pid;
}

std::string window_title(Display* display, Window window, Atom name_atom, Atom utf8_atom) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, name_atom, 0, 1024, False, utf8_atom, &type, &format, &count,
                           &left, &data) == Success &&
        data != nullptr && format == 8) {
        title.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return title;
}

// The top-level windows: the window manager's list where there is one, else the root's children.
std::vector<Window> top_level_windows(Display* display, Window root) {
    std::vector<Window> windows;
    const Atom client_list = XInternAtom(display, "_NET_CLIENT_LIST", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, root, client_list, 0, 1 << 16, False, XA_WINDOW, &type, &format, &count,
                           &left, &data) == Success &&
        data != nullptr && format == 32) {
        const auto* listed = reinterpret_cast<const Window*>(data);
        windows.assign(listed, listed + count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    if (windows.empty()) {
        Window root_back = 0, parent = 0;
        Window* children = nullptr;
        unsigned int child_count = 0;
        if (XQueryTree(display, root, &root_back, &parent, &children, &child_count) != 0 &&
            children != nullptr) {
            windows.assign(children, children + child_count);
            XFree(children);
        }
    }
    return windows;
}

bool runs_from_folder(unsigned long pid, const FileIdentity& folder) {
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::string target(4096, '\0');
    const ssize_t length = readlink(link.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
        return false;
    }
    target.resize(static_cast<std::size_t>(length));
    const auto parent = file_identity(path(target).parent_path());
    return parent && parent->same_file(folder);
}

}  // namespace

bool bring_other_copy_to_front(const std::string& title, const path& folder) {
    const auto folder_identity = file_identity(folder.empty() ? path(".") : folder);
    if (!folder_identity) {
        return false;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;  // no X server (a Wayland-only session): nothing we may raise
    }
    const Window root = DefaultRootWindow(display);
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    const Atom name_atom = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8_atom = XInternAtom(display, "UTF8_STRING", False);
    bool found = false;
    for (const Window window : top_level_windows(display, root)) {
        const auto pid = window_pid(display, window, pid_atom);
        if (!pid || *pid == static_cast<unsigned long>(getpid()) ||
            window_title(display, window, name_atom, utf8_atom) != title ||
            !runs_from_folder(*pid, *folder_identity)) {
            continue;
        }
        // Raised and mapped again if it was minimised; a window manager is asked to activate it,
        // which it may refuse to keep focus where the user is typing.
        XMapRaised(display, window);
        XEvent activate{};
        activate.xclient.type = ClientMessage;
        activate.xclient.window = window;
        activate.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        activate.xclient.format = 32;
        activate.xclient.data.l[0] = 1;  // from an application
        activate.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &activate);
        found = true;
        break;
    }
    XFlush(display);
    XCloseDisplay(display);
    return found;
}

}  // namespace platform
