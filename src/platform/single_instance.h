#pragma once
// One copy of the program per data folder. The lock: single_instance_posix.cpp and
// single_instance_win32.cpp. Raising the other copy's window: single_instance_x11.cpp (the only
// code that needs X11, which only the program links) and single_instance_win32.cpp.

#include <filesystem>
#include <string>

namespace platform {

enum class FolderLock {
    taken,           // this process holds the folder until it ends
    held_elsewhere,  // another running process holds it
    unavailable,     // no lock to be had here (the folder cannot be opened, no locking)
};
// Takes the system's lock on the folder for the rest of the process's life. The system drops it
// when the process ends, however it ends, so a crash leaves no stale lock behind.
FolderLock lock_folder(const std::filesystem::path& folder);

// Brings to the front the window titled `title` of another running copy of the program whose
// executable lies in `folder`, where the system allows it. False when there is none to be found.
bool bring_other_copy_to_front(const std::string& title, const std::filesystem::path& folder);

}  // namespace platform
