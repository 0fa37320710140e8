#pragma once
// The window's keys as ATK hands them to screen readers before the window handles them: the
// listeners atk-bridge adds through AtkUtil, and a key told as GTK tells it (X keysym, X modifier
// mask, the text it types or the keysym's name). On the bridge's thread, apart from the count of
// listeners.

#include <atk/atk.h>

#include <cstdint>
#include <string>

#include "platform/screen_reader.h"

namespace platform::atspi {

// AtkUtil's add_key_event_listener and remove_key_event_listener.
guint add_key_listener(AtkKeySnoopFunc listener, gpointer data);
void remove_key_listener(guint id);

// Whether a listener is there; read on any thread.
bool key_listened();

// What a key tells: its fields as AtkKeyEventStruct has them, the string owned here.
struct KeyEvent {
    gint type = ATK_KEY_EVENT_PRESS;
    guint state = 0;   // X's modifier mask, with the keyboard group in bits 13 and 14
    guint keyval = 0;  // the X keysym
    std::string string;
    guint16 keycode = 0;
    guint32 timestamp = 0;
};

// The key as GTK tells it, given the keysym the keyboard gives it in its group: the text it types
// where it types a visible character (and is no Ctrl chord), the keysym's name otherwise.
KeyEvent key_event(const ScreenReaderKey& key, std::uint32_t keysym, unsigned group, std::uint32_t timestamp);

// The keysym of the key as the keyboard's current group and the key's modifiers make it, from the
// X server (a connection of the bridge's own, opened at the first key). 0 where there is none.
std::uint32_t keysym_of(const ScreenReaderKey& key, unsigned& group);

// Hands the key to each listener in turn until one takes it; true when one did.
bool tell_key_listeners(KeyEvent& event);

// At the end: the connection to the X server closed.
void close_keyboard();

}  // namespace platform::atspi
