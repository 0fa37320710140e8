// Keys for screen readers as GTK tells them (screen_reader_atspi_keyboard.h): the keysym from the X
// server's keyboard map in its current group, its text or name from xkbcommon's keysym tables.
#include "platform/screen_reader_atspi_keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

namespace platform::atspi {

namespace {

// One registered key listener. Ids count up from 1, so the 0 that add_key_listener returns for a
// null function matches no entry.
struct Listener {
    guint id = 0;
    AtkKeySnoopFunc call = nullptr;
    gpointer data = nullptr;
};

std::vector<Listener> listeners;  // the bridge's thread alone
guint last_listener_id = 0;
// Repeats the size of `listeners`, which has no lock, so that key_listened can answer on the
// window's thread without touching the vector. Adding and removing must both update it.
std::atomic<int> listener_count{0};

Display* display = nullptr;
// Set at the first attempt, so that a display that cannot be opened is not tried again for every
// key.
bool display_tried = false;

// X's modifier bits: what GTK's state holds and screen readers' key bindings read.
constexpr std::pair<std::uint32_t, guint> x_masks[] = {
    {key_shift, ShiftMask}, {key_caps_lock, LockMask}, {key_control, ControlMask},
    {key_alt, Mod1Mask},    {key_num_lock, Mod2Mask},  {key_super, Mod4Mask},
};

guint x_mask_of(std::uint32_t modifiers) {
    guint mask = 0;
    for (const auto& [bit, x_mask] : x_masks)
        if (modifiers & bit)
            mask |= x_mask;
    return mask;
}

}  // namespace

guint add_key_listener(AtkKeySnoopFunc listener, gpointer data) {
    if (listener == nullptr)
        return 0;
    listeners.push_back({++last_listener_id, listener, data});
    listener_count = static_cast<int>(listeners.size());
    return last_listener_id;
}

void remove_key_listener(guint id) {
    std::erase_if(listeners, [id](const Listener& listener) { return listener.id == id; });
    listener_count = static_cast<int>(listeners.size());
}

bool key_listened() {
    return listener_count > 0;
}

KeyEvent key_event(const ScreenReaderKey& key, std::uint32_t keysym, unsigned group,
                   std::uint32_t timestamp) {
    KeyEvent event;
    event.type = key.press ? ATK_KEY_EVENT_PRESS : ATK_KEY_EVENT_RELEASE;
    // The keyboard group goes in bits 13 and 14, where X keeps it in a state: group 1 adds 0x2000.
    event.state = x_mask_of(key.modifiers) | ((group & 3u) << 13);
    event.keyval = keysym;
    event.keycode = static_cast<guint16>(std::clamp(key.scancode, 0, 255));
    event.timestamp = timestamp;
    char text[16] = {};
    // The length counts the closing zero byte, so only a result above 1 means there is text; 0 or
    // a negative value means none.
    const int length = keysym == 0 ? 0 : xkb_keysym_to_utf8(keysym, text, sizeof text);
    const gunichar first = length > 1 ? g_utf8_get_char_validated(text, -1) : 0;
    // Printable text is told as itself, the rest by its keysym's name: "a" stays "a", while a
    // space becomes "space". With Control held the text is kept even when it is not printable. The
    // -1 and -2 are GLib's answers for invalid and incomplete UTF-8.
    if (first != 0 && first != static_cast<gunichar>(-1) && first != static_cast<gunichar>(-2) &&
        (g_unichar_isgraph(first) || (key.modifiers & key_control))) {
        event.string = text;
        return event;
    }
    char name[64] = {};
    if (keysym != 0 && xkb_keysym_get_name(keysym, name, sizeof name) > 0)
        event.string = name;
    return event;
}

std::uint32_t keysym_of(const ScreenReaderKey& key, unsigned& group) {
    group = 0;
    if (!display_tried) {
        display_tried = true;
        display = XOpenDisplay(nullptr);
    }
    // X keycodes run from 8 to 255; a larger scancode would wrap in the cast to KeyCode below and
    // name another key.
    if (display == nullptr || key.scancode < 8 || key.scancode > 255)
        return 0;
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) == Success)
        group = state.group;
    unsigned consumed = 0;
    KeySym keysym = NoSymbol;
    // The lookup reads the group from this state, so the keysym follows the layout in use.
    const unsigned core_state = XkbBuildCoreState(x_mask_of(key.modifiers), group);
    if (!XkbLookupKeySym(display, static_cast<KeyCode>(key.scancode), core_state, &consumed, &keysym))
        return 0;
    return static_cast<std::uint32_t>(keysym);
}

bool tell_key_listeners(KeyEvent& event) {
    AtkKeyEventStruct told{};
    told.type = event.type;
    told.state = event.state;
    told.keyval = event.keyval;
    told.length = static_cast<gint>(event.string.size());
    // Borrowed from `event`, which must outlive the calls below.
    told.string = event.string.data();
    told.keycode = event.keycode;
    told.timestamp = event.timestamp;
    // A copy: a listener may remove itself, or a call on the bus may run the loop and add one.
    const std::vector<Listener> called = listeners;
    for (const Listener& listener : called)
        if (listener.call(&told, listener.data) != 0)
            return true;
    return false;
}

// `display_tried` stays set, so a later keysym_of returns 0 instead of opening the display again.
void close_keyboard() {
    if (display != nullptr)
        XCloseDisplay(display);
    display = nullptr;
}

}  // namespace platform::atspi
