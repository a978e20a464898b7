#!/usr/bin/env python3
"""Draws the sample model's small pictures (bitmaps and icons) into this
folder.  They are plain generated shapes: a page with its N-up cells, the
page-layout choices, the image-settings preview and its bars, and the
backgrounds of a picture button.  Magenta (255, 0, 255) is transparent.
Run it again after changing it; the files are kept in the tree."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

MAGENTA = (255, 0, 255)
PALETTE16 = [(0, 0, 0), (255, 255, 255), MAGENTA, (64, 64, 64), (40, 80, 200), (128, 128, 128),
             (150, 180, 240), (200, 200, 200), (220, 60, 40), (60, 160, 60), (250, 200, 40),
             (0, 0, 128), (96, 96, 96), (30, 30, 30), (180, 0, 0), (245, 245, 245)]


def rows_4bit(pixels, width):
    stride = ((width * 4 + 31) // 32) * 4
    out = b""
    for row in reversed(pixels):  # bottom-up
        line = bytearray(stride)
        for x, index in enumerate(row):
            if x % 2 == 0:
                line[x // 2] |= index << 4
            else:
                line[x // 2] |= index
        out += bytes(line)
    return out


def info_header(width, height, bits, colours, image_size):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, image_size, 2835, 2835,
                       colours, 0)


def table(palette):
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)


def write_bmp(name, width, height, bits, palette, body):
    header = info_header(width, height, bits, len(palette), len(body)) + table(palette)
    offset = 14 + len(header)
    data = struct.pack("<2sIHHI", b"BM", offset + len(body), 0, 0, offset) + header + body
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def bmp16(name, pixels):
    height, width = len(pixels), len(pixels[0])
    write_bmp(name, width, height, 4, PALETTE16, rows_4bit(pixels, width))


def canvas(width, height, index):
    return [[index] * width for _ in range(height)]


def rect(pixels, x0, y0, x1, y1, index):
    for y in range(y0, y1):
        for x in range(x0, x1):
            pixels[y][x] = index


def frame(pixels, x0, y0, x1, y1, index):
    for x in range(x0, x1):
        pixels[y0][x] = pixels[y1 - 1][x] = index
    for y in range(y0, y1):
        pixels[y][x0] = pixels[y][x1 - 1] = index


# ---- N-up pages ---------------------------------------------------------------
# Keys as the preview composes them: colour, cells, orientation, order,
# outline, rotation; numbered from 40300 in the preview's order.
def nup_numbers():
    numbers = {}
    n = 40300
    for colour in "CM":
        for cells in "12468 9AC".replace(" ", ""):
            for orient in "PL":
                if cells == "1":
                    orders = [""]
                elif cells == "2":
                    orders = ["N", "R"]
                else:
                    orders = ["N", "C", "R", "Q"]
                for order in orders:
                    outlines = [""] if cells == "1" else ["N", "B"]
                    for outline in outlines:
                        for rot in "NR":
                            key = colour + cells + orient + (
                                "NN" if cells == "1" else order + outline) + rot
                            numbers[key] = n
                            n += 1
    return numbers


GRIDS = {"1": (1, 1), "2": (1, 2), "4": (2, 2), "8": (2, 4), "9": (3, 3), "A": (4, 4)}


def nup_page(colour, cells, orient):
    width, height = (40, 52) if orient == "P" else (52, 40)
    pixels = canvas(width, height, 2)
    rect(pixels, 2, 2, width - 2, height - 2, 1)
    frame(pixels, 2, 2, width - 2, height - 2, 3)
    cols, rows = GRIDS[cells]
    if orient == "L" and cols != rows:
        cols, rows = rows, cols
    inner_w, inner_h = width - 8, height - 8
    fill = 4 if colour == "C" else 5
    for r in range(rows):
        for c in range(cols):
            x0 = 4 + c * inner_w // cols
            y0 = 4 + r * inner_h // rows
            x1 = 4 + (c + 1) * inner_w // cols - 1
            y1 = 4 + (r + 1) * inner_h // rows - 1
            rect(pixels, x0, y0, x1, y1, fill)
    return pixels


# ---- Icons ----------------------------------------------------------------------
def write_ico(name, pixels):
    size = len(pixels)
    xor = rows_4bit(pixels, size)
    mask_stride = ((size + 31) // 32) * 4
    mask = b""
    for row in reversed(pixels):
        line = bytearray(mask_stride)
        for x, index in enumerate(row):
            if index == 2:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(line)
    image = info_header(size, size * 2, 4, 16, len(xor) + len(mask)) + table(PALETTE16) + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4,
                                                            len(image), 22)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(directory + image)


def button_background(index):
    pixels = canvas(32, 32, index)
    frame(pixels, 0, 0, 32, 32, 3)
    return pixels


def layout_icon(kind):
    pixels = canvas(32, 32, 2)
    if kind == "None":
        rect(pixels, 9, 5, 23, 27, 1)
        frame(pixels, 9, 5, 23, 27, 3)
    elif kind == "Booklet":
        rect(pixels, 4, 8, 16, 26, 1)
        rect(pixels, 16, 8, 28, 26, 7)
        frame(pixels, 4, 8, 28, 26, 3)
    else:
        for (x, y) in ((4, 4), (17, 4), (4, 17), (17, 17)):
            rect(pixels, x, y, x + 11, y + 11, 6)
            frame(pixels, x, y, x + 11, y + 11, 3)
    return pixels


# ---- Image settings ---------------------------------------------------------------
def image_settings_preview():
    palette = [(0, 0, 0), (255, 255, 255)]
    for i in range(96):  # images: a sky to earth ramp
        t = i / 95
        palette.append((int(60 + 150 * t), int(120 + 80 * (1 - t)), int(220 * (1 - t) + 30)))
    for i in range(16):  # text: dark colours
        palette.append((20 + i * 4, 20 + i * 2, 40 + i * 6))
    for i in range(14):  # graphics: bright colours
        palette.append(((i * 53) % 256, (100 + i * 37) % 256, (200 + i * 23) % 256))
    for i in range(128):
        palette.append((i * 2, i * 2, i * 2))
    width, height = 48, 36
    pixels = canvas(width, height, 1)
    for y in range(4, 32):
        for x in range(4, 26):
            pixels[y][x] = 2 + (y - 4) * 95 // 27
    for y in range(6, 16, 3):
        for x in range(29, 45):
            pixels[y][x] = 98 + (x - 29)
    for y in range(20, 32):
        for x in range(29, 45):
            pixels[y][x] = 114 + ((x - 29) // 2 + (y - 20) // 3) % 14
    stride = ((width * 8 + 31) // 32) * 4
    body = b"".join(bytes(row) + bytes(stride - width) for row in reversed(pixels))
    write_bmp("imgset_28400.bmp", width, height, 8, palette, body)


def bar():
    pixels = canvas(64, 8, 0)
    ramp = [0, 13, 3, 12, 5, 7, 15, 1]
    for x in range(64):
        for y in range(8):
            pixels[y][x] = ramp[x * 8 // 64]
    return pixels


# ---- Finisher summary -----------------------------------------------------------
def sheet():
    pixels = canvas(24, 32, 2)
    rect(pixels, 2, 2, 22, 30, 1)
    frame(pixels, 2, 2, 22, 30, 3)
    return pixels


def staples(marks):
    pixels = sheet()
    for (x, y, w, h) in marks:
        rect(pixels, x, y, x + w, y + h, 13)
    return pixels


def collated(on):
    pixels = canvas(24, 32, 2)
    for i in range(3):
        x, y = 2 + i * 3, 2 + i * 3
        rect(pixels, x, y, x + 14, y + 20, 1)
        frame(pixels, x, y, x + 14, y + 20, 3)
        if on:
            rect(pixels, x + 3, y + 3 + i * 4, x + 11, y + 6 + i * 4, 4)
        else:
            rect(pixels, x + 3, y + 3, x + 11, y + 6, 4)
    return pixels


def folded():
    pixels = sheet()
    for y in range(2, 30):
        pixels[y][12] = 12
    return pixels


FINISHER = {
    10022: collated(True), 10023: collated(False),
    58014: staples([(4, 4, 4, 2)]), 55122: staples([(16, 4, 4, 2)]),
    55120: staples([(4, 26, 4, 2)]), 55123: staples([(16, 26, 4, 2)]),
    55151: staples([(4, 8, 2, 4), (4, 20, 2, 4)]), 55152: staples([(6, 4, 4, 2), (14, 4, 4, 2)]),
    55153: staples([(6, 26, 4, 2), (14, 26, 4, 2)]), 55678: folded(),
}


def main():
    numbers = nup_numbers()
    for colour in "CM":
        for cells in "12489A":
            for orient in "PL":
                key = colour + cells + orient + "NNN"
                bmp16("nup_%d.bmp" % numbers[key], nup_page(colour, cells, orient))
    write_ico("button_28300.ico", button_background(7))
    write_ico("button_28301.ico", button_background(5))
    write_ico("button_28302.ico", button_background(15))
    for number, kind in ((28310, "None"), (28311, "Booklet"), (28312, "Poster")):
        write_ico("layout_%d.ico" % number, layout_icon(kind))
        bmp16("layout_%d.bmp" % (number + 10), [row[:24] for row in layout_icon(kind)[4:28]])
    image_settings_preview()
    bmp16("bar_28410.bmp", bar())
    for number, pixels in FINISHER.items():
        bmp16("finish_%d.bmp" % number, pixels)


if __name__ == "__main__":
    main()
