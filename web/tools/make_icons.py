#!/usr/bin/env python3
"""Draws the page's app icons (a delta wing firing its laser on the game's night blue) as PNG
files: icon-192.png and icon-512.png with rounded corners, icon-maskable-512.png full bleed for
launchers that cut their own shape. Standard library only.

usage: make_icons.py OUTPUT_DIR
"""
import math
import os
import struct
import sys
import zlib

NIGHT = (11, 19, 32)
GLOW = (26, 44, 74)
WING = (79, 216, 240)
WING_DARK = (40, 140, 170)
BEAM = (255, 138, 36)

# The wing, in unit coordinates (y down), inside the central safe circle of a maskable icon.
WING_SHAPE = [(0.5, 0.30), (0.80, 0.76), (0.5, 0.64), (0.20, 0.76)]
WING_SPINE = [(0.5, 0.30), (0.5, 0.64), (0.20, 0.76)]  # the shaded half


def inside(poly, x, y):
    hit = False
    j = len(poly) - 1
    for i in range(len(poly)):
        xi, yi = poly[i]
        xj, yj = poly[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def segment_distance(x, y, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - ax - t * dx, y - ay - t * dy)


def mix(c0, c1, t):
    return tuple(c0[k] + (c1[k] - c0[k]) * t for k in range(3))


def colour_at(x, y, rounded):
    """RGBA (floats 0..255) of the icon at unit point (x, y)."""
    if rounded:
        r = 0.2
        cx = min(max(x, r), 1 - r)
        cy = min(max(y, r), 1 - r)
        if math.hypot(x - cx, y - cy) > r:
            return (0.0, 0.0, 0.0, 0.0)
    glow = max(0.0, 1.0 - math.hypot(x - 0.5, y - 0.55) / 0.6)
    c = mix(NIGHT, GLOW, glow * glow)
    beam = segment_distance(x, y, (0.5, 0.30), (0.5, 0.06))
    if beam < 0.09:
        c = mix(c, BEAM, 0.35 * (1 - beam / 0.09) ** 2)
    if beam < 0.025:
        c = BEAM
    if inside(WING_SHAPE, x, y):
        c = WING_DARK if inside(WING_SPINE, x, y) else WING
    return (c[0], c[1], c[2], 255.0)


def render(size, rounded, samples):
    rows = []
    for py in range(size):
        row = bytearray([0])  # PNG filter: none
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size, rounded)
                    for k in range(3):
                        acc[k] += c[k] * c[3]
                    acc[3] += c[3]
            n = samples * samples
            a = acc[3] / n
            if a > 0:
                row += bytes(int(round(acc[k] / acc[3])) for k in range(3)) + bytes([int(round(a))])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, pixels):
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b"")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, size, rounded in (("icon-192.png", 192, True), ("icon-512.png", 512, True),
                                ("icon-maskable-512.png", 512, False)):
        with open(os.path.join(out, name), "wb") as f:
            f.write(png(size, render(size, rounded, samples=2)))


if __name__ == "__main__":
    main()
