#!/usr/bin/env python3
"""Draws the example's two GIF pictures (logo.gif and billboard.gif) from nothing but code,
so the repository keeps small pictures whose origin anyone can rebuild:

    python3 examples/hello/make_pictures.py examples/hello
"""
import struct
import sys

# A 5 x 7 pixel font, just the letters the pictures need.
FONT = {
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    ".": ["00000", "00000", "00000", "00000", "00000", "01100", "01100"],
    " ": ["00000"] * 7,
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
}


def lzw(pixels, min_size):
    """GIF's variable-width LZW, packed into 255-byte sub-blocks."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    out, acc, nbits = bytearray(), 0, 0
    width = min_size + 1

    def emit(code):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    table = {(i,): i for i in range(clear)}
    next_code = end + 1
    emit(clear)
    run = (pixels[0],)
    for p in pixels[1:]:
        longer = run + (p,)
        if longer in table:
            run = longer
            continue
        emit(table[run])
        if next_code < 4096:
            table[longer] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear)
            table = {(i,): i for i in range(clear)}
            next_code = end + 1
            width = min_size + 1
        run = (p,)
    emit(table[run])
    emit(end)
    if nbits:
        out.append(acc & 0xFF)
    blocks = bytearray()
    for i in range(0, len(out), 255):
        piece = out[i:i + 255]
        blocks += bytes([len(piece)]) + piece
    return bytes(blocks) + b"\0"


def gif(width, height, palette, pixels):
    assert len(palette) == 16 and len(pixels) == width * height
    head = b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF3, 0, 0)
    colours = b"".join(bytes(c) for c in palette)
    image = b"," + struct.pack("<HHHHB", 0, 0, width, height, 0) + bytes([4]) + lzw(pixels, 4)
    return head + colours + image + b";"


def text(canvas, width, x, y, s, scale, colour):
    assert x + len(s) * 6 * scale - scale <= width, "the text runs past the picture's right edge"
    for ch in s:
        for row, bits in enumerate(FONT[ch]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    for dy in range(scale):
                        for dx in range(scale):
                            canvas[(y + row * scale + dy) * width + x + col * scale + dx] = colour
        x += 6 * scale


def disc(canvas, width, cx, cy, r, colour):
    for y in range(cy - r, cy + r + 1):
        for x in range(cx - r, cx + r + 1):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                canvas[y * width + x] = colour


# Eight blues for gradients, then white, yellow, orange, dark grey and four spare greens.
PALETTE = [(0, 0, 64 + 24 * i) for i in range(8)] + [
    (255, 255, 255), (255, 221, 0), (255, 140, 0), (48, 48, 48),
    (0, 96, 0), (0, 128, 0), (0, 160, 0), (0, 192, 0)]
WHITE, YELLOW, ORANGE, GREY = 8, 9, 10, 11


def logo():
    w, h = 160, 48
    c = [min(7, x * 8 // w) for y in range(h) for x in range(w)]
    disc(c, w, 24, 24, 16, YELLOW)
    disc(c, w, 24, 24, 10, ORANGE)
    text(c, w, 50, 14, "HELLO", 3, WHITE)
    return gif(w, h, PALETTE, c)


def billboard():
    w, h = 320, 200
    c = [min(7, y * 8 // h) for y in range(h) for x in range(w)]
    for i, g in enumerate(range(12, 16)):
        for y in range(150 + i * 12, 162 + i * 12):
            for x in range(w):
                c[y * w + x] = g
    disc(c, w, 260, 60, 30, YELLOW)
    text(c, w, 20, 30, "HELLO 1.0", 3, WHITE)
    text(c, w, 20, 70, "INSTALLING", 2, YELLOW)
    text(c, w, 20, 95, "THANKS FOR", 2, WHITE)
    text(c, w, 20, 115, "WAITING.", 2, WHITE)
    return gif(w, h, PALETTE, c)


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    for name, data in (("logo.gif", logo()), ("billboard.gif", billboard())):
        with open(f"{folder}/{name}", "wb") as f:
            f.write(data)
