#!/usr/bin/env python3
"""Writes the speed button's glyph (18x18, 24-bit BMP) and the application icon (32x32, 16 colours)."""
import struct, sys, os

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'src', 'program', 'resources')

MAGENTA = (255, 0, 255)
SHADES = {'D': (32, 32, 32), 'G': (64, 64, 64), 'M': (128, 128, 128), 'L': (192, 192, 192), '.': MAGENTA}
SIGN = ["M....M.M",
        "DGL..D.D",
        "DDDM.D.D",
        "DGL..D.D",
        "M....M.M"]

def glyph_pixels():
    px = [[MAGENTA] * 18 for _ in range(18)]
    for r, row in enumerate(SIGN):
        for c, ch in enumerate(row):
            px[6 + r][5 + c] = SHADES[ch]
    return px

def bmp24(px):
    h, w = len(px), len(px[0])
    stride = (w * 3 + 3) & ~3
    data = b''
    for row in reversed(px):  # bottom-up
        line = b''.join(struct.pack('BBB', b, g, r) for (r, g, b) in row)
        data += line + b'\0' * (stride - len(line))
    header = struct.pack('<2sIHHI', b'BM', 14 + 40 + len(data), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 3780, 3780, 0, 0)
    return header + info + data

# The icon: a film frame (dark) with a play triangle, on a key-colour screen.
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]

def icon_indices():
    idx = [[0] * 32 for _ in range(32)]
    for y in range(32):
        for x in range(32):
            if 2 <= y <= 29 and 1 <= x <= 30:
                idx[y][x] = 8 if (x in (2, 3, 28, 29) and y % 4 in (0, 1)) else 0
            if 6 <= y <= 25 and 5 <= x <= 26:
                idx[y][x] = 5  # the screen, purple like the key colour
            # play triangle
            if 9 <= y <= 22 and 11 <= x <= 22 and (x - 11) <= min(y - 9, 22 - y) * 11 // 6.5:
                idx[y][x] = 15
    return idx

def ico(idx):
    w = h = 32
    xor = b''
    for row in reversed(idx):
        xor += bytes((row[x] << 4) | row[x + 1] for x in range(0, w, 2))
    mask_stride = 4
    andmask = b''
    for row in reversed(idx):
        bits = 0
        for x in range(w):
            transparent = not (1 <= x <= 30) or False
            bits = (bits << 1) | (1 if transparent else 0)
        andmask += struct.pack('>I', bits)
    pal = b''.join(struct.pack('BBBB', b, g, r, 0) for (r, g, b) in PALETTE)
    info = struct.pack('<IiiHHIIiiII', 40, w, h * 2, 1, 4, 0, len(xor) + len(andmask), 0, 0, 16, 0)
    image = info + pal + xor + andmask
    header = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', w, h, 16, 0, 1, 4, len(image), 6 + 16)
    return header + entry + image

with open(os.path.join(out, 'PLAYPAUSE.bmp'), 'wb') as f:
    f.write(bmp24(glyph_pixels()))
with open(os.path.join(out, 'MAINICON.ico'), 'wb') as f:
    f.write(ico(icon_indices()))
