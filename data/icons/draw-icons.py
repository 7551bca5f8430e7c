#!/usr/bin/env python3
"""Draws the program's icon, a glider and a block in white cells on black, as the scalable
SVG and a 64 x 64 PNG for the hicolor theme. Run it here after changing the cells."""
import struct
import zlib

cells = [
    "........",
    "..#.....",
    "...#....",
    ".###....",
    "........",
    ".....##.",
    ".....##.",
    "........",
]
side = 8  # pixels per cell in the PNG; each cell leaves a one-pixel black seam

def svg():
    squares = "".join(
        f'  <rect x="{x * 6 + 0.5}" y="{y * 6 + 0.5}" width="5" height="5" fill="#fff"/>\n'
        for y, row in enumerate(cells) for x, cell in enumerate(row) if cell == "#")
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">\n'
            '  <rect width="48" height="48" rx="4" fill="#000"/>\n' + squares + '</svg>\n')

def png():
    size = len(cells) * side
    rows = b""
    for py in range(size):
        row = bytearray([0])  # filter type: none
        for px in range(size):
            y, x = py // side, px // side
            lit = cells[y][x] == "#" and py % side < side - 1 and px % side < side - 1
            row += bytes([255, 255, 255] if lit else [0, 0, 0])
        rows += row

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)  # 8-bit RGB
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")

with open("noiselife.svg", "w") as f:
    f.write(svg())
with open("noiselife-64.png", "wb") as f:
    f.write(png())
