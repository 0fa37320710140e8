// The operating-system layer on Linux and other POSIX systems.

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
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

// Copies what is left of `from` into `to`: in the kernel where it can, else through a buffer.
Result<void> copy_contents(int from, int to) {
#ifdef __linux__
    bool copied_any = false;
    for (;;) {
        const ssize_t copied = copy_file_range(from, nullptr, to, nullptr, std::size_t{1} << 30, 0);
        if (copied > 0) {
            copied_any = true;
            continue;
        }
        if (copied == 0 && copied_any) {
            return {};
        }
        if (copied < 0 && errno == EINTR) {
            continue;
        }
        if (copied < 0 && errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
            return os_failure(errno);
        }
        // Not supported between these files, or nothing at all from a file system that may not
        // say its size: the plain loop below finds the end for itself.
        break;
    }
#endif
    std::string buffer(std::size_t{1} << 20, '\0');
    for (;;) {
        const ssize_t got = read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return os_failure(errno);
        }
        if (got == 0) {
            return {};
        }
        WriteHandle target{to};
        if (auto written = write_all(target, std::string_view(buffer.data(), static_cast<std::size_t>(got)));
            !written) {
            return written;
        }
    }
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
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string contents;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        contents.reserve(static_cast<std::size_t>(info.st_size) + 65536);
    }
    std::size_t used = 0;
    for (;;) {
        // Grow past the expected size by a little, so that the end of the file shows as a read of 0.
        if (contents.size() - used < 4096) {
            contents.resize(std::max<std::size_t>(contents.capacity(), used + 65536));
        }
        const ssize_t got = read(fd, contents.data() + used, contents.size() - used);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            close(fd);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        used += static_cast<std::size_t>(got);
    }
    close(fd);
    contents.resize(used);
    return contents;
}

void create_directories(const path& folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
}

bool file_exists(const path& file) {
    struct stat info {};
    return stat(file.c_str(), &info) == 0;
}

Result<void> copy_file(const path& from, const path& to, CopyMode mode) {
    const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        return os_failure(errno);
    }
    struct stat info {};
    if (fstat(source, &info) != 0 || S_ISDIR(info.st_mode)) {
        // A folder opens for reading here but is no file to copy; fail before the target is touched.
        const int code = S_ISDIR(info.st_mode) ? EISDIR : errno;
        close(source);
        return os_failure(code);
    }
    const int create = mode == CopyMode::fail_if_exists ? O_CREAT | O_EXCL : O_CREAT | O_TRUNC;
    // The source's permissions, but writable by its owner: a copy of a read-only file must not
    // stop the next copy from replacing it.
    const int target = open(to.c_str(), O_WRONLY | O_CLOEXEC | create, (info.st_mode & 0777) | S_IWUSR);
    if (target < 0) {
        const int code = errno;
        close(source);
        return os_failure(code);
    }
    Result<void> copied = copy_contents(source, target);
    close(source);
    if (close(target) != 0 && copied) {
        copied = os_failure(errno);
    }
    return copied;
}

Result<WriteHandle> create_for_writing(const path& file) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return os_failure(errno);
    }
    return WriteHandle{fd};
}

Result<void> write_all(WriteHandle file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(to_fd(file), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return os_failure(errno);
        }
        if (written == 0) {
            return Failure{"failed to write whole buffer"};
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

void flush_file(WriteHandle file) {
    fsync(to_fd(file));
}

void close_file(WriteHandle file) {
    close(to_fd(file));
}

Result<void> replace_file(const path& from, const path& to) {
    if (rename(from.c_str(), to.c_str()) != 0) {
        return os_failure(errno);
    }
    return {};
}

void flush_folder(const path& folder) {
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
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
        // A second request is not waited for: the default action ends the process.
        for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
            std::signal(number, SIG_DFL);
        }
        pthread_sigmask(SIG_UNBLOCK, &requests, nullptr);
        for (;;) {
            pause();
        }
    }).detach();
}

std::string file_manager_program() {
    return "xdg-open";
}

// --- Fonts -----------------------------------------------------------------------------------

