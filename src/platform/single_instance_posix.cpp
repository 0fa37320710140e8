// The data folder's lock on Linux and other POSIX systems: flock on the folder itself. Raising the
// other copy's window is in single_instance_x11.cpp.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_calls.h"
#include "platform/single_instance.h"

namespace platform {

FolderLock lock_folder(const std::filesystem::path& folder) {
    // O_CLOEXEC: a started file manager must not inherit the lock and keep it after we end.
    const int fd = retry_interrupted(
        [&] { return open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return FolderLock::unavailable;
    const int locked = retry_interrupted([&] { return flock(fd, LOCK_EX | LOCK_NB); });
    if (locked == 0)
        return FolderLock::taken;  // the descriptor stays open for the rest of the process
    const int code = errno;
    ::close(fd);
    return code == EWOULDBLOCK ? FolderLock::held_elsewhere : FolderLock::unavailable;
}

}  // namespace platform
