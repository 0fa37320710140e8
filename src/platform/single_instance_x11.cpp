// Raising the other copy's window under X11: the only code that needs X11, which the program alone
// links.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/single_instance.h"
#include "platform/system.h"

namespace platform {

namespace {

// The process id a window claims for itself, or nullopt when it claims none. A missing property
// still makes the call succeed, with format 0 and no items, so the format and count checks are
// what tell the two cases apart.
std::optional<unsigned long> window_pid(Display* display, Window window, Atom pid_atom) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> pid;
    // The request is for one 32-bit item. Xlib hands out format 32 data as an array of longs, also
    // where a long has 64 bits, hence the cast to unsigned long below.
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &left,
                           &data) == Success &&
        data != nullptr && format == 32 && count == 1)
        pid = *reinterpret_cast<unsigned long*>(data);
    if (data != nullptr)
        XFree(data);
    return pid;
}

// A window without a UTF-8 title gives an empty string. The length is counted in 32-bit units, so
// 1024 of them read at most 4096 bytes; a longer title comes back cut short and will not equal the
// one searched for.
std::string window_title(Display* display, Window window, Atom name_atom, Atom utf8_atom) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, name_atom, 0, 1024, False, utf8_atom, &type, &format, &count,
                           &left, &data) == Success &&
        data != nullptr && format == 8)
        title.assign(reinterpret_cast<const char*>(data), count);
    if (data != nullptr)
        XFree(data);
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
    // Window is an unsigned long, the same layout in which Xlib returns format 32 items, so the
    // data can be copied as it stands.
    if (XGetWindowProperty(display, root, client_list, 0, 1 << 16, False, XA_WINDOW, &type, &format, &count,
                           &left, &data) == Success &&
        data != nullptr && format == 32) {
        const auto* listed = reinterpret_cast<const Window*>(data);
        windows.assign(listed, listed + count);
    }
    if (data != nullptr)
        XFree(data);
    // An empty list is treated like a missing one. Under a window manager the root's children may
    // be its frames rather than the programs' own windows, so this is only the second choice.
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

// True when the process's executable lies directly in the folder. The folders are compared by
// device and file number, so a path through a link or spelled differently still matches.
bool runs_from_folder(unsigned long pid, const FileIdentity& folder) {
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::string target(4096, '\0');
    const ssize_t length = readlink(link.c_str(), target.data(), target.size());
    // readlink neither terminates the text nor reports that it was cut: a result that fills all
    // 4096 bytes may be incomplete and is refused.
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
        return false;
    target.resize(static_cast<std::size_t>(length));
    const auto parent = file_identity(path(target).parent_path());
    return parent && parent->same_file(folder);
}

}  // namespace

// True means that a matching window was found and the requests were sent, not that the window
// manager obeyed them.
bool bring_other_copy_to_front(const std::string& title, const path& folder) {
    // Settled before the display is opened, so this early return has no connection to close.
    const auto folder_identity = file_identity(folder.empty() ? path(".") : folder);
    if (!folder_identity)
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;  // no X server (a Wayland-only session): nothing we may raise
    const Window root = DefaultRootWindow(display);
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    const Atom name_atom = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8_atom = XInternAtom(display, "UTF8_STRING", False);
    bool found = false;
    // The first match ends the search. The title alone would also match a copy running from
    // another folder, so the process's folder must agree too; windows without a process id are
    // passed over.
    for (const Window window : top_level_windows(display, root)) {
        const auto pid = window_pid(display, window, pid_atom);
        if (!pid || *pid == static_cast<unsigned long>(getpid()) ||
            window_title(display, window, name_atom, utf8_atom) != title ||
            !runs_from_folder(*pid, *folder_identity))
            continue;
        // Raised and mapped again if it was minimised; a window manager is asked to activate it,
        // which it may refuse to keep focus where the user is typing.
        XMapRaised(display, window);
        // The request goes to the root window with both substructure masks, because that is where
        // a window manager listens; the message itself names the window to activate.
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
    // Xlib buffers requests, so they are pushed out before the connection goes.
    XFlush(display);
    XCloseDisplay(display);
    return found;
}

}  // namespace platform
