#!/usr/bin/env python3
"""Draws the program's icon: a page of text with an eraser wiping it.

Writes the Windows icon (16x16 and 32x32 in 16 colours and 48x48 in 256
colours first, for the oldest displays; then 16x16, 32x32 and 48x48 in
32-bit colour with alpha, and 256x256 as a PNG for large icon views and
high-DPI screens) and, on request, PNGs of the same picture in the sizes
desktop menus use. Standard library only, so the picture can be changed and
rebuilt anywhere:

    resources/make_icon.py --ico resources/quellmark.ico
    resources/make_icon.py --png-dir DIR   # DIR/16x16/apps/quellmark.png ...
"""
import argparse
import os
import struct
import zlib

PNG_SIZES = (16, 32, 48, 64, 128, 256)

# The 16 colours every Windows display shows.
VGA = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]

PAPER = (255, 255, 255)
FOLD = (192, 192, 192)
INK = (0, 0, 128)
OUTLINE = (0, 0, 0)
RUBBER = (255, 0, 0)
SLEEVE = (0, 0, 255)

# The picture in a unit square, y downwards.
PAGE = [(0.12, 0.04), (0.58, 0.04), (0.78, 0.24), (0.78, 0.96), (0.12, 0.96)]
DOG_EAR = [(0.58, 0.04), (0.78, 0.24), (0.58, 0.24)]
LINES = [(0.24, 0.22, 0.50), (0.24, 0.38, 0.66), (0.24, 0.54, 0.40)]  # x0, y, x1
LINE_HEIGHT = 0.09


def MakeEraser():
    """A block lying across the lower right corner, rubber end down-left."""
    cx, cy, half_length, half_width = 0.64, 0.63, 0.31, 0.14
    ux, uy = 0.7071, -0.7071  # along the block, towards its upper right end
    vx, vy = 0.7071, 0.7071

    def Corner(a, b):
        return (cx + ux * a + vx * b, cy + uy * a + vy * b)

    rubber = [Corner(-half_length, -half_width), Corner(-0.05, -half_width),
              Corner(-0.05, half_width), Corner(-half_length, half_width)]
    sleeve = [Corner(-0.05, -half_width), Corner(half_length, -half_width),
              Corner(half_length, half_width), Corner(-0.05, half_width)]
    return rubber, sleeve


ERASER = MakeEraser()


def Inside(polygon, x, y):
    inside = False
    for (x0, y0), (x1, y1) in zip(polygon, polygon[1:] + polygon[:1]):
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            inside = not inside
    return inside


def EdgeDistance(polygon, x, y):
    best = 2.0
    for (x0, y0), (x1, y1) in zip(polygon, polygon[1:] + polygon[:1]):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        px, py = x0 + t * dx - x, y0 + t * dy - y
        best = min(best, (px * px + py * py) ** 0.5)
    return best


def Filled(polygon, x, y, stroke, colour):
    """The polygon's colour, its outline, or None outside it."""
    if EdgeDistance(polygon, x, y) < stroke / 2:
        return OUTLINE
    return colour if Inside(polygon, x, y) else None


def ColourAt(x, y, stroke):
    colour = None
    page = Filled(PAGE, x, y, stroke, PAPER)
    if page is not None:
        colour = page
        if page == PAPER:
            for x0, line_y, x1 in LINES:
                if x0 <= x <= x1 and abs(y - line_y) < LINE_HEIGHT / 2:
                    colour = INK
        fold = Filled(DOG_EAR, x, y, stroke, FOLD)
        if fold is not None:
            colour = fold
    rubber, sleeve = ERASER
    for part, fill in ((rubber, RUBBER), (sleeve, SLEEVE)):
        painted = Filled(part, x, y, stroke, fill)
        if painted is not None:
            colour = painted
    return colour


