#!/usr/bin/env python3
"""Draws the icon fixtures of the window-icon tests into the given folder.

pattern.ico     32-bit images of 16, 32 and 48 pixels. The 32-pixel image:
                top-left quarter opaque red, top-right quarter fully
                transparent, bottom half blue at alpha 128. The 16-pixel image
                is opaque green, the 48-pixel image opaque yellow.
no_alpha.ico    one 24-bit 32-pixel image, all red, whose mask makes the top
                eight rows transparent.
monochrome.ico  one 1-bit 32-pixel image.
"""
import struct
import sys
from pathlib import Path


def mask_rows(size, transparent):
    """The AND mask, bottom row first; `transparent(x, y)` with y from the top."""
    stride = ((size + 31) // 32) * 4
    out = bytearray()
    for y in reversed(range(size)):
        row = bytearray(stride)
        for x in range(size):
            if transparent(x, y):
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return bytes(out)


def dib(size, bpp, pixels, mask, palette=b""):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bpp, 0, 0, 0, 0, len(palette) // 4, 0)
    return header + palette + pixels + mask


def image_32(size, colour):
    """`colour(x, y)` gives (r, g, b, a) with y from the top."""
    pixels = bytearray()
    for y in reversed(range(size)):
        for x in range(size):
            r, g, b, a = colour(x, y)
            pixels += bytes((b, g, r, a))
    return dib(size, 32, bytes(pixels), mask_rows(size, lambda x, y: colour(x, y)[3] == 0))


def image_24(size, colour, transparent):
    stride = ((size * 3 + 3) // 4) * 4
    pixels = bytearray()
    for y in reversed(range(size)):
        row = bytearray(stride)
        for x in range(size):
            r, g, b = colour(x, y)
            row[x * 3:x * 3 + 3] = bytes((b, g, r))
        pixels += row
    return dib(size, 24, bytes(pixels), mask_rows(size, transparent))


def image_1(size):
    stride = ((size + 31) // 32) * 4
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    pixels = bytearray()
    for y in reversed(range(size)):
        row = bytearray(stride)
        for x in range(size):
            if (x + y) % 2:
                row[x // 8] |= 0x80 >> (x % 8)
        pixels += row
    return dib(size, 1, bytes(pixels), mask_rows(size, lambda x, y: False), palette)


def ico(images):
    """images: list of (size, bpp, colour_count, dib bytes)."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, bpp, colours, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bpp, len(data), offset + len(body))
        body += data
    return out + body


def pattern_32(x, y):
    if y >= 16:
        return (0, 0, 255, 128)
    return (255, 0, 0, 255) if x < 16 else (0, 0, 0, 0)


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "pattern.ico").write_bytes(ico([
        (32, 32, 0, image_32(32, pattern_32)),
        (16, 32, 0, image_32(16, lambda x, y: (0, 255, 0, 255))),
        (48, 32, 0, image_32(48, lambda x, y: (255, 255, 0, 255))),
    ]))
    (folder / "no_alpha.ico").write_bytes(ico([
        (32, 24, 0, image_24(32, lambda x, y: (0, 0, 0) if y < 8 else (255, 0, 0), lambda x, y: y < 8)),
    ]))
    (folder / "monochrome.ico").write_bytes(ico([(32, 1, 2, image_1(32))]))


if __name__ == "__main__":
    main()
