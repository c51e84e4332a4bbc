#!/usr/bin/env python3
"""Writes the sample files of this folder: a good PNG, one with a CRC error, one truncated, and
an animation whose sequence numbers skip one.

The files are committed; run this only to make them anew:  python3 samples/make_samples.py
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def chunk(kind, data, crc_xor=0):
    crc = zlib.crc32(kind + data) ^ crc_xor
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def image_data(width, height):
    rows = bytearray()
    for y in range(height):
        rows.append(1 if y % 2 else 0)  # filter type: alternate None and Sub
        for x in range(width):
            rows += bytes(((x * 16) & 0xFF, (y * 16) & 0xFF, ((x + y) * 8) & 0xFF))
    return zlib.compress(bytes(rows), 9)


def png(crc_xor=0):
    sig = b"\x89PNG\r\n\x1a\n"
    ihdr = struct.pack(">IIBBBBB", 16, 16, 8, 2, 0, 0, 0)
    out = sig + chunk(b"IHDR", ihdr)
    out += chunk(b"gAMA", struct.pack(">I", 45455))
    out += chunk(b"pHYs", struct.pack(">IIB", 2835, 2835, 1))
    out += chunk(b"tEXt", b"Title\0Quillet sample", crc_xor)
    out += chunk(b"tIME", struct.pack(">HBBBBB", 2026, 12, 22, 10, 30, 0))
    out += chunk(b"IDAT", image_data(16, 16))
    out += chunk(b"IEND", b"")
    return out


def animation():
    # 128 x 64 RGBA: the IDAT image (frame 0) green, frame 1 red; the second fdAT chunk skips
    # sequence number 3, which only the PNG Third Edition mode checks.
    width, height = 128, 64

    def frame(pixel):
        return zlib.compress((b"\0" + pixel * width) * height)

    def fctl(sequence):
        return struct.pack(">IIIIIHHBB", sequence, width, height, 0, 0, 100, 100, 0, 1)

    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    out += chunk(b"acTL", struct.pack(">II", 2, 0))
    out += chunk(b"IDAT", frame(b"\x00\xff\x00\xff"))
    out += chunk(b"fcTL", fctl(0))
    out += chunk(b"fdAT", struct.pack(">I", 1) + frame(b"\xff\x00\x00\xff"))
    out += chunk(b"fcTL", fctl(2))
    out += chunk(b"fdAT", struct.pack(">I", 4) + frame(b"\xff\x00\x00\xff"))
    out += chunk(b"IEND", b"")
    return out


def main():
    good = png()
    with open(os.path.join(HERE, "good.png"), "wb") as f:
        f.write(good)
    with open(os.path.join(HERE, "crc-error.png"), "wb") as f:
        f.write(png(crc_xor=0x00000100))
    with open(os.path.join(HERE, "truncated.png"), "wb") as f:
        f.write(good[: len(good) - 40])
    with open(os.path.join(HERE, "anim.png"), "wb") as f:
        f.write(animation())


if __name__ == "__main__":
    main()
