#!/usr/bin/python3
# Waits until the program's status bar holds a line that reads TEXT exactly, as a screen reader
# reads it (AT-SPI, pyatspi): the whole text, also where the window is too narrow to show it all.
# Fails with the lines the status bar holds instead. Waits up to SECONDS (10).
# Usage: status_line_says.py TEXT [SECONDS]
import os
import sys
import time

import pyatspi

wanted = sys.argv[1]
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0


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
    if found is not None and wanted in found:
        sys.exit(0)
    if time.monotonic() >= deadline:
        print(f"the status bar does not read {wanted!r}; it holds {found!r}", file=sys.stderr)
        sys.exit(1)
    time.sleep(0.05)
