#!/usr/bin/python3
# Draws the images the resource script names (bitmaps, cursors, the icon) and writes them as PNG
# files beside it. Run it from anywhere: python3 resources/make_images.py. Plain zlib, no imaging
# library; the pictures are simple shapes of our own.
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

CLEAR = (0, 0, 0, 0)
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
FACE = (192, 192, 192, 255)
SHADOW = (128, 128, 128, 255)
NAVY = (0, 0, 128, 255)
RED = (128, 0, 0, 255)


def canvas(width, height, colour):
    return [[colour] * width for _ in range(height)]


def fill(image, left, top, right, bottom, colour):
    for y in range(max(0, top), min(len(image), bottom)):
        for x in range(max(0, left), min(len(image[0]), right)):
            image[y][x] = colour


def write(name, image):
    height = len(image)
    width = len(image[0])
    raw = b"".join(b"\x00" + b"".join(bytes(pixel) for pixel in row) for row in image)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(png)


def button_cell(image, left, top, mark):
    """A 16 x 15 button face with a raised edge and a mark of its own (a number 0..15 as bars)."""
    fill(image, left, top, left + 16, top + 15, FACE)
    fill(image, left, top, left + 16, top + 1, WHITE)
    fill(image, left, top, left + 1, top + 15, WHITE)
    fill(image, left, top + 14, left + 16, top + 15, SHADOW)
    fill(image, left + 15, top, left + 16, top + 15, SHADOW)
    for bit in range(4):
        if mark & (1 << bit):
            fill(image, left + 3 + 3 * bit, top + 4, left + 5 + 3 * bit, top + 11, NAVY)
        else:
            fill(image, left + 3 + 3 * bit, top + 9, left + 5 + 3 * bit, top + 11, BLACK)


def strip(name, first):
    """Button images in 16 x 15 cells, eight to a row; the rows start at y 0, 15 and 31 (30 in the second strip)."""
    image = canvas(128, 46, FACE)
    for row, top in enumerate((0, 15, 31)):
        for column in range(8):
            button_cell(image, column * 16, top if top != 31 or first == 0 else 30, (first + row * 8 + column) % 16)
    write(name, image)


def arrow_button(name, pointing_up, pressed, disabled):
    image = canvas(17, 15, FACE)
    edge_light, edge_dark = (SHADOW, WHITE) if pressed else (WHITE, SHADOW)
    fill(image, 0, 0, 17, 1, edge_light)
    fill(image, 0, 0, 1, 15, edge_light)
    fill(image, 0, 14, 17, 15, edge_dark)
    fill(image, 16, 0, 17, 15, edge_dark)
    colour = SHADOW if disabled else BLACK
    for step in range(5):
        y = (4 + step) if pointing_up else (10 - step)
        fill(image, 8 - step, y, 9 + step, y + 1, colour)
    write(name, image)


def font_glyphs():
    """Three glyphs (columns) over image, mask and scratch rows, each cell 20 x 12."""
    image = canvas(60, 36, WHITE)
    for column, colour in enumerate((NAVY, RED, BLACK)):
        left = column * 20
        fill(image, left + 4, 2, left + 16, 4, colour)  # the bar of a T
        fill(image, left + 9, 2, left + 11, 11, colour)
        fill(image, left, 12, left + 20, 24, WHITE)
        fill(image, left + 4, 14, left + 16, 16, BLACK)  # the mask: black where the glyph is
        fill(image, left + 9, 14, left + 11, 23, BLACK)
    write("fontglyphs.png", image)


def cursor(name, draw):
    image = canvas(32, 32, CLEAR)
    draw(image)
    write(name, image)


def outlined(image, left, top, right, bottom):
    fill(image, left - 1, top - 1, right + 1, bottom + 1, BLACK)
    fill(image, left, top, right, bottom, WHITE)


def cell_cross(image):
    outlined(image, 13, 4, 18, 27)
    outlined(image, 4, 13, 27, 18)
    fill(image, 13, 13, 18, 18, WHITE)


def zoom(image):
    for y in range(32):
        for x in range(32):
            d = (x - 10) ** 2 + (y - 10) ** 2
            if 36 <= d <= 64:
                image[y][x] = BLACK
            elif d < 36:
                image[y][x] = WHITE
    for step in range(10):
        fill(image, 15 + step, 15 + step, 18 + step, 18 + step, BLACK)


def column_border(image):
    fill(image, 14, 6, 15, 26, BLACK)
    fill(image, 17, 6, 18, 26, BLACK)
    for step in range(4):
        fill(image, 6 + step, 15 - step, 7 + step, 17 + step, BLACK)
        fill(image, 25 - step, 15 - step, 26 - step, 17 + step, BLACK)
    fill(image, 6, 15, 14, 17, BLACK)
    fill(image, 18, 15, 26, 17, BLACK)


def row_border(image):
    flipped = canvas(32, 32, CLEAR)
    column_border(flipped)
    for y in range(32):
        for x in range(32):
            image[y][x] = flipped[x][y]


def table_icon():
    image = canvas(32, 32, CLEAR)
    fill(image, 2, 4, 30, 28, WHITE)
    fill(image, 2, 4, 30, 9, NAVY)
    for x in range(2, 31, 7):
        fill(image, x, 4, x + 1, 28, BLACK)
    for y in range(4, 29, 6):
        fill(image, 2, y, 30, y + 1, BLACK)
    write("table.png", image)


def tag_picture():
    image = canvas(16, 15, FACE)
    fill(image, 2, 3, 12, 12, WHITE)
    fill(image, 2, 3, 12, 4, BLACK)
    fill(image, 2, 11, 12, 12, BLACK)
    fill(image, 2, 3, 3, 12, BLACK)
    fill(image, 11, 3, 12, 12, BLACK)
    fill(image, 12, 6, 15, 9, RED)
    write("tagpicture.png", image)


def main():
    strip("strip7110.png", 0)
    strip("strip7111.png", 5)
    for prefix, up in (("pageprev", True), ("pagenext", False)):
        arrow_button(prefix + "_up.png", up, False, False)
        arrow_button(prefix + "_down.png", up, True, False)
        arrow_button(prefix + "_off.png", up, False, True)
    font_glyphs()
    tag_picture()
    table_icon()
    cursor("cellcross.png", cell_cross)
    cursor("zoom.png", zoom)
    cursor("columnborder.png", column_border)
    cursor("rowborder.png", row_border)


if __name__ == "__main__":
    main()
