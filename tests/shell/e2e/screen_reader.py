#!/usr/bin/python3
"""Drives the program as a screen reader does, through AT-SPI2 (pyatspi), for screen_reader.sh.

Usage: screen_reader.py. Finds the application "Тамбрик" and its frame, adds a
record, deletes it, adds another, switches the theme and saves, all through the accessibility
bus, checking what a listener reads and hears on the way. The data file is checked by the caller.
Exits with a message on the first thing that does not hold.
"""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

heard = []  # (event type, source name, any_data as text)


def fail(message):
    sys.exit(f"screen_reader.py: {message} (last heard: {heard[-8:]})")


def listen(event):
    try:
        heard.append((event.type, event.source.name, str(event.any_data)))
    except Exception:  # the source may be gone already
        heard.append((event.type, None, str(event.any_data)))


def wait_for(what, check, seconds=10):
    """Polls `check` while letting events in, until it returns something true."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while GLib.MainContext.default().iteration(False):
            pass
        try:
            found = check()
        except Exception:  # an object went away between two calls
            found = None
        if found:
            return found
        time.sleep(0.05)
    fail(f"waited in vain for {what}")


def find(root, role, name):
    for child in root:
        if child is None:
            continue
        if child.getRole() == role and child.name == name:
            return child
        inner = find(child, role, name)
        if inner is not None:
            return inner
    return None


def text_of(accessible):
    return accessible.queryText().getText(0, -1)


def press(accessible):
    action = accessible.queryAction()
    if action.getName(0) != "click":
        fail(f"{accessible.name}: action {action.getName(0)!r}")
    if not action.doAction(0):
        fail(f"{accessible.name}: the press was refused")


def type_into(field, text):
    # As a screen reader's user puts text into a field: through EditableText.
    if not field.queryEditableText().setTextContents(text):
        fail(f"{field.name}: the new text was refused")
    wait_for(f"the field to read {text!r}", lambda: text_of(field) == text)


def heard_event(kind, source, data=None):
    return any(t.startswith(kind) and s == source and (data is None or d == data) for t, s, d in heard)


def read_by_units(record_field):
    """A record's field read as a screen reader reads it: by word and by line, at, before and after
    an offset, with offsets outside the text clamped into it."""
    text = record_field.queryText()
    if text.characterCount != 6:
        fail(f"{record_field.name}: {text.characterCount} characters")
    expected = [
        ((3, pyatspi.TEXT_BOUNDARY_WORD_START), ("Вторая", 0, 6)),
        ((3, pyatspi.TEXT_BOUNDARY_LINE_START), ("Вторая", 0, 6)),
        ((2, pyatspi.TEXT_BOUNDARY_CHAR), ("о", 2, 3)),
        ((-5, pyatspi.TEXT_BOUNDARY_CHAR), ("", 0, 0)),
        ((2**31 - 1, pyatspi.TEXT_BOUNDARY_WORD_END), ("Вторая", 0, 6)),
    ]
    for (offset, boundary), want in expected:
        got = tuple(text.getTextAtOffset(offset, boundary))
        if got != want:
            fail(f"{record_field.name}: at {offset} by {boundary}: {got}")
    if tuple(text.getTextBeforeOffset(6, pyatspi.TEXT_BOUNDARY_CHAR)) != ("я", 5, 6):
        fail(f"{record_field.name}: the character before the end")
    if tuple(text.getTextAfterOffset(3, pyatspi.TEXT_BOUNDARY_LINE_START)) != ("", 6, 6):
        fail(f"{record_field.name}: a line after the only one")
    # The newer question, by granularity.
    if tuple(text.getStringAtOffset(4, pyatspi.TEXT_GRANULARITY_WORD)) != ("Вторая", 0, 6):
        fail(f"{record_field.name}: the word at 4 is {text.getStringAtOffset(4, pyatspi.TEXT_GRANULARITY_WORD)}")
    if not 0 <= text.caretOffset <= 6 or text.getNSelections() != 0:
        fail(f"{record_field.name}: caret {text.caretOffset}, {text.getNSelections()} selections")


def main():
    for kind in ("object:children-changed", "object:text-changed", "object:property-change:accessible-name",
                 "object:state-changed:showing", "object:state-changed:focused", "object:announcement",
                 "window:activate"):
        pyatspi.Registry.registerEventListener(listen, kind)

    desktop = pyatspi.Registry.getDesktop(0)
    app = wait_for("the application on the desktop",
                   lambda: next((a for a in desktop if a is not None and a.name == "Тамбрик"), None), 20)
    if app.getRole() != pyatspi.ROLE_APPLICATION:
        fail(f"the application's role is {app.getRoleName()}")
    frame = wait_for("the frame", lambda: app.childCount == 1 and app[0])
    if (frame.getRole(), frame.name) != (pyatspi.ROLE_FRAME, "Тамбрик"):
        fail(f"the application's child is {frame.getRoleName()} {frame.name!r}")
    if not frame.getState().contains(pyatspi.STATE_ACTIVE):
        fail("the frame is not active")

    field = wait_for("the input row", lambda: find(frame, pyatspi.ROLE_ENTRY, "Новая запись"))
    # A client that begins to listen after the window came is told where the user is: the active
    # window, then the focused control.
    wait_for("the window activated for the new listener", lambda: heard_event("window:activate", "Тамбрик"))
    wait_for("the input row focused for the new listener",
             lambda: heard_event("object:state-changed:focused", "Новая запись"))
    if field.description != "текст записи…":
        fail(f"the input row's description is {field.description!r}")
    states = field.getState()
    for state in (pyatspi.STATE_EDITABLE, pyatspi.STATE_FOCUSABLE, pyatspi.STATE_SINGLE_LINE, pyatspi.STATE_SHOWING):
        if not states.contains(state):
            fail(f"the input row lacks {state}")
    add = find(frame, pyatspi.ROLE_PUSH_BUTTON, "Добавить")
    theme = find(frame, pyatspi.ROLE_PUSH_BUTTON, "Тема: тёмная")
    if None in (add, theme):
        fail("no 'Добавить' or 'Тема: тёмная'")
    if find(frame, pyatspi.ROLE_LIST_ITEM, "Первая") is not None:
        fail("a row before any record")

    # A record added: its row, with its number, its title in its field and its delete button.
    # An empty list is not shown, so the list comes with it.
    type_into(field, "Первая")
    press(add)
    records = wait_for("the list", lambda: find(frame, pyatspi.ROLE_LIST, "Список записей"))
    first = wait_for("the row 'Первая'", lambda: find(records, pyatspi.ROLE_LIST_ITEM, "Первая"))
    cells = [(cell.getRoleName(), cell.name) for cell in first]
    if cells != [("label", "1"), ("entry", "Запись 1"), ("push button", "Удалить запись «Первая»")]:
        fail(f"the row holds {cells}")
    if text_of(first[1]) != "Первая":
        fail(f"the record's field reads {text_of(first[1])!r}")
    wait_for("the panel's children-changed:add", lambda: heard_event("object:children-changed:add", "Записи"))
    wait_for("the typed text as inserted text", lambda: heard_event("object:text-changed:insert", "Новая запись"))
    # The count above the list is the same label with new words.
    wait_for("the count's new name",
             lambda: heard_event("object:property-change:accessible-name", "1 записей", "1 записей"))

    # Deleted through its own button: the row leaves the list and is told gone.
    delete = first[2]
    press(delete)
    wait_for("the row 'Первая' to go", lambda: find(frame, pyatspi.ROLE_LIST_ITEM, "Первая") is None)
    wait_for("the panel's children-changed:remove", lambda: heard_event("object:children-changed:remove", "Записи"))
    if not delete.getState().contains(pyatspi.STATE_DEFUNCT):
        fail("the deleted row's button is not defunct")

    # The same "Добавить" the client found at the start still answers.
    type_into(field, "Вторая")
    press(add)
    second = wait_for("the row 'Вторая'", lambda: find(frame, pyatspi.ROLE_LIST_ITEM, "Вторая"))
    if text_of(second[1]) != "Вторая" or second[1].name != "Запись 2":
        fail(f"the second record's field: {second[1].name!r} reads {text_of(second[1])!r}")
    read_by_units(second[1])

    # The theme button, the same object, now offers the other theme.
    press(theme)
    wait_for("the theme button to read 'Тема: светлая'", lambda: theme.name == "Тема: светлая")

    # The focus goes where the client asks, as Tab would take it there.
    save = find(frame, pyatspi.ROLE_PUSH_BUTTON, "Сохранить")
    # A button with a shortcut says its keys, as a toolkit's do: "<Control>s" for Ctrl+S.
    if save.queryAction().getKeyBinding(0) != ";;<Control>s":
        fail(f"'Сохранить' has the keys {save.queryAction().getKeyBinding(0)!r}")
    if not field.getState().contains(pyatspi.STATE_FOCUSED):
        fail("the input row does not have the focus")
    save.queryComponent().grabFocus()
    wait_for("'Сохранить' to have the focus", lambda: save.getState().contains(pyatspi.STATE_FOCUSED))
    if field.getState().contains(pyatspi.STATE_FOCUSED):
        fail("the input row kept the focus")

    # Saving with its keys is announced by the status line, a notification, without moving the focus.
    subprocess.run(["xdotool", "key", "ctrl+s"], check=True)
    status = wait_for("the notification 'Сохранено'", lambda: find(frame, pyatspi.ROLE_NOTIFICATION, "Сохранено"))
    wait_for("'Сохранено' shown", lambda: heard_event("object:state-changed:showing", "Сохранено"))
    wait_for("'Сохранено' announced", lambda: heard_event("object:announcement", "Сохранено", "Сохранено"))
    wait_for("'Сохранено' as inserted text",
             lambda: any(t.startswith("object:text-changed:insert") and "Сохранено" in d for t, s, d in heard))
    attributes = dict(a.split(":", 1) for a in status.getAttributes())
    if attributes.get("live") != "polite" or attributes.get("container-live") != "polite":
        fail(f"the notice's attributes are {attributes}")
    if not save.getState().contains(pyatspi.STATE_FOCUSED):
        fail("the notice moved the focus")
    print("screen_reader.py: all steps held")


if __name__ == "__main__":
    main()
