"""Quillet: checks PNG files for every deviation from the PNG rules, in memory or on disk.

    import quillet
    report = quillet.check(data)            # bytes, bytearray, memoryview, numpy, mmap or a path
    if not report.ok:
        print(report.text(log="errors"))
    for report in quillet.check_many(paths, threads=8):
        print(report.to_dict())             # the object quillet-cli --json prints
    for name, report in quillet.check_archive("shard-000.tar"):
        ...
    picture = quillet.decode(data)          # numpy pixels, with the damaged rows marked

Sources are read where they lie: a path by the engine, a buffer in place without a copy. The GIL
is released while a file is checked or decoded. A file that cannot be read, or is not a PNG file,
gives a report whose `stop` says so; only a wrong argument raises (TypeError, ValueError).
"""

import os as _os

from . import _quillet
from ._quillet import Chunk, Damage, Message, Picture, Report, Severity, Stop, StopKind

__version__ = _quillet.__version__
__all__ = ["check", "check_many", "check_archive", "decode", "Report", "Chunk", "Message", "Severity",
           "Stop", "StopKind", "Picture", "Damage", "__version__"]


def check(source, *, png3=False, name=None):
    """Checks one PNG file and returns its Report.

    source: a path (str or os.PathLike), or any object with the buffer protocol (bytes,
        bytearray, memoryview, a C-contiguous numpy array, mmap), read in place without a copy.
    png3: check by the PNG Third Edition rules and its registered extensions, as
        quillet-cli --png3 does; off, the classic rules.
    name: the report's file name (default: the path as given, "<bytes>" for a buffer).

    A file that cannot be read gives a report with its stop set (kind CANNOT_ACCESS), as the
    command line does; a source of another type raises TypeError.
    """
    return _quillet.check(source, png3=png3, name=name)


def check_many(sources, *, threads=None, png3=False):
    """Checks many PNG files on worker threads and yields their Reports in the order given.

    sources: any iterable, also a lazy one (a generator), of sources as check() takes them, or
        of (name, source) pairs that give the report its name, as check()'s name does. Items are taken from it
        only as workers become free: at most a window of 4 files per thread (at least 16) is in
        flight, and each buffer is held only until its report has been yielded.
    threads: worker threads (default: one per core).
    png3: as for check().

    An item of a wrong type raises TypeError, and an exception of the iterable is raised as it
    is, each at its place in the order, after the reports before it.
    """
    return _quillet.check_many(sources, threads=threads, png3=png3)


def decode(source, *, max_bytes=1 << 30):
    """Decodes the image data of a PNG file as the desktop program's image window does.

    source: as for check(). The chunks are found by their headers, the first run of IDAT chunks
    is inflated, unfiltered, de-interlaced and expanded; rows that cannot be decoded are marked.
    max_bytes: memory for the pixels and the decoding together (the window's cap, 1 GiB); a
    larger image gets a `problem` instead of pixels.

    Returns a Picture: `pixels` (height, width, channels; uint8, or uint16 for 16-bit files),
    `rgba` (the window's 8-bit RGBA picture), `damage_mask`, `damaged_rows` and `damage`, the
    line the window shows (where the first damaged row is and why).
    """
    return _quillet.decode(source, max_bytes=max_bytes)


from ._archive import check_archive  # noqa: E402  (uses check_many above)
