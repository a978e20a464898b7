#!/usr/bin/env python3
"""Draws the finishing preview's and the mixed-size preview's pictures of
the sample model into this folder: the two sheets, the one-page pages in
both colour modes, the rotation and collation icons, the pattern under the
preview, and the mixed-size dialog's single-size and A3/A4 pictures.
Plain generated shapes; magenta is transparent.  Run it again after
changing it; the files are kept in the tree."""

from make_pictures import bmp16, canvas, frame, rect

PORTRAIT_SHEET = (70, 100)
LANDSCAPE_SHEET = (100, 70)


def sheet(size):
    width, height = size
    pixels = canvas(width, height, 1)
    frame(pixels, 0, 0, width, height, 3)
    return pixels


def pages(size, fill, turned):
    """The printed area of a page: a text block, upside down when turned."""
    width, height = size
    pixels = canvas(width, height, 2)
    for line in range(4, height - 4, 6):
        length = width - 8 if (line // 6) % 3 else width // 2
        x0 = width - 4 - length if turned else 4
        rect(pixels, x0, line, x0 + length, line + 3, fill)
    return pixels


def icon(kind, value):
    pixels = canvas(32, 32, 2)
    rect(pixels, 2, 2, 30, 30, 15)
    frame(pixels, 2, 2, 30, 30, 5)
    if kind == "rotation":
        landscape, rotation = divmod(value, 4)
        w, h = (18, 12) if landscape else (12, 18)
        x0, y0 = 16 - w // 2, 16 - h // 2
        rect(pixels, x0, y0, x0 + w, y0 + h, 1)
        frame(pixels, x0, y0, x0 + w, y0 + h, 3)
        if rotation:
            rect(pixels, x0 + 2, y0 + h - 4, x0 + w - 2, y0 + h - 2, 8)
    else:
        for i in range(3):
            x, y = 6 + i * 4, 6 + i * 4
            rect(pixels, x, y, x + 12, y + 14, 1)
            frame(pixels, x, y, x + 12, y + 14, 3)
            rect(pixels, x + 3, y + 3 + (i * 3 if value else 0), x + 9, y + 5 + (i * 3 if value else 0), 4)
    return pixels


def pattern():
    pixels = canvas(8, 8, 7)
    for i in range(8):
        pixels[i][i] = 15
    return pixels


def mixed(sizes):
    """A stack of the pair's sheets side by side (or one for a single size)."""
    pixels = canvas(154, 143, 2)
    x = 4
    for (w, h) in sizes:
        rect(pixels, x, 130 - h, x + w, 130, 1)
        frame(pixels, x, 130 - h, x + w, 130, 3)
        rect(pixels, x + 4, 134 - h, x + w - 4, 138 - h, 4)
        x += w + 4
    return pixels


def main():
    bmp16("finishing_23301.bmp", sheet(PORTRAIT_SHEET))
    bmp16("finishing_23302.bmp", sheet(LANDSCAPE_SHEET))
    # One page per sheet: O R; the colour pages over them.
    for k in range(4):
        landscape, turned = divmod(k, 2)
        size = (82, 52) if landscape else (52, 82)
        bmp16("finishing_%d.bmp" % (23303 + k), pages(size, 5, turned))
        bmp16("finishing_%d.bmp" % (23427 + k), pages(size, 4, turned))
    for k in range(8):
        bmp16("finishing_%d.bmp" % (24157 + k), icon("rotation", k))
    for k in range(2):
        bmp16("finishing_%d.bmp" % (24165 + k), icon("collate", k))
    bmp16("finishing_24257.bmp", pattern())
    bmp16("mixed_56568.bmp", mixed([(42, 60)]))
    bmp16("mixed_56569.bmp", mixed([(60, 42)]))
    # A4 with A3 (code 1024 and its landscape 1056), A3 with A4 (code 2048).
    bmp16("mixed_55800.bmp", mixed([(42, 60), (60, 84)]))
    bmp16("mixed_55804.bmp", mixed([(60, 42), (84, 60)]))
    bmp16("mixed_55864.bmp", mixed([(60, 84), (42, 60)]))


if __name__ == "__main__":
    main()
