#!/usr/bin/python3
"""A hostile client on the accessibility bus, for screen_reader_hostile_client.sh.

Usage: screen_reader_hostile_client.py drive ORIGINAL SEEN
       screen_reader_hostile_client.py check ORIGINAL SAVED SEEN

drive: through AT-SPI2 alone, calls the fields of records 1 to 3 of the data file ORIGINAL with
offsets and lengths out of range (INT_MAX, INT_MIN, negative, 1<<30), reversed ranges, texts too
long and with characters beyond U+FFFF, and calls objects that have left the window; first case by
case, each with the one result it must have, then a seeded random sequence (the seed is printed;
HOSTILE_SEED repeats one). It leaves the keyboard focus on the input row and writes to SEEN what
the fields read at the end, the characters each may hold and the longest each may be.
check: the data file SAVED parses, the records the client left alone are byte for byte as in
ORIGINAL, and each touched record's title is what its field read.
Exits with a message on the first thing that does not hold.
"""
import json
import os
import random
import re
import sys
import time

import pyatspi
from gi.repository import GLib

INT_MAX = 2**31 - 1
INT_MIN = -(2**31)
MAX_CLIENT_TEXT_BYTES = 1 << 20  # access_model.h
TOUCHED = (1, 2, 3)  # the records whose fields the client calls; the others it leaves alone


def fail(message):
    sys.exit(f"screen_reader_hostile_client.py: {message}")


def wait_for(what, check, seconds=10):
    """Polls `check` while letting events in, until it returns something true."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while GLib.MainContext.default().iteration(False):
            pass
        try:
            found = check()
        except GLib.GError:  # an object went away between two calls
            found = None
        if found:
            return found
        time.sleep(0.02)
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


def titles_of(path):
    with open(path, encoding="utf-8") as data:
        return {item["id"]: item["title"] for item in json.load(data)["items"]}


class Window:
    """The program's controls as the client finds them, and a way to know its requests are done."""

    def __init__(self):
        desktop = pyatspi.Registry.getDesktop(0)
        app = wait_for("the application",
                       lambda: next((a for a in desktop if a is not None and a.name == os.environ["APP_TITLE"]), None), 20)
        self.frame = wait_for("the frame", lambda: app.childCount == 1 and app[0])
        self.input_row = wait_for("the input row", lambda: find(self.frame, pyatspi.ROLE_ENTRY, "Новая запись"))
        self.add = find(self.frame, pyatspi.ROLE_PUSH_BUTTON, "Добавить")
        self.records = wait_for("the list", lambda: find(self.frame, pyatspi.ROLE_LIST, "Список записей"))
        self.fields = {number: wait_for(f"record {number}'s field",
                                        lambda: find(self.records, pyatspi.ROLE_ENTRY, f"Запись {number}"))
                       for number in TOUCHED}
        self.marks = 0

    def settle(self):
        """Returns once the window has run a frame after every request made before: a new text
        for the input row, asked after them, is carried out after them. Asked again where the
        window's queue was full. A field given several texts meanwhile takes one in each frame."""
        for _ in range(5):
            self.marks += 1
            mark = f"метка {self.marks}"
            self.input_row.queryEditableText().setTextContents(mark)
            deadline = time.monotonic() + 2
            while time.monotonic() < deadline:
                if text_of(self.input_row) == mark:
                    return
                time.sleep(0.01)
        fail("the window carries out no more requests")

    def set_text(self, field, text):
        field.queryEditableText().setTextContents(text)
        wait_for(f"{field.name} to read {text[:40]!r}", lambda: text_of(field) == text)


