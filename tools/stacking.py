#!/usr/bin/python3
"""Windows stacked over the screen, for tests that need them.

  stacking.py cover SECONDS     opens a plain 600 x 400 window at the top left (over whatever is
                                there), prints its id and keeps it open for SECONDS
  stacking.py above A B         exit 0 when window A lies above window B, 1 otherwise
"""
import sys
import time

from Xlib import X, display


def top_level(screen, window_id):
    """The root's child that holds the window (a window manager may have framed it)."""
    window = screen.create_resource_object("window", window_id)
    root = screen.screen().root
    while True:
        parent = window.query_tree().parent
        if parent == root or parent.id == 0:
            return window.id
        window = parent


def main():
    screen = display.Display()
    if sys.argv[1] == "cover":
        root = screen.screen().root
        cover = root.create_window(0, 0, 600, 400, 0, screen.screen().root_depth, X.InputOutput, X.CopyFromParent,
                                   background_pixel=screen.screen().white_pixel)
        cover.set_wm_name("cover")
        cover.map()
        screen.sync()
        print(hex(cover.id), flush=True)
        time.sleep(float(sys.argv[2]))
        return 0
    above, below = (top_level(screen, int(w, 0)) for w in sys.argv[2:4])
    order = [child.id for child in screen.screen().root.query_tree().children]  # bottom to top
    return 0 if order.index(above) > order.index(below) else 1


if __name__ == "__main__":
    sys.exit(main())
