#!/usr/bin/env python3
"""Draws the Add Store Wizard's pictures as 24-bit BMP files: Wizard.bmp,
the 164 x 314 picture at the left of the welcome and finish pages, and
WizardHeader.bmp, the 49 x 49 picture in the interior pages' header. A
storefront with an awning above a ledger, joined by two arrows."""
import math
import struct
import sys
from pathlib import Path


def write_bmp(path, width, height, pixel):
    row = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        line = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        line += b"\0" * (row - width * 3)
        data += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    Path(path).write_bytes(header + info + data)


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


NAVY = (16, 48, 96)
TEAL = (24, 132, 150)
WHITE = (250, 250, 250)
RED = (214, 64, 56)
GOLD = (244, 186, 64)
PAPER = (236, 240, 232)
INK = (60, 80, 110)


def scene(x, y, w, h, background):
    """The picture in a box of w x h; coordinates scaled from a 100 x 100 design."""
    u = x * 100.0 / w
    v = y * 100.0 / h
    # Awning: red and white stripes.
    if 18 <= u <= 82 and 8 <= v <= 20:
        return RED if int((u - 18) / 8) % 2 == 0 else WHITE
    # Awning scallops.
    if 18 <= u <= 82 and 20 < v <= 24:
        cx = 18 + 4 + 8 * int((u - 18) / 8)
        if (u - cx) ** 2 + ((v - 20) * 2) ** 2 <= 16:
            return RED if int((u - 18) / 8) % 2 == 0 else WHITE
    # Shop front with window and door.
    if 22 <= u <= 78 and 24 < v <= 46:
        if 28 <= u <= 50 and 28 <= v <= 40:
            return mix(TEAL, WHITE, 0.55)
        if 58 <= u <= 70 and 30 <= v <= 46:
            return GOLD
        return WHITE
    # Ledger book.
    if 28 <= u <= 72 and 66 <= v <= 92:
        if u <= 31:
            return INK
        if 36 <= u <= 68 and 70 <= v <= 88 and int((v - 70) / 3) % 2 == 0 and v - 70 - 3 * int((v - 70) / 3) < 1.2:
            return INK
        return PAPER
    # Two arrows between them: down on the left, up on the right.
    for cx, down in ((38, True), (62, False)):
        if abs(u - cx) <= 2 and 51 <= v <= 61:
            return GOLD
        tip = 62 if down else 50
        dv = (v - tip) if down else (tip - v)
        if -6 <= dv <= 0 and abs(u - cx) <= -dv * 0.9:
            return GOLD
    return background


def main(out_dir):
    out = Path(out_dir)

    def watermark(x, y):
        background = mix(NAVY, TEAL, y / 313.0)
        # The picture sits in the upper part of the tall strip.
        top, size = 70, 164
        if top <= y < top + size:
            return scene(x, y - top, 164, size, background)
        return background

    def header(x, y):
        d = math.hypot(x - 24, y - 24)
        background = mix(TEAL, NAVY, d / 34.0)
        return scene(x, y, 49, 49, background)

    write_bmp(out / "Wizard.bmp", 164, 314, watermark)
    write_bmp(out / "WizardHeader.bmp", 49, 49, header)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent)
