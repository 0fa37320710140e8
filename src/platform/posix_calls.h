#pragma once
// For the platform's own POSIX files: system calls repeated while a signal interrupts them, as a
// network file system or a stop request may.

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/system.h"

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

inline FileIdentity identity_of(const struct stat& info) {
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::uint64_t>(info.st_size),
                        std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec,
                        S_ISREG(info.st_mode)};
}

}  // namespace platform
