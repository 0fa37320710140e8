#pragma once
// The keys a frame is told about, with no window system's codes in them: the shell translates its
// own key codes into these, and the user interface reads them (its shortcuts, Enter in a field).

#include <cstdint>
#include <span>

// The keys a shortcut may use; every other key arrives as `other`.
// clang-format off
enum class Key : std::uint8_t {
    other,
    a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
    digit_0, digit_1, digit_2, digit_3, digit_4, digit_5, digit_6, digit_7, digit_8, digit_9,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    space, enter, tab, escape, backspace, delete_key, insert,
    left, right, up, down, home, end, page_up, page_down,
};
// clang-format on

// The modifier keys held with a key, as bits.
using Mods = std::uint8_t;
inline constexpr Mods mod_ctrl = 1;
inline constexpr Mods mod_shift = 2;
inline constexpr Mods mod_alt = 4;
inline constexpr Mods mod_super = 8;

// A key that went down since the previous frame, auto-repeats included.
struct KeyDown {
    Key key = Key::other;
    Mods mods = 0;  // held with it
};

// What a frame is handed besides ImGui's own input. ImGui 1.86 keeps one state per key and frame,
// which cannot tell a press from a key held down, nor count auto-repeats: the shell records the
// key-downs themselves for the frame.
struct FrameInput {
    std::span<const KeyDown> key_downs;
    // Where the window's client area lies on the screen, in the same pixels as ImGui's coordinates.
    float window_x = 0.0f;
    float window_y = 0.0f;
    bool window_focused = false;  // the window has the desktop's keyboard focus
};
