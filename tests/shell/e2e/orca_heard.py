#!/usr/bin/python3
"""What Orca said, from its debug log (--debug-file): each SPEECH OUTPUT line is one utterance.

Usage:
  orca_heard.py wait LOG CURSOR SECONDS REGEX...
      Waits up to SECONDS until each REGEX is found (re.search) after the one before it, in the
      log's order, from the utterance the CURSOR file names (0 when it is missing); anything
      else may stand between them. Then writes the index past the last match to
      CURSOR. Otherwise exits 1 and prints which one never came and what was said instead.
  orca_heard.py focus LOG CURSOR SECONDS REGEX...
      As wait, for a key that moves the focus: waits for the next utterance that names a control
      by its role (a button, an entry, a check box, a dialog). Where the first REGEX matches it,
      waits for all as wait does. Where it does not, writes the index past it to CURSOR and exits
      2: the focus went to another control.
  orca_heard.py transcript LOG
      Prints every utterance, one a line.

A log line is "HH:MM:SS.ffffff - SPEECH OUTPUT: 'TEXT'" and may go on after the closing quote
with the voice's details (" voice=uppercase", an ACSS dict, "[{...}]"); TEXT may hold quotes.
Key echo logs the key's name and a locking state after it: "SPEECH OUTPUT: 'a '".
"""
import re
import sys
import time

# What Orca says of a control that takes the focus: its name, then its role.
ROLE = re.compile(r"\b(push button|button|entry|check box|dialog)\b")
LINE = re.compile(r"SPEECH OUTPUT: '(.*)'(?:\s*voice=\w+)?\s*(?:[\[{].*)?$")


def utterances(log):
    try:
        with open(log, encoding="utf-8", errors="replace") as f:
            lines = f.read().split("\n")
    except FileNotFoundError:
        return []
    said = []
    for line in lines[:-1]:  # the last piece may be a line still being written
        found = LINE.search(line)
        if found:
            said.append(found.group(1).strip())
    return said


def match(said, start, patterns):
    """Where the patterns were found one after the other from utterance start: the index past the
    utterance of the last one found, and how many were found. A pattern may be found later in
    the same utterance as the one before it ("Запись 1 entry Первая")."""
    at, offset = start, 0
    for count, pattern in enumerate(patterns):
        while at < len(said):
            found = pattern.search(said[at], offset)
            if found:
                offset = found.end()
                break
            at, offset = at + 1, 0
        else:
            return at, count
    return (at + 1 if patterns else at), len(patterns)


def read_cursor(cursor_file):
    try:
        with open(cursor_file) as f:
            return int(f.read() or 0)
    except FileNotFoundError:
        return 0


def write_cursor(cursor_file, index):
    with open(cursor_file, "w") as f:
        f.write(str(index))


def waited_in_vain(what, said, start):
    print(f"orca_heard.py: waited in vain for {what}", file=sys.stderr)
    print("--- Orca said since the last step:", file=sys.stderr)
    for line in said[start:]:
        print(f"  {line!r}", file=sys.stderr)
    return 1


def wait(log, cursor_file, seconds, patterns):
    start = read_cursor(cursor_file)
    compiled = [re.compile(p) for p in patterns]
    deadline = time.monotonic() + float(seconds)
    while True:
        said = utterances(log)
        end, matched = match(said, start, compiled)
        if matched == len(compiled):
            write_cursor(cursor_file, end)
            return 0
        if time.monotonic() > deadline:
            return waited_in_vain(f"/{patterns[matched]}/ for {seconds} s"
                                  f" (after {matched} of {len(patterns)}: {patterns})", said, start)
        time.sleep(0.1)


def focus(log, cursor_file, seconds, patterns):
    start = read_cursor(cursor_file)
    first = re.compile(patterns[0])
    deadline = time.monotonic() + float(seconds)
    while True:
        said = utterances(log)
        named = next((i for i in range(start, len(said)) if ROLE.search(said[i])), None)
        if named is not None and first.search(said[named]):
            write_cursor(cursor_file, named)
            return wait(log, cursor_file, max(1.0, deadline - time.monotonic()), patterns)
        if named is not None:
            write_cursor(cursor_file, named + 1)
            return 2
        if time.monotonic() > deadline:
            return waited_in_vain(f"a control to be named for {seconds} s", said, start)
        time.sleep(0.1)


def main():
    if len(sys.argv) >= 5 and sys.argv[1] == "wait":
        return wait(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
    if len(sys.argv) >= 6 and sys.argv[1] == "focus":
        return focus(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
    if len(sys.argv) == 3 and sys.argv[1] == "transcript":
        for line in utterances(sys.argv[2]):
            print(line)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
