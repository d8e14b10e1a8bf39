#!/usr/bin/env python3
"""Writes the two images of the arrange inspector's width/height chain button into resources/:

- chain: two links of a chain hooked into each other (width and height change together);
- unchain: the same two links pulled apart (they change on their own).

Each link is a ring around a short vertical segment (a stadium outline), the whole of it a pixel or more
inside the image, so that no edge of the image cuts into it. 16 x 16 pixel 8-bit RGBA PNGs in dark grey,
and 32 x 32 "@2x" ones for screens of two or more device pixels to the pixel, drawn with 4 x 4 supersampling.
"""
import math
import os
import sys

from png_writer import RGBA, write_png

SIZE = 16
SUPERSAMPLE = 4
COLOUR = (70, 74, 80)
RADIUS, THICKNESS = 3.0, 1.5
# The links pulled apart are rounder and a little smaller, so that both fit with a gap between them.
APART_RADIUS, APART_THICKNESS = 2.5, 1.3


def link(cx, top, bottom, radius=RADIUS, thickness=THICKNESS):
    """The ring around the vertical segment from (cx, top) to (cx, bottom)."""
    outer = radius + thickness / 2
    assert top - outer >= 1 and bottom + outer <= SIZE - 1, "the link reaches the image's edge"

    def inside(x, y):
        ny = min(max(y, top), bottom)
        d = math.hypot(x - cx, y - ny)
        return radius - thickness / 2 <= d <= outer
    return inside


IMAGES = {
    # Hooked: each link reaches through the other's middle.
    "chain": [link(8, 4.75, 6.75), link(8, 9.25, 11.25)],
    "unchain": [link(8, 4.15, 4.15, APART_RADIUS, APART_THICKNESS), link(8, 11.85, 11.85, APART_RADIUS, APART_THICKNESS)],
}


def rows(shapes, scale=1):
    for py in range(SIZE * scale):
        row = bytearray()
        for px in range(SIZE * scale):
            hits = 0
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    x = (px + (sx + 0.5) / SUPERSAMPLE) / scale
                    y = (py + (sy + 0.5) / SUPERSAMPLE) / scale
                    if any(inside(x, y) for inside in shapes):
                        hits += 1
            row += bytes(COLOUR) + bytes([round(255 * hits / SUPERSAMPLE ** 2)])
        yield row


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources")
    for name, shapes in IMAGES.items():
        write_png(os.path.join(out_dir, name + ".png"), SIZE, SIZE, RGBA, rows(shapes))
        write_png(os.path.join(out_dir, name + "@2x.png"), 2 * SIZE, 2 * SIZE, RGBA, rows(shapes, 2))


if __name__ == "__main__":
    main()
