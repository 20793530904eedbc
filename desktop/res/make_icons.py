#!/usr/bin/env python3
"""Draws Tandrel's icons (the program icon and the four tray animation
frames) as 32-bit .ico files with the standard library only. The .ico files
are kept in the repository; run this again after changing the drawing."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

BLUE = (0x1F, 0x5F, 0xB4)
DARK = (0x12, 0x3C, 0x78)
WHITE = (0xFF, 0xFF, 0xFF)
ORANGE = (0xF2, 0x9A, 0x1D)


def blend(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def draw(size, dot_angle=None):
    """A blue disc with a white arc of two arrows; with dot_angle an orange
    dot circles the rim (the tray animation)."""
    pixels = []
    c = (size - 1) / 2.0
    r = size / 2.0 - 0.5
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = x - c, y - c
            d = math.hypot(dx, dy)
            if d > r + 0.5:
                row.append((0, 0, 0, 0))
                continue
            alpha = 255 if d <= r - 0.5 else int(255 * (r + 0.5 - d))
            colour = blend(BLUE, DARK, min(1.0, max(0.0, (dy / size) + 0.5)) * 0.6)
            # The ring of the synchronization arrows.
            ring = r * 0.58
            width = max(1.0, size / 11.0)
            angle = math.degrees(math.atan2(dy, dx)) % 360
            on_arc = (20 < angle < 160) or (200 < angle < 340)
            if abs(d - ring) <= width and on_arc:
                colour = WHITE
            # Arrow heads at the end of each arc.
            for head in (160, 340):
                hx = c + ring * math.cos(math.radians(head))
                hy = c + ring * math.sin(math.radians(head))
                if math.hypot(x - hx, y - hy) <= width * 1.9:
                    colour = WHITE
            if dot_angle is not None:
                px = c + (r - size / 7.0) * math.cos(math.radians(dot_angle))
                py = c + (r - size / 7.0) * math.sin(math.radians(dot_angle))
                if math.hypot(x - px, y - py) <= size / 7.0:
                    colour = ORANGE
            row.append(colour + (alpha,))
        pixels.append(row)
    return pixels


def icon_image(pixels):
    size = len(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = b"".join(
        bytes((b, g, r, a)) for row in reversed(pixels) for (r, g, b, a) in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + xor + bytes(mask)


def write_icon(name, images):
    data = [icon_image(p) for p in images]
    out = struct.pack("<HHH", 0, 1, len(data))
    offset = 6 + 16 * len(data)
    for pixels, blob in zip(images, data):
        size = len(pixels)
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    out += b"".join(data)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(out)


write_icon("Tandrel.ico", [draw(16), draw(32), draw(48)])
for frame, angle in enumerate((270, 0, 90, 180), start=1):
    write_icon("Tray%d.ico" % frame, [draw(16, angle)])
