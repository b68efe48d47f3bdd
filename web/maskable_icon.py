#!/usr/bin/env python3
"""Draws the page's maskable icon: the game's icon inside the safe circle of a square of
its rim's colour, so that a launcher's mask (circle, squircle) cuts nothing of it.

usage: maskable_icon.py ICON_PNG OUT_PNG

Resizes with cwebp and reads the pixels back with dwebp (the web build's WebP tools).
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

SIDE = 512
INNER = 320  # the icon's rounded square stays within the safe circle (40 % of the side)


def read_pam(path):
    with open(path, "rb") as f:
        data = f.read()
    header, _, pixels = data.partition(b"ENDHDR\n")
    fields = dict(line.split(b" ", 1) for line in header.split(b"\n")[1:] if b" " in line)
    w, h = int(fields[b"WIDTH"]), int(fields[b"HEIGHT"])
    if int(fields[b"DEPTH"]) != 4 or len(pixels) < w * h * 4:
        raise ValueError(path + ": not an RGBA picture")
    return w, h, pixels


def write_png(path, w, h, rgba):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    rows = b"".join(b"\0" + rgba[y * w * 4:(y + 1) * w * 4] for y in range(h))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    icon, out = argv[1:]
    with tempfile.TemporaryDirectory() as tmp:
        webp, pam = os.path.join(tmp, "icon.webp"), os.path.join(tmp, "icon.pam")
        subprocess.run(["cwebp", "-quiet", "-lossless", "-exact", "-resize", str(INNER), str(INNER), icon, "-o", webp], check=True)
        subprocess.run(["dwebp", "-quiet", webp, "-pam", "-o", pam], check=True)
        w, h, px = read_pam(pam)
    # The rim's colour: the first opaque pixel along the middle row.
    mid = (h // 2) * w * 4
    rim = next(px[mid + x * 4:mid + x * 4 + 3] for x in range(w) if px[mid + x * 4 + 3] == 255)
    canvas = bytearray(rim + b"\xff") * (SIDE * SIDE)
    at = (SIDE - INNER) // 2
    for y in range(h):
        for x in range(w):
            s = (y * w + x) * 4
            a = px[s + 3]
            d = ((at + y) * SIDE + at + x) * 4
            for c in range(3):
                canvas[d + c] = (px[s + c] * a + canvas[d + c] * (255 - a) + 127) // 255
    write_png(out, SIDE, SIDE, bytes(canvas))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
