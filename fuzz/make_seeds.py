#!/usr/bin/env python3
"""Writes the seeds of the whole-check fuzz targets: small files for the special cases that a
corpus of real images seldom holds. The test suite replays them with every kept crash input.

The files are committed; run this only to make them anew:  python3 fuzz/make_seeds.py
"""
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")
SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunk(kind, data, length=None):
    size = len(data) if length is None else length
    return struct.pack(">I", size) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def ihdr(width=1, height=1, depth=8, colour=0, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace))


def idat(width, height, bytes_per_pixel, interlace=False):
    rows = bytearray()
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    for (x0, y0, dx, dy) in passes if interlace else [(0, 0, 1, 1)]:
        cols = len(range(x0, width, dx))
        for n, _ in enumerate(range(y0, height, dy)):
            if cols == 0:
                break
            rows.append(n % 5)  # every filter type in turn
            rows += bytes((n * 7 + i) & 0xFF for i in range(cols * bytes_per_pixel))
    return chunk(b"IDAT", zlib.compress(bytes(rows), 9))


IEND = chunk(b"IEND", b"")
GOOD = SIGNATURE + ihdr() + idat(1, 1, 1) + IEND


def text_bomb(kind, prefix, expanded):
    """A compressed text whose data expands about a thousandfold."""
    return chunk(kind, prefix + zlib.compress(b"A" * expanded, 9))


def idot_two_segments():
    """An 8 x 4 grey image whose data is in two segments that decode apart, with iDOT."""
    rows = bytes([0] + list(range(0, 240, 30))) * 2
    z = zlib.compressobj(9)
    first = z.compress(rows) + z.flush(zlib.Z_FULL_FLUSH)
    second = z.compress(rows) + z.flush()
    offsets = (12 + 28, 12 + 28 + 12 + len(first))
    idot = struct.pack(">I", 2) + struct.pack(">III", 0, 2, offsets[0]) + struct.pack(">III", 2, 2, offsets[1])
    return SIGNATURE + ihdr(8, 4) + chunk(b"iDOT", idot) + chunk(b"IDAT", first) + chunk(b"IDAT", second) + IEND


def cbor(value):
    """The CBOR of ints, byte strings, text, lists and dicts (enough for a data hash map)."""
    def head(major, n):
        if n < 24:
            return bytes([major << 5 | n])
        for extra, size in ((24, 1), (25, 2), (26, 4), (27, 8)):
            if n < 1 << (8 * size):
                return bytes([major << 5 | extra]) + n.to_bytes(size, "big")
    if isinstance(value, int):
        return head(0, value)
    if isinstance(value, bytes):
        return head(2, len(value)) + value
    if isinstance(value, str):
        return head(3, len(value.encode())) + value.encode()
    if isinstance(value, list):
        return head(4, len(value)) + b"".join(cbor(v) for v in value)
    return head(5, len(value)) + b"".join(cbor(k) + cbor(v) for k, v in value.items())


def box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def superbox(label, children):
    return box(b"jumb", box(b"jumd", bytes(16) + b"\x03" + label + b"\0") + b"".join(children))


def cabx_manifest():
    """Content Credentials whose data hash covers the file outside the caBX chunk (not signed)."""
    head = SIGNATURE + ihdr()
    def store(length, digest):
        hash_map = cbor({"exclusions": [{"start": len(head), "length": length}], "alg": "sha256", "hash": digest})
        assertion = superbox(b"c2pa.hash.data", [box(b"cbor", hash_map)])
        return superbox(b"c2pa", [superbox(b"urn:uuid:1", [superbox(b"c2pa.assertions", [assertion])])])
    length = 12 + len(store(1000, bytes(32)))
    import hashlib
    digest = hashlib.sha256(head + idat(1, 1, 1) + IEND).digest()
    return head + chunk(b"caBX", store(length, digest)) + idat(1, 1, 1) + IEND


