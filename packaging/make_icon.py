#!/usr/bin/env python3
"""Draws the program's icon: make_icon.py SIZE OUT.png, or make_icon.py ico OUT.ico for the
Windows icon file with every size that Windows shows.

A map tile cut in two along its diagonal, one half in each of two skins, on a rounded square:
the program swaps one look of the map for another. Drawn from shapes, so every size is sharp
and no picture needs to be kept in the repository.
"""
import math
import struct
import sys
import zlib


def rounded_square(x, y, inset, radius):
    """Whether (x, y) in [0,1]² lies in a square inset from the edges with rounded corners."""
    lo, hi = inset + radius, 1 - inset - radius
    dx = max(lo - x, 0, x - hi)
    dy = max(lo - y, 0, y - hi)
    return dx * dx + dy * dy <= radius * radius


def colour_at(x, y):
    """RGBA of the icon at (x, y) in [0,1]², y downwards; None outside it."""
    if not rounded_square(x, y, 0.03, 0.16):
        return None
    if not rounded_square(x, y, 0.16, 0.06):
        # The frame: a dark slate, lighter towards the top.
        shade = 1 - 0.35 * y
        return (int(38 * shade), int(50 * shade), int(72 * shade), 255)
    # Inside the tile: terrain bands (a river and fields) in one skin above the diagonal and in
    # the other below it.
    band = math.sin((x * 1.3 + y * 0.7) * 9.0) + 0.6 * math.sin((x - y) * 13.0)
    river = abs(y - 0.5 - 0.12 * math.sin(x * 7.0)) < 0.05
    first_skin = x + y < 1.0
    if river:
        return (70, 150, 230, 255) if first_skin else (150, 90, 220, 255)
    if first_skin:
        return (86, 160, 72, 255) if band > 0 else (120, 190, 90, 255)
    return (200, 140, 60, 255) if band > 0 else (230, 180, 90, 255)


def pixel(px, py, size, samples):
    """The pixel's colour averaged over samples² points, premultiplied for the edges."""
    total = [0.0, 0.0, 0.0, 0.0]
    for sy in range(samples):
        for sx in range(samples):
            x = (px + (sx + 0.5) / samples) / size
            y = (py + (sy + 0.5) / samples) / size
            colour = colour_at(x, y)
            # The cut between the two skins, drawn as a light line.
            if colour and colour[3] and rounded_square(x, y, 0.16, 0.06) and abs(x + y - 1.0) < 0.02:
                colour = (245, 245, 240, 255)
            if colour:
                alpha = colour[3] / 255
                for i in range(3):
                    total[i] += colour[i] * alpha
                total[3] += alpha
    n = samples * samples
    alpha = total[3] / n
    if alpha == 0:
        return (0, 0, 0, 0)
    return tuple(int(round(total[i] / total[3])) for i in range(3)) + (int(round(alpha * 255)),)


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(value for p in row for value in p) for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def drawn(size):
    samples = 2 if size > 128 else 4
    return [[pixel(px, py, size, samples) for px in range(size)] for py in range(size)]


def dib(size, rows):
    """An icon image as Windows stores it: a 32-bit bitmap, bottom-up, in BGRA, followed by the
    1-bit mask that old readers use (all zero: the alpha channel says everything)."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    return header + pixels + bytes(mask_row * size)


def ico(sizes):
    """The icon file: small sizes as bitmaps, which every reader takes; 256 as PNG, as Windows
    itself stores its large icons."""
    images = [png(size, drawn(size)) if size >= 256 else dib(size, drawn(size)) for size in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        side = size % 256  # 0 stands for 256
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


def main():
    kind, out = sys.argv[1], sys.argv[2]
    data = ico([16, 24, 32, 48, 64, 256]) if kind == "ico" else png(int(kind), drawn(int(kind)))
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