def Render(size):
    """Rows of (r, g, b, a) pixels, each the average of a grid of points
    (finer for small sizes, whose edges decide legibility)."""
    samples = max(2, 96 // size)
    stroke = max(1.0, size / 24.0) / size
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = ColourAt((px + (sx + 0.5) / samples) / size,
                                 (py + (sy + 0.5) / samples) / size, stroke)
                    if c is not None:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            if a == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((r // a, g // a, b // a, a * 255 // (samples * samples)))
        rows.append(row)
    return rows


def Palette256():
    """The 16 display colours, a 6x6x6 cube and 24 greys."""
    levels = (0, 51, 102, 153, 204, 255)
    cube = [(r, g, b) for r in levels for g in levels for b in levels]
    greys = [(8 + 10 * i,) * 3 for i in range(24)]
    return VGA + cube + greys


def Nearest(palette, colour):
    return min(range(len(palette)), key=lambda i: sum(
        (p - c) ** 2 for p, c in zip(palette[i], colour)))


def Indexed(rows, palette):
    """Palette indexes, and a mask of the pixels that stay transparent."""
    cache = {}
    indexes, mask = [], []
    for row in rows:
        indexes.append([])
        mask.append([])
        for r, g, b, a in row:
            clear = a < 128
            if not clear and (r, g, b) not in cache:
                cache[(r, g, b)] = Nearest(palette, (r, g, b))
            indexes[-1].append(0 if clear else cache[(r, g, b)])
            mask[-1].append(clear)
    return indexes, mask


def PackRows(rows, bits):
    """Bottom-up rows of bits-per-pixel values, each padded to 4 bytes."""
    packed = bytearray()
    for row in reversed(rows):
        line = bytearray()
        per_byte = 8 // bits
        for i in range(0, len(row), per_byte):
            byte = 0
            for j, value in enumerate(row[i:i + per_byte]):
                byte |= int(value) << (8 - bits * (j + 1))
            line.append(byte)
        line += bytes(-len(line) % 4)
        packed += line
    return bytes(packed)


# (size, bits per pixel) in the icon's order; 256x256 is stored as a PNG.
ICON_IMAGES = [(16, 4), (32, 4), (48, 8), (16, 32), (32, 32), (48, 32), (256, 32)]
PNG_IMAGE_SIZE = 256


def PalettedImage(size, bits):
    palette = VGA if bits == 4 else Palette256()
    indexes, mask = Indexed(Render(size), palette)
    pixels = PackRows(indexes, bits)
    masks = PackRows(mask, 1)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bits, 0,
                         len(pixels) + len(masks), 0, 0, len(palette), 0)
    colours = b''.join(struct.pack('BBBB', b, g, r, 0) for r, g, b in palette)
    return header + colours + pixels + masks


def TrueColourImage(size):
    """Blue, green, red and alpha per pixel, bottom-up, then the mask that
    displays without alpha use."""
    rows = Render(size)
    pixels = b''.join(bytes(v for r, g, b, a in row for v in (b, g, r, a))
                      for row in reversed(rows))
    masks = PackRows([[a == 0 for _, _, _, a in row] for row in rows], 1)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0,
                         len(pixels) + len(masks), 0, 0, 0, 0)
    return header + pixels + masks


def IconImage(size, bits):
    if size == PNG_IMAGE_SIZE:
        return PngBytes(Render(size))
    if bits == 32:
        return TrueColourImage(size)
    return PalettedImage(size, bits)


def WriteIco(path):
    images = ICON_IMAGES
    data = [IconImage(size, bits) for size, bits in images]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (size, bits), image in zip(images, data):
        # 0 stands for 256 in a width or height, and for "more than 256"
        # in the colour count.
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 16 if bits == 4 else 0, 0, 1,
                           bits, len(image), offset)
        offset += len(image)
    with open(path, 'wb') as f:
        f.write(out + b''.join(data))


def PngBytes(rows):
    def Chunk(kind, body):
        return (struct.pack('>I', len(body)) + kind + body +
                struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff))

    raw = b''.join(b'\0' + bytes(v for pixel in row for v in pixel) for row in rows)
    size = len(rows)
    return (b'\x89PNG\r\n\x1a\n' +
            Chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
            Chunk(b'IDAT', zlib.compress(raw, 9)) + Chunk(b'IEND', b''))


def WritePng(path, rows):
    with open(path, 'wb') as f:
        f.write(PngBytes(rows))


def WritePngs(folder):
    for size in PNG_SIZES:
        apps = os.path.join(folder, '%dx%d' % (size, size), 'apps')
        os.makedirs(apps, exist_ok=True)
        WritePng(os.path.join(apps, 'quellmark.png'), Render(size))


def Main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--ico', help='write the Windows icon to this file')
    parser.add_argument('--png-dir', help='write PNGs below this folder')
    args = parser.parse_args()
    if not args.ico and not args.png_dir:
        parser.error('give --ico, --png-dir or both')
    if args.ico:
        WriteIco(args.ico)
    if args.png_dir:
        WritePngs(args.png_dir)


if __name__ == '__main__':
    Main()