SEEDS = {
    "empty.png": b"",
    "signature-only.png": SIGNATURE,
    "not-a-png.png": b"GIF89a\x01\x00\x01\x00",
    "length-2g-minus-1.png": SIGNATURE + ihdr() + struct.pack(">I", 0x7FFFFFFF) + b"IDAT" + b"\0" * 16,
    "length-all-ones.png": SIGNATURE + ihdr() + struct.pack(">I", 0xFFFFFFFF) + b"IDAT" + b"\0" * 16,
    "missing-crc.png": (SIGNATURE + ihdr() + idat(1, 1, 1) + IEND)[:-4],
    "data-after-iend.png": GOOD + GOOD[8:],
    "odd-type-bytes.png": SIGNATURE + ihdr() + chunk(b"IHD2", b"") + chunk(b"a\x00\x1a~", b"x") + chunk(b"IHDr", b"")
    + idat(1, 1, 1) + IEND,
    "one-byte-idat-chunks.png": SIGNATURE + ihdr(8, 8, 8, 2)
    + b"".join(chunk(b"IDAT", bytes([b])) for b in zlib.compress(bytes(8 * 25), 9)) + IEND,
    "interlaced-rgba16.png": SIGNATURE + ihdr(9, 9, 16, 6, 1) + idat(9, 9, 8, True) + IEND,
    "palette-with-ancillary.png": SIGNATURE + ihdr(4, 4, 2, 3) + chunk(b"gAMA", struct.pack(">I", 45455))
    + chunk(b"sBIT", b"\x02\x02\x02") + chunk(b"cHRM", struct.pack(">8I", 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000))
    + chunk(b"PLTE", bytes(range(12))) + chunk(b"tRNS", b"\x00\x80") + chunk(b"bKGD", b"\x01") + chunk(b"hIST", bytes(8))
    + chunk(b"pHYs", struct.pack(">IIB", 2835, 2835, 1)) + chunk(b"oFFs", struct.pack(">iiB", -5, 7, 0))
    + chunk(b"tIME", struct.pack(">HBBBBB", 2026, 12, 24, 23, 59, 60)) + chunk(b"tEXt", b"Title\0line one\nline two")
    + idat(4, 4, 1) + IEND,
    "ztxt-thousandfold.png": SIGNATURE + ihdr() + text_bomb(b"zTXt", b"Comment\0\0", 1 << 18) + idat(1, 1, 1) + IEND,
    "itxt-thousandfold.png": SIGNATURE + ihdr() + text_bomb(b"iTXt", b"Comment\0\x01\x00en\0Kommentar\0", 1 << 18)
    + idat(1, 1, 1) + IEND,
    "iccp-thousandfold.png": SIGNATURE + ihdr() + text_bomb(b"iCCP", b"Profile\0\0", 1 << 18) + idat(1, 1, 1) + IEND,
    "apng-two-frames.png": SIGNATURE + ihdr(2, 2, 8, 0) + chunk(b"acTL", struct.pack(">II", 2, 0))
    + chunk(b"fcTL", struct.pack(">IIIIIHHBB", 0, 2, 2, 0, 0, 1, 10, 0, 0)) + idat(2, 2, 1)
    + chunk(b"fcTL", struct.pack(">IIIIIHHBB", 1, 1, 1, 1, 1, 1, 10, 1, 1))
    + chunk(b"fdAT", struct.pack(">I", 2) + zlib.compress(b"\x00\x07", 9)) + IEND,
    "colour-chunks.png": SIGNATURE + ihdr(1, 1, 16, 2) + chunk(b"sRGB", b"\x00") + chunk(b"cICP", b"\x01\x0D\x00\x01")
    + chunk(b"mDCV", struct.pack(">6HII", 35400, 14600, 8500, 39850, 6550, 2300, 10000000, 1))
    + chunk(b"cLLI", struct.pack(">II", 10000000, 4000000)) + chunk(b"eXIf", b"MM\x00\x2a\x00\x00\x00\x08")
    + chunk(b"sPLT", b"six\0\x08" + bytes(6)) + idat(1, 1, 6) + IEND,
    "idot-two-segments.png": idot_two_segments(),
    "cabx-manifest.png": cabx_manifest(),
    "palette-index-beyond.png": SIGNATURE + ihdr(4, 4, 4, 3, 1) + chunk(b"PLTE", bytes(9)) + idat(4, 4, 1, True) + IEND,
}


def main():
    os.makedirs(HERE, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
