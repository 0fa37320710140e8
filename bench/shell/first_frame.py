#!/usr/bin/python3
"""Time from starting the program to its window and to its first drawn frame, in milliseconds.

Usage: first_frame.py PROGRAM RUNS [OTHER-PROGRAM]. The program runs in its own folder (its data
file beside it). With another program, the two start in turn, run after run, so that both meet
the same load; each gets its line.
The first frame is the moment the window's top bar shows more than one colour: before it the
window is one flat colour, and the first frame draws the program's name there.
"""
import statistics
import subprocess
import sys
import time

from Xlib import X, display

TITLE = "Тамбрик".encode()


def find_window(screen):
    name_atom = screen.intern_atom("_NET_WM_NAME")
    for child in screen.screen().root.query_tree().children:
        prop = child.get_full_property(name_atom, 0)
        if prop is not None and prop.value == TITLE:
            return child
    return None


def drawn(window):
    try:
        image = window.get_image(8, 4, 120, 30, X.ZPixmap, 0xFFFFFFFF)
    except Exception:  # not mapped yet
        return False
    pixels = image.data
    return len(set(pixels[i:i + 4] for i in range(0, len(pixels), 4))) > 1


def one_run(program):
    screen = display.Display()
    started = time.monotonic()
    process = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = None
    window_at = None
    try:
        while time.monotonic() - started < 60:
            if window is None:
                window = find_window(screen)
                if window is not None:
                    window_at = time.monotonic()
            elif drawn(window):
                return (window_at - started) * 1000, (time.monotonic() - started) * 1000
            time.sleep(0.001)
        raise RuntimeError("no frame within 60 s")
    finally:
        process.terminate()
        process.wait()
        screen.close()


def main():
    programs, runs = [sys.argv[1]] + sys.argv[3:4], int(sys.argv[2])
    results = {program: [] for program in programs}
    for _ in range(runs):
        for program in programs:
            results[program].append(one_run(program))
    for program in programs:
        window = statistics.median(r[0] for r in results[program])
        frame = statistics.median(r[1] for r in results[program])
        label = f"{program}: " if len(programs) > 1 else ""
        print(f"{label}window {window:8.1f} ms   first frame {frame:8.1f} ms   (median of {runs})")


if __name__ == "__main__":
    main()
