#pragma once
// The bridge to the system's screen readers: it serves the window's accessibility tree
// (access_model.h) to them, tells them the frame's events, and hands their requests (press this
// button, put this text in that field) back to the window's thread. On Linux it speaks AT-SPI2
// (ATK with atk-bridge) from a thread of its own; on Windows it is a UI Automation provider for the
// window, answering on UI Automation's threads.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "access_model.h"

namespace platform {

// A request from a screen reader: `action` is one of access_model.h's action bits, `text` the new
// text for action_set_text. Called on the bridge's thread: the receiver queues it for the
// window's thread and wakes it. False when it refused the request (a text that is not acceptable,
// a queue that is full): the bridge tells the client that it failed. A request of no action (0,
// with key 0 and no text) only wakes the window, whose next frame publishes its tree.
using ScreenReaderRequest = std::function<bool(std::uint64_t key, std::uint32_t action, std::string text)>;

// Starts the bridge when the session has a bus that screen readers listen on. Where there is none
// (no session bus, no accessibility bus) it returns at once, starts nothing, waits on no timeout
// and prints nothing. The frame is named `app_name`, as the application is. On Windows it is called
// once the window exists: the window is this process's one titled `app_name`; where
// uiautomationcore.dll is missing it answers no client.
void start_screen_reader_bridge(std::string_view app_name, ScreenReaderRequest on_request);

// Whether a bridge is serving: with none, the window builds nothing for it. On Windows, only once a
// client has asked the window for its provider.
bool screen_reader_bridge_running();

// What the window's thread hands over after each frame: its tree and where the window's client
// area lies on the screen. The bridge takes a copy only of a tree that differs from the last one it
// was handed, and works out what changed on its own thread (access_diff.h), so that a bridge that
// falls behind takes the newest tree alone.
void publish_to_screen_readers(const AccessTree& tree, AccessPoint window_origin);

// A key as the window got it from the system, before the window handles it. `scancode` is the
// system's code of the key (on X11 the keycode); `modifiers` the bits below, held with it.
struct ScreenReaderKey {
    int scancode = 0;
    bool press = true;  // false: released
    std::uint32_t modifiers = 0;
};
inline constexpr std::uint32_t key_shift = 1;
inline constexpr std::uint32_t key_control = 2;
inline constexpr std::uint32_t key_alt = 4;
inline constexpr std::uint32_t key_super = 8;
inline constexpr std::uint32_t key_caps_lock = 16;
inline constexpr std::uint32_t key_num_lock = 32;

// Offers a key to the screen readers first, as the system's own toolkits do (their key echo and
// their own commands need it). True when one took it: the window must not handle it, nor the
// characters it types. Called on the window's thread; waits a bounded time for the answer (a bus
// that hangs costs a key tens of milliseconds at most), and nothing at all when no screen reader
// listens for keys. Where the system's screen readers hear keys on their own (Windows), false.
bool offer_key_to_screen_readers(const ScreenReaderKey& key);

// Before the window closes: the bridge lets go of the bus and its thread ends. Waits a bounded
// time (a bus or a client that hangs must not hold up the exit); false when a thread of the bridge
// is still running then, and the process must end without destroying what that thread may use
// (std::_Exit once the data is safe).
bool stop_screen_reader_bridge();

}  // namespace platform