def edit_cases(window):
    """Each edit on a field reading BASE, with the text it must read after it."""
    base = "аб𝄞в"  # four characters of 2, 2, 4 and 2 bytes
    editable = lambda field: field.queryEditableText()  # noqa: E731
    cases = [
        # InsertText(position, text, length in bytes): the length cut back to the text's end and
        # to a whole character, the position clamped into the text.
        ("insert, length 1<<30", lambda f: editable(f).insertText(0, "x", 1 << 30), "x" + base),
        ("insert, length INT_MAX", lambda f: editable(f).insertText(0, "x", INT_MAX), "x" + base),
        ("insert, length -1", lambda f: editable(f).insertText(1, "xyz", -1), "аxyzб𝄞в"),
        ("insert, length INT_MIN", lambda f: editable(f).insertText(1, "q", INT_MIN), "аqб𝄞в"),
        ("insert at INT_MAX", lambda f: editable(f).insertText(INT_MAX, "x", 1), base + "x"),
        ("insert at -5", lambda f: editable(f).insertText(-5, "x", 1), "x" + base),
        ("insert at INT_MIN", lambda f: editable(f).insertText(INT_MIN, "x", -1), "x" + base),
        ("insert, a length inside a character", lambda f: editable(f).insertText(2, "жz", 1), base),
        ("insert, a length inside the second character",
         lambda f: editable(f).insertText(2, "ж𝄞z", 4), "абж𝄞в"),
        ("insert beyond U+FFFF", lambda f: editable(f).insertText(4, "😀", 4), base + "😀"),
        ("insert, empty", lambda f: editable(f).insertText(0, "", 0), base),
        ("insert making the text too long",
         lambda f: editable(f).insertText(0, "z" * (MAX_CLIENT_TEXT_BYTES - 5), -1), base),
        # DeleteText(start, end): both clamped, end < 0 the end, start > end swapped.
        ("delete -1..0", lambda f: editable(f).deleteText(-1, 0), base),
        ("delete 0..0", lambda f: editable(f).deleteText(0, 0), base),
        ("delete 3..1", lambda f: editable(f).deleteText(3, 1), "ав"),
        ("delete INT_MAX..2", lambda f: editable(f).deleteText(INT_MAX, 2), "аб"),
        ("delete 1..INT_MAX", lambda f: editable(f).deleteText(1, INT_MAX), "а"),
        ("delete 2..-7", lambda f: editable(f).deleteText(2, -7), "аб"),
        ("delete INT_MAX..INT_MIN", lambda f: editable(f).deleteText(INT_MAX, INT_MIN), base),
        ("delete INT_MAX..INT_MAX", lambda f: editable(f).deleteText(INT_MAX, INT_MAX), base),
        ("delete INT_MIN..-1", lambda f: editable(f).deleteText(INT_MIN, -1), ""),
        # SetTextContents: a text a field may hold, or nothing.
        ("set 2 MiB", lambda f: editable(f).setTextContents("x" * (2 << 20)), base),
        ("set one byte too many", lambda f: editable(f).setTextContents("x" * (MAX_CLIENT_TEXT_BYTES + 1)), base),
        ("set beyond U+FFFF", lambda f: editable(f).setTextContents("𝄞 и 😀 ok"), "𝄞 и 😀 ok"),
    ]
    field = window.fields[1]
    print(f"screen_reader_hostile_client.py: {len(cases)} edits", flush=True)
    for description, call, expected in cases:
        window.set_text(field, base)
        call(field)
        window.settle()
        if text_of(field) != expected:
            fail(f"{description}: the field reads {text_of(field)!r}, not {expected!r}")
    return base


