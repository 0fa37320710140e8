#!/usr/bin/python3
"""A screen reader's keys and caret, through AT-SPI2 (pyatspi), for screen_reader_keys.sh.

Usage: screen_reader_keys.py. Keys typed with xdotool reach a client's keystroke listener before
the program; a listener that consumes a key keeps it from the program; the input row's caret is
heard as it moves. Exits with a message on the first thing that does not hold.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pyatspi  # noqa: E402
from gi.repository import GLib  # noqa: E402

from screen_reader import fail, find, heard, listen, text_of, wait_for  # noqa: E402

keys = []  # (pressed, keysym, event string)
consumed_keysym = 0x7A  # "z"


def on_key(event):
    keys.append((event.type == pyatspi.KEY_PRESSED_EVENT, event.id, event.event_string))
    return event.id == consumed_keysym


def send_keys(*arguments):
    """xdotool while the client answers: the program waits for the listeners' answer to each key."""
    typing = subprocess.Popen(["xdotool", *arguments])
    while typing.poll() is None:
        while GLib.MainContext.default().iteration(False):
            pass
    if typing.returncode != 0:
        fail(f"xdotool {arguments}: {typing.returncode}")


def main():
    pyatspi.Registry.registerEventListener(listen, "object:text-caret-moved")
    pyatspi.Registry.registerKeystrokeListener(
        on_key, mask=pyatspi.allModifiers(), kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT),
        synchronous=True, preemptive=True)
    desktop = pyatspi.Registry.getDesktop(0)
    app = wait_for("the application", lambda: next((a for a in desktop if a is not None and a.name == "Тамбрик"), None),
                   20)
    field = wait_for("the input row", lambda: find(app, pyatspi.ROLE_ENTRY, "Новая запись"))

    # Each key pressed and released, with its keysym and its text, before the program takes it.
    send_keys("type", "--delay", "120", "ab")
    wait_for("the keys a and b", lambda: [k for k in keys if k[0]] == [(True, 0x61, "a"), (True, 0x62, "b")])
    wait_for("their releases", lambda: [k for k in keys if not k[0]] == [(False, 0x61, "a"), (False, 0x62, "b")])
    wait_for("'ab' in the input row", lambda: text_of(field) == "ab")
    # The caret follows the typing, and the arrow keys.
    wait_for("the caret heard moving", lambda: any(t == "object:text-caret-moved" and s == "Новая запись"
                                                     for t, s, d in heard))
    if field.queryText().caretOffset != 2:
        fail(f"the caret after 'ab' is at {field.queryText().caretOffset}")
    send_keys("key", "Left")
    wait_for("the caret at 1", lambda: field.queryText().caretOffset == 1)

    # A key the listener consumes never reaches the program: "z" is not typed.
    send_keys("key", "End")
    send_keys("type", "--delay", "120", "zq")
    wait_for("the key z heard", lambda: (True, consumed_keysym, "z") in keys)
    wait_for("'abq' in the input row", lambda: text_of(field) == "abq")
    send_keys("key", "Return")
    wait_for("the record 'abq'", lambda: find(app, pyatspi.ROLE_LIST_ITEM, "abq"))
    print("screen_reader_keys.py: all steps held")


if __name__ == "__main__":
    main()
