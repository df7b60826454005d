#!/usr/bin/env python3
"""Compares two folders of snapshot PNGs pixel for pixel; exits 1 on any difference.

Usage: scripts/compare-snapshots.py <before-folder> <after-folder> [--ignore GLOB ...]

--ignore leaves out pictures that differ from one run to the next whatever the code (a roll of
RANDOM, the HISTORY's times, the save dialog's file dates).

Reads the PNGs itself (8-bit, non-interlaced, as JUCE writes them), so it needs nothing beyond
python3. A look that has to stay the same is checked image by image and pixel by pixel, not by eye.
"""
import fnmatch
import struct
import sys
import zlib
from pathlib import Path


def read_png(path):
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat, header = 8, bytearray(), None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        raise ValueError(f"{path}: unsupported PNG (depth {depth}, colour {colour}, interlace {interlace})")
    raw = zlib.decompress(bytes(idat))
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + ((left + up) >> 1)) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + predictor) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def differing_pixels(a, b):
    wa, ha, ca, rows_a = a
    wb, hb, cb, rows_b = b
    if (wa, ha, ca) != (wb, hb, cb):
        return None
    count = 0
    for ra, rb in zip(rows_a, rows_b):
        if ra != rb:
            count += sum(1 for x in range(wa) if ra[x * ca:(x + 1) * ca] != rb[x * ca:(x + 1) * ca])
    return count


def main():
    args = sys.argv[1:]
    ignored = [args[i + 1] for i in range(len(args) - 1) if args[i] == "--ignore"]
    folders = [a for i, a in enumerate(args) if a != "--ignore" and (i == 0 or args[i - 1] != "--ignore")]
    if len(folders) != 2:
        print(__doc__)
        return 2
    before, after = Path(folders[0]), Path(folders[1])

    def kept(folder):
        return {p.name for p in folder.glob("*.png") if not any(fnmatch.fnmatch(p.name, g) for g in ignored)}

    names_before, names_after = kept(before), kept(after)
    failed = False
    for name in sorted(names_before ^ names_after):
        print(f"only in {'before' if name in names_before else 'after'}: {name}")
        failed = True
    total = 0
    for name in sorted(names_before & names_after):
        total += 1
        # The same picture is written as the same bytes: only files that differ are decoded.
        if (before / name).read_bytes() == (after / name).read_bytes():
            continue
        n = differing_pixels(read_png(before / name), read_png(after / name))
        if n is None:
            print(f"{name}: sizes differ")
            failed = True
        elif n:
            print(f"{name}: {n} pixels differ")
            failed = True
    print(f"{total} images compared, {'DIFFERENCES FOUND' if failed else '0 differing pixels'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
