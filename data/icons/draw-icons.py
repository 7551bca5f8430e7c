#!/usr/bin/env python3
"""Draws the program's icon, a glider and a block in white cells on black, from the cells in
platform/icon_cells.h.

Run here with no arguments after changing the cells: it rewrites the scalable SVG and the
64 x 64 PNG for the hicolor theme. With --ico FILE it draws the Windows icon: the sizes
Windows shows, 16, 32, 48 and 256 pixels, each a PNG, as Windows reads them since Vista.
With --png SIZE FILE it draws one PNG of SIZE pixels a side."""
import os
import re
import struct
import sys
import zlib

# The cells are the program's own, which draws the window's icon from them.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "icon_cells.h")) as f:
    cells = re.findall(r'"([.#]+)"', f.read())

def svg():
    squares = "".join(
        f'  <rect x="{x * 6 + 0.5}" y="{y * 6 + 0.5}" width="5" height="5" fill="#fff"/>\n'
        for y, row in enumerate(cells) for x, cell in enumerate(row) if cell == "#")
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">\n'
            '  <rect width="48" height="48" rx="4" fill="#000"/>\n' + squares + '</svg>\n')

def png(size):
    side = size // len(cells)  # pixels per cell
    # Each cell leaves a black seam, an eighth of its side; the smallest sizes have no room.
    seam = side // 8 if side >= 8 else 1 if side >= 4 else 0
    rows = b""
    for py in range(size):
        row = bytearray([0])  # filter type: none
        for px in range(size):
            y, x = py // side, px // side
            lit = cells[y][x] == "#" and py % side < side - seam and px % side < side - seam
            row += bytes([255, 255, 255] if lit else [0, 0, 0])
        rows += row

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)  # 8-bit RGB
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")

def ico(sizes):
    pictures = [png(size) for size in sizes]
    header = struct.pack("<HHH", 0, 1, len(sizes))  # reserved, type 1 (icon), count
    offset = len(header) + 16 * len(sizes)
    entries = b""
    for size, picture in zip(sizes, pictures):
        # Width and height 0 stand for 256; no palette; one plane of 24 bits per pixel.
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 24, len(picture), offset)
        offset += len(picture)
    return header + entries + b"".join(pictures)

if sys.argv[1:2] == ["--ico"]:
    with open(sys.argv[2], "wb") as f:
        f.write(ico([16, 32, 48, 256]))
elif sys.argv[1:2] == ["--png"]:  # --png SIZE FILE: the page's icons for a home screen
    with open(sys.argv[3], "wb") as f:
        f.write(png(int(sys.argv[2])))
else:
    with open("noiselife.svg", "w") as f:
        f.write(svg())
    with open("noiselife-64.png", "wb") as f:
        f.write(png(64))
