#!/usr/bin/env python3
"""Writes scene.png from the hand-drawn picture in scene.txt (one character per pixel: '.' black,
'g' gray 100, 'R' red, 'G' green, 'B' blue), so that the expected image of the window test is drawn
by hand and not taken from the code it checks. Python standard library only."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
COLORS = {".": (0, 0, 0), "g": (100, 100, 100), "R": (255, 0, 0), "G": (0, 255, 0), "B": (0, 0, 255)}


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def main():
    with open(os.path.join(HERE, "scene.txt")) as f:
        rows = [line.rstrip("\n") for line in f if line.strip()]
    width, height = len(rows[0]), len(rows)
    raw = b"".join(b"\0" + bytes(v for ch in row for v in COLORS[ch]) for row in rows)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(os.path.join(HERE, "scene.png"), "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
