#!/usr/bin/env python3
"""Draws the home-screen icons web/site/icon-192.png and icon-512.png: a dune of
sand under falling grains on the game's purple. Standard library only; run it
again after changing the drawing."""
import math
import os
import random
import struct
import zlib

TOP, BOTTOM = (0x7F, 0x6C, 0xF2), (0xC0, 0xB5, 0xFF)
SAND, SAND_DARK = (0xFF, 0xC9, 0x33), (0xE8, 0xA3, 0x3D)


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def draw(n):
    rng = random.Random(7)
    grains = [(rng.uniform(0.3, 0.7), rng.uniform(0.12, 0.5), rng.choice([SAND, SAND_DARK])) for _ in range(26)]
    rows = []
    for y in range(n):
        v = y / (n - 1)
        row = bytearray([0])
        for x in range(n):
            u = x / (n - 1)
            c = mix(TOP, BOTTOM, v)
            # The dune: a smooth heap whose top sits under the falling stream.
            h = 0.72 - 0.30 * math.exp(-((u - 0.5) / 0.22) ** 2)
            if v > h:
                c = mix(SAND, SAND_DARK, min(1.0, (v - h) * 3))
            for gx, gy, gc in grains:
                if (u - gx) ** 2 + (v - gy) ** 2 < (0.018) ** 2:
                    c = gc
            row += bytes(c)
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


here = os.path.dirname(os.path.abspath(__file__))
for size in (192, 512):
    with open(os.path.join(here, "site", f"icon-{size}.png"), "wb") as f:
        f.write(draw(size))
