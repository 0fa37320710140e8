#!/usr/bin/python3
# Waits until the program's status bar holds a line that reads TEXT exactly, as a screen reader
# reads it (AT-SPI, pyatspi): the whole text, also where the window is too narrow to show it all.
# Fails with the lines the status bar holds instead. Waits up to SECONDS (10). With --gone, waits
# until no line reads TEXT.
# Usage: status_line_says.py [--gone] TEXT [SECONDS]
import os
import sys
import time

import pyatspi

arguments = sys.argv[1:]
gone = arguments[:1] == ["--gone"]
if gone:
    arguments = arguments[1:]
wanted = arguments[0]
seconds = float(arguments[1]) if len(arguments) > 1 else 10.0


def lines():
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name != os.environ["APP_TITLE"]:
            continue
        stack = [app]
        while stack:
            node = stack.pop()
            if node.getRole() == pyatspi.ROLE_STATUS_BAR:
                return [child.name for child in node if child is not None]
            stack.extend(child for child in node if child is not None)
    return None


deadline = time.monotonic() + seconds
found = None
while True:
    try:
        found = lines()
    except Exception:
        found = None  # a control that went away while it was being read
    if found is not None and (wanted in found) != gone:
        sys.exit(0)
    if time.monotonic() >= deadline:
        print(f"the status bar {'still reads' if gone else 'does not read'} {wanted!r}; it holds {found!r}",
              file=sys.stderr)
        sys.exit(1)
    time.sleep(0.05)
