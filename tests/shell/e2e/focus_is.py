#!/usr/bin/python3
# Waits until the control that screen readers see focused in the program's window is the named
# one, as a screen reader learns it: through AT-SPI (pyatspi). Fails with the name it found instead.
# With --press KEY, presses KEY (Tab, shift+Tab) until the named control has the focus, as a user
# walks to it, waiting after each press until the focus has left the control it was on; at most
# 40 presses, so that a control the walk never reaches fails rather than loops.
# Usage: focus_is.py [--press KEY] NAME [SECONDS]
import os
import subprocess
import sys
import time

import pyatspi

arguments = sys.argv[1:]
key = None
if arguments[:1] == ["--press"]:
    key, arguments = arguments[1], arguments[2:]
wanted = arguments[0]
seconds = float(arguments[1]) if len(arguments) > 1 else 10.0


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == os.environ["APP_TITLE"]:
            return app
    return None


def focused_in(root):
    stack = [root]
    while stack:
        node = stack.pop()
        try:
            if node.getRole() != pyatspi.ROLE_FRAME and node.getState().contains(pyatspi.STATE_FOCUSED):
                return node
            stack.extend(child for child in node if child is not None)
        except Exception:
            pass  # a control that went away while it was being read
    return None


def focused_name():
    app = application()
    node = focused_in(app) if app is not None else None
    return node.name if node is not None else None


def wait_until(check):
    """The focused control's name once `check` holds for it, else the last one seen."""
    deadline = time.monotonic() + seconds
    while True:
        found = focused_name()
        if check(found) or time.monotonic() >= deadline:
            return found
        time.sleep(0.05)


found = focused_name()
if key is None:
    found = wait_until(lambda name: name == wanted)
else:
    walked = []
    for _ in range(40):
        if found == wanted:
            break
        before = found
        subprocess.run(["xdotool", "key", key], check=True)
        found = wait_until(lambda name, before=before: name is not None and name != before)
        if found == before:
            print(f"the focus stayed on {found!r} after {key}", file=sys.stderr)
            sys.exit(1)
        walked.append(found)
    if found != wanted:
        print(f"{key} never took the focus to {wanted!r}; it went {walked}", file=sys.stderr)
        sys.exit(1)
if found == wanted:
    sys.exit(0)
print(f"the focus is on {found!r}, not on {wanted!r}", file=sys.stderr)
sys.exit(1)