def read_cases(window, base):
    """What a field reading BASE answers for offsets in and out of it."""
    field = window.fields[1]
    window.set_text(field, base)
    text = field.queryText()
    cases = [
        ("GetText 0..-1", lambda: text.getText(0, -1), base),
        ("GetText 1..INT_MAX", lambda: text.getText(1, INT_MAX), "б𝄞в"),
        ("GetText INT_MAX..INT_MAX", lambda: text.getText(INT_MAX, INT_MAX), ""),
        ("GetText -1..2", lambda: text.getText(-1, 2), ""),
        ("GetText INT_MIN..INT_MIN", lambda: text.getText(INT_MIN, INT_MIN), ""),
        ("GetText 3..1", lambda: text.getText(3, 1), ""),
        ("GetCharacterAtOffset 2", lambda: text.getCharacterAtOffset(2), ord("𝄞")),
        ("GetCharacterAtOffset 4", lambda: text.getCharacterAtOffset(4), 0),
        ("GetCharacterAtOffset INT_MAX", lambda: text.getCharacterAtOffset(INT_MAX), 0),
        ("GetCharacterAtOffset -1", lambda: text.getCharacterAtOffset(-1), 0),
        ("GetCharacterAtOffset INT_MIN", lambda: text.getCharacterAtOffset(INT_MIN), 0),
        ("GetStringAtOffset 2, a character",
         lambda: text.getStringAtOffset(2, pyatspi.TEXT_GRANULARITY_CHAR), ("𝄞", 2, 3)),
        ("GetStringAtOffset INT_MAX, a character",
         lambda: text.getStringAtOffset(INT_MAX, pyatspi.TEXT_GRANULARITY_CHAR), ("", 4, 4)),
        ("GetStringAtOffset -1, a character",
         lambda: text.getStringAtOffset(-1, pyatspi.TEXT_GRANULARITY_CHAR), ("", 0, 0)),
        ("GetStringAtOffset INT_MIN, a line",
         lambda: text.getStringAtOffset(INT_MIN, pyatspi.TEXT_GRANULARITY_LINE), (base, 0, 4)),
        ("GetTextAtOffset 2, a character",
         lambda: text.getTextAtOffset(2, pyatspi.TEXT_BOUNDARY_CHAR), ("𝄞", 2, 3)),
        ("GetTextAtOffset INT_MAX, a character",
         lambda: text.getTextAtOffset(INT_MAX, pyatspi.TEXT_BOUNDARY_CHAR), ("", 4, 4)),
        ("GetTextAtOffset INT_MIN, a character",
         lambda: text.getTextAtOffset(INT_MIN, pyatspi.TEXT_BOUNDARY_CHAR), ("", 0, 0)),
        ("GetTextAtOffset -1, a line",
         lambda: text.getTextAtOffset(-1, pyatspi.TEXT_BOUNDARY_LINE_START), (base, 0, 4)),
    ]
    for description, call, expected in cases:
        answer = call()
        if isinstance(answer, list):
            answer = tuple(answer)
        if answer != expected:
            fail(f"{description}: {answer!r}, not {expected!r}")


def answer_or_none(call):
    """A call's answer; None where the bus says the object is no more."""
    try:
        return call()
    except GLib.GError:
        return None


class Gone:
    """A record added and deleted through the client: the interfaces of its row, field and
    button, taken while they were there, as a client that holds them keeps them."""

    def __init__(self, window):
        window.set_text(window.input_row, "Временная")
        if not window.add.queryAction().doAction(0):
            fail("'Добавить' refused its press")
        row = wait_for("the row 'Временная'", lambda: find(window.records, pyatspi.ROLE_LIST_ITEM, "Временная"))
        field = next(child for child in row if child is not None and child.getRole() == pyatspi.ROLE_ENTRY)
        button = find(row, pyatspi.ROLE_PUSH_BUTTON, "Удалить запись «Временная»")
        self.row = row.queryComponent()
        self.field = field.queryComponent()
        self.field_text = field.queryEditableText()
        self.button = button.queryComponent()
        self.press = button.queryAction()
        if not self.press.doAction(0):
            fail("the delete button refused its press")
        wait_for("the row 'Временная' to go",
                 lambda: find(window.records, pyatspi.ROLE_LIST_ITEM, "Временная") is None)
        window.set_text(window.input_row, "")


def rows(window):
    return sorted(row.name for row in window.records if row is not None)


