#pragma once
// For the platform's own POSIX files: system calls repeated while a signal interrupts them, as a
// network file system or a stop request may.

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace platform {

// The call again while it fails with EINTR: -1 with EINTR is no answer yet.
template <class Call>
auto retry_interrupted(Call&& call) -> decltype(call()) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

inline int stat_path(const std::filesystem::path& file, struct stat& info) {
    return retry_interrupted([&] { return stat(file.c_str(), &info); });
}

}  // namespace platform
