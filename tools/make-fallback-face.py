#!/usr/bin/python3
"""Makes src/ui/fallback_face/FallbackSans.ttf, the face built into the program for a system
without any font that has Cyrillic: the letters and signs of Russian texts (and of Latin and
Cyrillic ones near them) cut out of Debian's DejaVu Sans with its hinting, under a name of its own
as DejaVu's licence asks of a changed font.

Usage: tools/make-fallback-face.py   (needs tools/install-deps.sh fallback-face)
"""
import pathlib

from fontTools import subset
from fontTools.ttLib import TTFont

SOURCE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
TARGET = pathlib.Path(__file__).resolve().parent.parent / "src/ui/fallback_face/FallbackSans.ttf"
# A name of its own that names no program, so that a program made from this one can keep it.
FAMILY = "Cyrillic Fallback Sans"

CHARACTERS = [
    *range(0x0020, 0x007F),  # Basic Latin
    *range(0x00A0, 0x0180),  # Latin-1 Supplement, Latin Extended-A
    *range(0x0400, 0x0460),  # Cyrillic
    0x0490, 0x0491,          # Ґ ґ
    *range(0x2010, 0x2028),  # dashes, quotation marks, bullet, ellipsis
    0x2030, 0x2039, 0x203A, 0x20AC, 0x2116, 0x2122,  # ‰ ‹ › € № ™
    0xFFFD,                  # replacement character
]


def main():
    options = subset.Options()
    options.hinting = True
    options.layout_features = []
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6]
    options.notdef_outline = True
    font = TTFont(SOURCE, recalcTimestamp=False)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=CHARACTERS)
    subsetter.subset(font)
    for record in font["name"].names:
        if record.nameID in (1, 4):
            record.string = FAMILY
        elif record.nameID == 3:
            record.string = FAMILY + " (from DejaVu Sans)"
        elif record.nameID == 6:
            record.string = FAMILY.replace(" ", "")
    font.save(TARGET)
    print(f"{TARGET}: {TARGET.stat().st_size} bytes, {len(CHARACTERS)} characters")


if __name__ == "__main__":
    main()
