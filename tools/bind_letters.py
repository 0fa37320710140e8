#!/usr/bin/python3
"""Puts the letters of a text that the keyboard map lacks on keys of their own, for xdotool.

xdotool types such a letter by binding it to a spare key for a moment; a program that reads the
key after the binding has moved on (a busy machine) gets another letter. Bound beforehand, every
letter has its key for the whole text. Usage: bind_letters.py TEXT
"""
import sys
import time

from Xlib import display


def main():
    d = display.Display()
    first = d.display.info.min_keycode
    mapping = d.get_keyboard_mapping(first, d.display.info.max_keycode - first + 1)
    present = {sym for syms in mapping for sym in syms if sym}
    letters = sorted({c.lower() for c in sys.argv[1] if ord(c) > 127 and 0x1000000 + ord(c.lower()) not in present})
    # Keys with nothing on them, or with a letter an earlier call put there (Unicode keysyms).
    spare = [first + i for i, syms in enumerate(mapping)
             if first + i > 8 and (not any(syms) or all(s == 0 or s >= 0x1000000 for s in syms))]
    if len(letters) > len(spare):
        sys.exit(f"{len(letters)} letters, {len(spare)} spare keys")
    for code, letter in zip(spare, letters):
        # The shifted symbol is the capital letter.
        d.change_keyboard_mapping(code, [[0x1000000 + ord(letter), 0x1000000 + ord(letter.upper())]])
    d.sync()
    if letters:
        time.sleep(0.3)  # for the program to take the new map before the first key


if __name__ == "__main__":
    main()