def refusals(window, gone):
    """What must be refused (False, or the object unknown), and what must not."""
    # atk-bridge answers DoAction before it asks the object, always "done": what a refused press
    # does is looked at instead. None adds or deletes a row.
    before = rows(window)
    window.set_text(window.input_row, "Лишняя")
    for press in (lambda: gone.press.doAction(0), lambda: window.add.queryAction().doAction(1),
                  lambda: window.add.queryAction().doAction(-1)):
        answer_or_none(press)
    window.settle()
    window.settle()  # a press is carried out in the frame after the one that takes it
    if rows(window) != before:
        fail(f"a press that should have been refused changed the list: {before} to {rows(window)}")
    cases = [
        ("GrabFocus on a gone button", lambda: gone.button.grabFocus()),
        ("GrabFocus on a gone field", lambda: gone.field.grabFocus()),
        ("ScrollTo on a gone row", lambda: gone.row.scrollTo(pyatspi.SCROLL_ANYWHERE)),
        ("ScrollTo on a field", lambda: window.fields[1].queryComponent().scrollTo(pyatspi.SCROLL_ANYWHERE)),
        ("ScrollToPoint on a field", lambda: window.fields[1].queryComponent().scrollToPoint(
            pyatspi.XY_WINDOW, INT_MAX, INT_MIN)),
        ("GrabFocus on the list", lambda: window.records.queryComponent().grabFocus()),
    ]
    for description, call in cases:
        if answer_or_none(call):
            fail(f"{description} was taken")
    # A gone field's new text goes nowhere.
    answer_or_none(lambda: gone.field_text.setTextContents("Призрак"))
    if not window.fields[2].queryComponent().grabFocus():
        fail("GrabFocus on a record's field was refused")
    window.settle()
    for number, live in window.fields.items():
        if "Призрак" in text_of(live):
            fail(f"record {number} took the gone field's text")


def random_phase(window, gone, calls):
    seed = int(os.environ.get("HOSTILE_SEED") or random.randrange(2**32))
    print(f"screen_reader_hostile_client.py: seed {seed} (HOSTILE_SEED={seed} repeats it)", flush=True)
    rng = random.Random(seed)
    numbers = [INT_MIN, INT_MIN + 1, -5, -1, 0, 1, 2, 3, 7, 1 << 30, INT_MAX - 1, INT_MAX]
    pieces = ["x", "yz", "ж", "щы", "𝄞", "😀", "ß", "a𝄞b", ""]
    any_int = lambda: rng.choice(numbers) if rng.random() < 0.8 else rng.randint(INT_MIN, INT_MAX)  # noqa: E731

    fields = list(window.fields.values())
    texts = {id(field): text_of(field) for field in fields}
    # What each field may read after it: characters it held or was sent, and no more bytes than it
    # held or was sent.
    allowed = {id(field): set(texts[id(field)]) | set("".join(pieces)) for field in fields}
    bound = {id(field): len(texts[id(field)].encode()) for field in fields}
    edits = {id(field): 0 for field in fields}

    for step in range(calls):
        field = rng.choice(fields)
        kind = rng.randrange(10)
        if kind <= 2:
            piece = rng.choice(pieces)
            field.queryEditableText().insertText(any_int(), piece, any_int())
            bound[id(field)] += len(piece.encode())
        elif kind <= 4:
            field.queryEditableText().deleteText(any_int(), any_int())
        elif kind == 5:
            if rng.random() < 0.05:
                text = "x" * (2 << 20)  # refused
            else:
                text = "".join(rng.choice(pieces) for _ in range(rng.randrange(6)))
                bound[id(field)] = max(bound[id(field)], len(text.encode()))
            field.queryEditableText().setTextContents(text)
        elif kind == 6:
            text = field.queryText()
            text.getText(any_int(), any_int())
            character = text.getCharacterAtOffset(any_int())
            if character != 0 and chr(character) not in allowed[id(field)]:
                fail(f"step {step}: {field.name} has a character it was never given: {character:#x}")
            text.getStringAtOffset(any_int(), rng.choice([pyatspi.TEXT_GRANULARITY_CHAR, pyatspi.TEXT_GRANULARITY_LINE]))
            text.getTextAtOffset(any_int(), rng.choice([pyatspi.TEXT_BOUNDARY_CHAR, pyatspi.TEXT_BOUNDARY_LINE_START]))
        elif kind == 7:
            field.queryComponent().grabFocus()
            if field.queryComponent().scrollToPoint(pyatspi.XY_SCREEN, any_int(), any_int()):
                fail(f"step {step}: a field scrolled")
        elif kind == 8:
            answer_or_none(lambda: gone.field_text.insertText(any_int(), "Призрак", any_int()))
        else:
            if answer_or_none(lambda: gone.press.doAction(0)):
                fail(f"step {step}: a gone button was pressed")
            if answer_or_none(lambda: gone.row.grabFocus()):
                fail(f"step {step}: a gone row took the focus")
        if kind <= 5 or kind == 8:
            edits[id(field)] += 1
        if step % 50 == 49:
            window.settle()
    # The window sets a field's texts one a frame: a frame for each text sent, at the most, before
    # the fields read what they end with.
    for _ in range(max(edits.values()) + 1):
        window.settle()

    seen = {}
    for number, field in window.fields.items():
        text = text_of(field)
        strange = set(text) - allowed[id(field)]
        if strange:
            fail(f"record {number} reads {text[:80]!r}, with characters never given: {sorted(strange)}")
        if len(text.encode()) > bound[id(field)]:
            fail(f"record {number} has {len(text.encode())} bytes, more than the {bound[id(field)]} it was given")
        seen[number] = text
    print("screen_reader_hostile_client.py: after the random calls the fields read "
          + ", ".join(f"{text[:24]!r} ({len(text.encode())} of at most {bound[id(window.fields[number])]} bytes)"
                      for number, text in seen.items()), flush=True)
    return seen


