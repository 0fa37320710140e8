#!/usr/bin/python3
# Waits until the control that screen readers see focused in Тамбрик's window is the named one,
# as a screen reader learns it: through AT-SPI (pyatspi). Fails with the name it found instead.
# Usage: focus_is.py NAME [SECONDS]
import os
import sys
import time

import pyatspi

wanted = sys.argv[1]
deadline = time.monotonic() + (float(sys.argv[2]) if len(sys.argv) > 2 else 10.0)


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


found = None
while time.monotonic() < deadline:
    app = application()
    node = focused_in(app) if app is not None else None
    found = node.name if node is not None else None
    if found == wanted:
        sys.exit(0)
    time.sleep(0.05)
print(f"the focus is on {found!r}, not on {wanted!r}", file=sys.stderr)
sys.exit(1)
