// What the system says on Linux and other POSIX systems, without opening a file to read or write.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/posix_calls.h"
#include "platform/system.h"
#include "utf8.h"

namespace platform {

namespace {

// Both flavours of strerror_r: the GNU one returns the text, the XSI one fills the buffer and
// fails for a code it does not know.
[[maybe_unused]] const char* strerror_result(char* returned, const char*) {
    return returned;
}
[[maybe_unused]] const char* strerror_result(int returned, const char* buffer) {
    return returned == 0 ? buffer : nullptr;
}

// GNU's strerror_r makes up "Unknown error N" for a code it does not know; its list of names
// tells them apart.
bool known_error(int code) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    return strerrorname_np(code) != nullptr;
#else
    (void)code;
    return true;
#endif
}

}  // namespace

// --- Places ----------------------------------------------------------------------------------

std::optional<path> executable_path() {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return std::nullopt;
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
        if (errno != ERANGE)
            return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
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
    if (stat_path(file, info) != 0)
        return std::nullopt;
    return identity_of(info);
}

std::vector<path> folder_entries(const path& folder) {
    std::vector<path> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder.empty() ? path(".") : folder, error), end;
         !error && entry != end; entry.increment(error))
        names.push_back(entry->path().filename());
    return names;
}

// --- Texts -----------------------------------------------------------------------------------

std::string display_path(const path& p) {
    return replace_invalid_utf8(p.native());
}

std::string os_error_text(int code) {
    char buffer[256] = {};
    const char* message =
        known_error(code) ? strerror_result(strerror_r(code, buffer, sizeof buffer), buffer) : nullptr;
    std::string text = message != nullptr ? message : "";
    while (!text.empty() && std::strchr(" \t\r\n\f", text.back()) != nullptr)
        text.pop_back();
    if (text.empty())
        text = "неизвестная ошибка";
    return text + " (os error " + std::to_string(code) + ")";
}

std::string local_time_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

}  // namespace platform
