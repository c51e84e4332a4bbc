"""quillet.decode against the native decoder on the corpus: the same pixels and the same damaged
rows, whichever way the source is given."""

import os
import subprocess
import zlib

import numpy as np

import quillet
from conftest import make_png

SUMS = os.environ.get("QUILLET_PICTURE_SUMS", "")
LIMIT = 64 << 20  # the corpus's decompression bombs are left out this way, as in the decoder's tests


def test_pixels_and_damage_equal_the_native_decoders(corpus):
    out = subprocess.run([SUMS, str(LIMIT), *corpus], stdout=subprocess.PIPE, check=True).stdout.decode("latin-1")
    damaged = decoded = 0
    for line in out.splitlines():
        path, problem, w, h, depth, ctype, rgba_crc, mask_crc, rows, kind, pas, pas_row, img_row = line.split("\t")
        pic = quillet.decode(path, max_bytes=LIMIT)
        if problem != "-":
            assert pic.problem == problem and pic.pixels is None, path
            continue
        decoded += 1
        assert pic.problem is None
        assert (pic.width, pic.height, pic.bit_depth, pic.color_type) == (int(w), int(h), int(depth), int(ctype)), path
        assert pic.rgba.shape == (int(h), int(w), 4) and pic.rgba.dtype == np.uint8
        assert zlib.crc32(pic.rgba.tobytes()) == int(rgba_crc), path
        assert (pic.damaged_row_count, int(pic.damage_kind.value), pic.first_damaged_pass, pic.first_damaged_pass_row,
                pic.first_damaged_image_row) == (int(rows), int(kind), int(pas), int(pas_row), int(img_row)), path
        mask = pic.damage_mask
        if int(rows):
            damaged += 1
            assert zlib.crc32(mask.astype(np.uint8).tobytes()) == int(mask_crc), path
            assert pic.damaged_rows == [y for y in range(pic.height) if mask[y].any()]
        else:
            assert not mask.any() and pic.damaged_rows == []
        # The file's own channels agree with the window's picture (16-bit by their high byte).
        pixels = pic.pixels
        channels = {0: [0], 2: [0, 1, 2], 3: [0, 1, 2, 3], 4: [0, 3], 6: [0, 1, 2, 3]}[pic.color_type]
        assert pixels.shape == (pic.height, pic.width, len(channels))
        assert pixels.dtype == (np.uint16 if pic.bit_depth == 16 else np.uint8)
        shown = pic.rgba[..., channels]
        high = (pixels >> 8).astype(np.uint8) if pic.bit_depth == 16 else pixels
        assert np.array_equal(high[~mask], shown[~mask]), path
    assert decoded > 200 and damaged > 5


def test_every_source_decodes_alike_and_the_view_keeps_its_picture():
    data = make_png(40, 30, color_type=6)
    first = quillet.decode(data)
    for source in (bytearray(data), memoryview(data), np.frombuffer(data, np.uint8)):
        assert np.array_equal(quillet.decode(source).rgba, first.rgba)
    rgba = quillet.decode(data).rgba  # the picture goes, its view stays valid
    assert np.array_equal(rgba, first.rgba) and not rgba.flags.writeable
    assert first.damage == "All 30 rows decoded."
    cut = quillet.decode(data[: len(data) // 2])
    assert cut.damaged_rows and cut.damaged_rows == list(range(cut.damaged_rows[0], 30))
    assert quillet.decode(b"not a png").problem
    assert quillet.decode("/nonexistent/x.png").problem == "Can't access file!"
