"""Shared fixtures of the Python package's tests. CTest passes the programs and folders:
QUILLET_CLI, QUILLET_CORPUS_DIR, QUILLET_SOURCE_DIR, QUILLET_PICTURE_SUMS, QUILLET_VERSION."""

import os
import struct
import subprocess
import zlib

import pytest

CLI = os.environ.get("QUILLET_CLI", "")
CORPUS = os.environ.get("QUILLET_CORPUS_DIR", "")
SOURCE = os.environ.get("QUILLET_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))


def corpus_files():
    """Every file of the corpus (its notes aside), in byte order, as the corpus tests take them."""
    files = []
    for top, dirs, names in os.walk(CORPUS):
        dirs.sort()
        for name in names:
            if not name.endswith((".txt", ".md", ".tsv")):
                files.append(os.path.join(top, name))
    return sorted(files)


@pytest.fixture(scope="session")
def corpus():
    files = corpus_files()
    assert len(files) > 200, f"no corpus at {CORPUS!r} (set QUILLET_CORPUS_DIR)"
    return files


def cli_json(files, *options):
    """quillet-cli --json for `files`: one dict per file, in order."""
    import json

    proc = subprocess.run([CLI, "--json", "--prompt=yes", "--no-totals", "--no-progress", "--files-from=-", "-0", *options],
                          input=b"".join(os.fsencode(f) + b"\0" for f in files), stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, check=False, env=dict(os.environ, LC_ALL="C"))
    assert proc.returncode in (0, 1, 2), proc.returncode
    lines = proc.stdout.decode().splitlines()
    assert len(lines) == len(files)
    return [json.loads(line) for line in lines]


def chunk(kind: bytes, data: bytes, crc=None) -> bytes:
    if crc is None:
        crc = zlib.crc32(kind + data)
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def make_png(width=16, height=16, idat=None, iend=True, color_type=2, depth=8, extra=None):
    """An RGB (by default) PNG of a gradient with its gamma, clean; `idat` replaces its
    compressed data."""
    if extra is None:
        extra = chunk(b"gAMA", struct.pack(">I", 45455))
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[color_type]
    row = bytes((x * 7) & 255 for x in range(width * channels * depth // 8))
    raw = b"".join(b"\0" + row for _ in range(height))
    if idat is None:
        idat = zlib.compress(raw)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, 0))
    out += extra + chunk(b"IDAT", idat)
    if iend:
        out += chunk(b"IEND", b"")
    return out
