#!/usr/bin/python3
# Where the named control of the program's window stands, as a screen reader finds it (AT-SPI,
# pyatspi): prints "X Y", its middle in the window's own pixels, for `xdotool mousemove --window`.
# With --end, a point just inside its right end instead (where a click puts a field's caret after
# its text); with --in ROW, the control of that name within the container named ROW (a record's
# row is named by its title; its fields are named by ids, which may repeat). Waits up to SECONDS
# (10) for the control to be there.
# Usage: where_is.py [--end] [--in ROW] NAME [SECONDS]
import os
import sys
import time

import pyatspi

arguments = sys.argv[1:]
at_end = arguments[:1] == ["--end"]
if at_end:
    arguments = arguments[1:]
within = None
if arguments[:1] == ["--in"]:
    within, arguments = arguments[1], arguments[2:]
wanted = arguments[0]
seconds = float(arguments[1]) if len(arguments) > 1 else 10.0


def find(root, name):
    stack = [root]
    while stack:
        node = stack.pop()
        try:
            if node.getRole() != pyatspi.ROLE_FRAME and node.name == name:
                return node
            stack.extend(reversed([child for child in node if child is not None]))
        except Exception:
            pass  # a control that went away while it was being read
    return None


def extents():
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name != os.environ["APP_TITLE"]:
            continue
        node = find(app, within) if within is not None else app
        node = find(node, wanted) if node is not None else None
        if node is not None:
            box = node.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
            if box.width > 0 and box.height > 0:
                return box
    return None


deadline = time.monotonic() + seconds
while True:
    try:
        box = extents()
    except Exception:
        box = None
    if box is not None:
        x = box.x + box.width - 4 if at_end else box.x + box.width // 2
        print(x, box.y + box.height // 2)
        sys.exit(0)
    if time.monotonic() >= deadline:
        print(f"no control named {wanted!r} in the window", file=sys.stderr)
        sys.exit(1)
    time.sleep(0.05)
