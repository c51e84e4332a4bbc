#!/usr/bin/env python3
"""Draws the program's bitmaps and writes them to ui/resources/ as PNG files:

  myicons.png   MYICONS, 64x16: four 16x16 status icons on black (error, warning, notice, ok)
  mylogo.png    MYLOGO, 64x64, 16 colours (4-bit palette); white is shown as transparent
  mainicon.png  MAINICON, 32x32, the logo at half size

Only the standard library is used. The output is committed, so a build never runs this.
Run it again after changing a picture:  python3 scripts/make_resources.py
"""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ui", "resources")

# The 16 colours of the classic VGA palette; the logo uses only these.
VGA = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DKGREEN, NAVY, TEAL, SILVER, GREY, RED, GREEN, YELLOW, BLUE, CYAN, WHITE = (
    0, 2, 4, 6, 7, 8, 9, 10, 11, 12, 14, 15)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, colour_type, bit_depth, rows, palette=None):
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, 0))
    if palette is not None:
        data += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    data += chunk(b"IDAT", zlib.compress(raw, 9))
    data += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


# --- MYICONS ---------------------------------------------------------------------------------

CROSS = """
................
.RR..........RR.
.RRR........RRR.
..RRR......RRR..
...RRR....RRR...
....RRR..RRR....
.....RRRRRR.....
......RRRR......
......RRRR......
.....RRRRRR.....
....RRR..RRR....
...RRR....RRR...
..RRR......RRR..
.RRR........RRR.
.RR..........RR.
................
"""
EXCLAMATION = """
................
......CCCC......
......CCCC......
......CCCC......
......CCCC......
......CCCC......
.......CC.......
.......CC.......
.......CC.......
.......CC.......
................
................
......CCCC......
......CCCC......
................
................
"""
QUESTION = """
................
.....YYYYYY.....
....YYYYYYYY....
...YYY....YYY...
...YY......YY...
...........YY...
..........YYY...
.........YYY....
.......YYYY.....
......YYY.......
......YY........
......YY........
................
......YY........
......YY........
................
"""
CHECK = """
................
................
..............GG
.............GGG
............GGG.
...........GGG..
..........GGG...
.GG......GGG....
.GGG....GGG.....
..GGG..GGG......
...GGGGGG.......
....GGGG........
.....GG.........
................
................
................
"""
ICON_COLOURS = {".": (0, 0, 0), "R": (255, 0, 0), "C": (0, 255, 255), "Y": (255, 255, 0),
                "G": (0, 255, 0)}


def icon_rows(art):
    lines = art.strip().splitlines()
    assert len(lines) == 16 and all(len(l) == 16 for l in lines)
    return lines


def make_icons():
    icons = [icon_rows(a) for a in (CROSS, EXCLAMATION, QUESTION, CHECK)]
    rows = []
    for y in range(16):
        row = []
        for icon in icons:
            for ch in icon[y]:
                row.extend(ICON_COLOURS[ch])
        rows.append(row)
    write_png(os.path.join(OUT, "myicons.png"), 64, 16, 2, 8, rows)


# --- MYLOGO ----------------------------------------------------------------------------------

def make_logo():
    size = 64
    px = [[WHITE] * size for _ in range(size)]

    def rect(x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                px[y][x] = c

    # A sheet of paper with a folded corner.
    rect(6, 4, 44, 60, SILVER)
    for y in range(4, 60):
        px[y][6] = px[y][43] = BLACK
    for x in range(6, 44):
        px[4][x] = px[59][x] = BLACK
    for d in range(10):  # fold
        for x in range(34 + d, 44):
            px[4 + d][x] = WHITE
        px[4 + d][34 + d] = BLACK
        px[13][34 + d] = BLACK
        px[4 + d][34] = BLACK
    # Rows of coloured pixels: the image data on the sheet.
    colours = [RED, YELLOW, GREEN, CYAN, BLUE, 13, NAVY, TEAL]
    for r in range(5):
        for k in range(6):
            c = colours[(r + k) % len(colours)]
            rect(10 + 4 * k, 18 + 5 * r, 13 + 4 * k, 21 + 5 * r, c)
    # A magnifying glass over the lower right corner.
    cx, cy, rad = 42, 42, 11
    for y in range(size):
        for x in range(size):
            d2 = (x - cx) ** 2 + (y - cy) ** 2
            if d2 <= (rad - 2) ** 2:
                if px[y][x] == SILVER:
                    px[y][x] = CYAN
            elif d2 <= rad ** 2:
                px[y][x] = NAVY
    for t in range(14):  # the handle
        for w in range(-2, 3):
            x, y = cx + 8 + t + w, cy + 8 + t - w
            if 0 <= x < size and 0 <= y < size:
                px[y][x] = GREY if w else BLACK
    # A green tick inside the lens.
    for t in range(5):
        for w in range(2):
            px[42 + t + w][35 + t] = DKGREEN
    for t in range(9):
        for w in range(2):
            px[46 - t + w][40 + t] = DKGREEN

    def pack4(row):
        return [(row[i] << 4) | row[i + 1] for i in range(0, len(row), 2)]

    write_png(os.path.join(OUT, "mylogo.png"), 64, 64, 3, 4, [pack4(r) for r in px], VGA)
    half = [[px[2 * y][2 * x] for x in range(32)] for y in range(32)]
    write_png(os.path.join(OUT, "mainicon.png"), 32, 32, 3, 4, [pack4(r) for r in half], VGA)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    make_icons()
    make_logo()
