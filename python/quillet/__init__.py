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

from . import _quillet
from ._quillet import Chunk, Damage, Message, Picture, Report, Severity, Stop, StopKind, check, check_many, decode

__version__ = _quillet.__version__
__all__ = ["check", "check_many", "check_archive", "decode", "Report", "Chunk", "Message", "Severity",
           "Stop", "StopKind", "Picture", "Damage", "__version__"]

from ._archive import check_archive