def drive(original, seen_path):
    window = Window()
    titles = titles_of(original)
    for number in TOUCHED:
        if text_of(window.fields[number]) != titles[number]:
            fail(f"record {number}'s field reads {text_of(window.fields[number])!r}")
    base = edit_cases(window)
    read_cases(window, base)
    gone = Gone(window)
    refusals(window, gone)
    seen = random_phase(window, gone, 300)
    # Still answering, and the keyboard's focus back on the input row for the caller's typing.
    window.set_text(window.input_row, "")
    if not window.input_row.queryComponent().grabFocus():
        fail("GrabFocus on the input row was refused")
    wait_for("the input row to have the focus",
             lambda: window.input_row.getState().contains(pyatspi.STATE_FOCUSED))
    with open(seen_path, "w", encoding="utf-8") as out:
        json.dump(seen, out, ensure_ascii=False)
    print("screen_reader_hostile_client.py: every call answered as it must")


def record_blocks(text):
    """Each record's bytes in the data file, by id."""
    return {int(match.group(1)): match.group(0)
            for match in re.finditer(r'\{\n      "id": (\d+),\n      "title": "(?:[^"\\]|\\.)*"\n    \}', text)}


def check(original, saved, seen_path):
    with open(original, encoding="utf-8") as data:
        original_text = data.read()
    with open(saved, encoding="utf-8") as data:
        saved_text = data.read()
    with open(seen_path, encoding="utf-8") as data:
        seen = {int(number): title for number, title in json.load(data).items()}
    try:
        titles = {item["id"]: item["title"] for item in json.loads(saved_text)["items"]}
    except (ValueError, KeyError, TypeError) as error:
        fail(f"the saved file does not parse: {error}")
    before, after = record_blocks(original_text), record_blocks(saved_text)
    for number in before:
        if number not in TOUCHED and after.get(number) != before[number]:
            fail(f"record {number}, left alone, is now {after.get(number)!r}")
    for number in TOUCHED:
        if titles.get(number) != seen[number]:
            fail(f"record {number} was saved as {titles.get(number)!r}, its field read {seen[number]!r}")
    print("screen_reader_hostile_client.py: the saved file holds what the fields read")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "drive":
        drive(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 5 and sys.argv[1] == "check":
        check(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        sys.exit(__doc__)
