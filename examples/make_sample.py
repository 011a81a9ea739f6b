#!/usr/bin/env python3
"""Writes examples/cadre.bmp: a small landscape, 150 x 100, 24 bits, rows padded."""
import math
import struct
from pathlib import Path

W, H = 150, 100
stride = (3 * W + 3) // 4 * 4
rows = []
for y in range(H):  # bottom row first, as BMP stores it
    up = y / (H - 1)
    row = bytearray()
    for x in range(W):
        hill = 30 + 12 * math.sin(x / 17.0) + 6 * math.sin(x / 5.0 + 1)
        sun = math.hypot(x - 110, y - 72) < 13
        if y < hill:
            b, g, r = 40, int(120 + 60 * y / hill), 50
        elif sun:
            b, g, r = 60, 210, 255
        else:
            b, g, r = 255, int(150 + 80 * up), int(90 + 60 * up)
        row += bytes((b, g, r))
    rows.append(bytes(row) + bytes(stride - 3 * W))
pixels = b"".join(rows)
header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
Path(__file__).with_name("cadre.bmp").write_bytes(header + info + pixels)
