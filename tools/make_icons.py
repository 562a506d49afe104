#!/usr/bin/env python3
"""Draws the Kestrelvane mark and writes the bundle and desktop icons into icons/.

The mark: a dark rounded square holding a circular accent dot, the same mark
the offline page shows. Standard library only; the outputs are committed, so
this runs only when the mark changes:

    tools/make_icons.py [output-folder]
"""

import struct
import sys
import zlib
from pathlib import Path

INK = (0x0F, 0x14, 0x19)
ACCENT = (0x5E, 0xEA, 0xD0)
CORNER = 0.25      # corner radius, share of the side
DOT = 0.18         # dot radius, share of the side
SUBSAMPLES = 4     # per axis, for anti-aliased edges


def coverage_rounded_square(x, y, size):
    r = CORNER * size
    cx = min(max(x, r), size - r)
    cy = min(max(y, r), size - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def coverage_dot(x, y, size):
    c = size / 2
    r = DOT * size
    return (x - c) ** 2 + (y - c) ** 2 <= r * r


def draw(size):
    """RGBA rows, top row first, straight (not premultiplied) alpha."""
    rows = []
    step = 1.0 / SUBSAMPLES
    total = SUBSAMPLES * SUBSAMPLES
    for py in range(size):
        row = bytearray()
        for px in range(size):
            square = dot = 0
            for sy in range(SUBSAMPLES):
                y = py + (sy + 0.5) * step
                for sx in range(SUBSAMPLES):
                    x = px + (sx + 0.5) * step
                    if coverage_rounded_square(x, y, size):
                        square += 1
                        if coverage_dot(x, y, size):
                            dot += 1
            if square == 0:
                row += bytes(4)
                continue
            colour = [(INK[i] * (square - dot) + ACCENT[i] * dot) // square for i in range(3)]
            row += bytes(colour + [255 * square // total])
        rows.append(bytes(row))
    return rows


def png(rows, size):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib(rows, size):
    """A 32-bit icon image: header, BGRA bottom-up, then the 1-bit AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):
        for i in range(0, len(row), 4):
            r, g, b, a = row[i:i + 4]
            pixels += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x in range(size):
            if row[4 * x + 3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(pixels) + bytes(mask)


def ico(images):
    """images: (size, rows) in directory order; 256 is stored as PNG."""
    payloads = [(size, png(rows, size) if size >= 256 else dib(rows, size)) for size, rows in images]
    out = struct.pack("<HHH", 0, 1, len(payloads))
    offset = 6 + 16 * len(payloads)
    for size, data in payloads:
        side = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in payloads)


def icns(entries):
    """entries: (type code, PNG bytes)."""
    body = b"".join(code + struct.pack(">I", 8 + len(data)) + data for code, data in entries)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "icons"
    out.mkdir(parents=True, exist_ok=True)
    sizes = (16, 24, 32, 48, 64, 128, 256)
    drawn = {size: draw(size) for size in sizes}
    pngs = {size: png(drawn[size], size) for size in sizes}

    (out / "32x32.png").write_bytes(pngs[32])
    (out / "128x128.png").write_bytes(pngs[128])
    (out / "128x128@2x.png").write_bytes(pngs[256])
    # The other sizes of the desktop's hicolor icon theme (cmake/KvInstall.cmake).
    for size in (16, 24, 48, 64):
        (out / f"{size}x{size}.png").write_bytes(pngs[size])
    # The Windows icon group order: 32, 16, 24, 48, 64, 256.
    (out / "icon.ico").write_bytes(ico([(s, drawn[s]) for s in (32, 16, 24, 48, 64, 256)]))
    (out / "icon.icns").write_bytes(icns([
        (b"icp4", pngs[16]), (b"icp5", pngs[32]), (b"ic07", pngs[128]),
        (b"ic08", pngs[256]), (b"ic11", pngs[32]), (b"ic13", pngs[256]),
    ]))


if __name__ == "__main__":
    main()