namespace {

// Asks fontconfig for the best font of a family that covers Russian.
std::optional<path> fontconfig_match(const char* family) {
    if (!FcInit()) {
        return std::nullopt;
    }
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    if (pattern == nullptr) {
        return std::nullopt;
    }
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ru"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::optional<path> found;
    FcChar8* file = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        std::string name = reinterpret_cast<const char*>(file);
        if (is_font_file_name(name) && access(name.c_str(), R_OK) == 0) {
            found = path(name);
        }
    }
    if (match != nullptr) {
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return found;
}

std::string read_file_part(const path& file, std::uint64_t offset, std::size_t size) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string bytes(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = pread(fd, bytes.data() + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    bytes.resize(got);
    return bytes;
}

// The faces fontconfig sorts for sans-serif text, best first, with the characters of each: the
// same order fontconfig's own users fall back in. Outline faces only (no bitmap or colour
// bitmap fonts, which the atlas cannot draw).
struct SortedFaces {
    FcFontSet* set = nullptr;  // kept for the process: the character sets below live in it
    std::vector<std::pair<FontFace, const FcCharSet*>> faces;
};

SortedFaces sort_faces() {
    SortedFaces sorted;
    if (!FcInit()) {
        return sorted;
    }
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (pattern == nullptr) {
        return sorted;
    }
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    sorted.set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    if (sorted.set == nullptr) {
        return sorted;
    }
    for (int i = 0; i < sorted.set->nfont; ++i) {
        FcPattern* font = sorted.set->fonts[i];
        FcChar8* file = nullptr;
        FcCharSet* charset = nullptr;
        int index = 0;
        FcBool scalable = FcTrue, color = FcFalse;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
            FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch) {
            continue;
        }
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        FcPatternGetBool(font, FC_SCALABLE, 0, &scalable);
        FcPatternGetBool(font, FC_COLOR, 0, &color);
        const std::string name = reinterpret_cast<const char*>(file);
        if (!scalable || color || !is_font_file_name(name)) {
            continue;
        }
        // The upper half of the index names an instance of a variable font; its face is the lower.
        sorted.faces.push_back({FontFace{path(name), index & 0xFFFF}, charset});
    }
    return sorted;
}

// Without fontconfig's list: every font file under the usual folders, in the order of their paths.
std::vector<FontFace> faces_in_font_folders() {
    std::vector<FontFace> faces;
    for (const char* folder : {"/usr/share/fonts", "/usr/local/share/fonts"}) {
        std::error_code error;
        for (auto entry = std::filesystem::recursive_directory_iterator(
                 folder, std::filesystem::directory_options::skip_permission_denied, error);
             !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
            if (entry->is_regular_file(error) && is_font_file_name(entry->path().filename().native())) {
                faces.push_back(FontFace{entry->path(), 0});
            }
        }
    }
    std::sort(faces.begin(), faces.end(),
              [](const FontFace& a, const FontFace& b) { return a.file < b.file; });
    return faces;
}

}  // namespace

std::optional<path> system_font_file(FontKind kind) {
    const bool mono = kind == FontKind::monospace;
    if (auto found = fontconfig_match(mono ? "monospace" : "sans-serif")) {
        return found;
    }
    const char* fallback = mono ? "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
                                : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (access(fallback, R_OK) == 0) {
        return path(fallback);
    }
    return std::nullopt;
}

std::optional<std::string_view> map_font_file(const path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    void* mapped = MAP_FAILED;
    if (fstat(fd, &status) == 0 && status.st_size > 0) {
        mapped = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    }
    close(fd);  // the mapping keeps the file
    if (mapped == MAP_FAILED) {
        return std::nullopt;
    }
    return std::string_view(static_cast<const char*>(mapped), static_cast<std::size_t>(status.st_size));
}

std::optional<FontFace> font_face_with(char32_t c) {
    static const SortedFaces sorted = sort_faces();
    for (const auto& [face, charset] : sorted.faces) {
        if (FcCharSetHasChar(charset, c)) {
            return face;
        }
    }
    if (!sorted.faces.empty()) {
        return std::nullopt;
    }
    static FaceSearch folders(faces_in_font_folders(), read_file_part);
    return folders.first_with(c);
}

}  // namespace platform
