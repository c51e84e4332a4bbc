"""The PNG members of tar and zip archives, checked without extracting them."""

import collections
import fnmatch
import os
import shutil
import tarfile
import tempfile
import zipfile

from . import check_many


def _is_zip(path_or_file):
    try:
        return zipfile.is_zipfile(path_or_file)
    finally:
        if hasattr(path_or_file, "seek"):
            path_or_file.seek(0)


def _matches(name, pattern):
    # Matched as quillet-cli -r matches *.png: without regard to case.
    return fnmatch.fnmatchcase(name.lower(), pattern.lower())


def _zip_members(archive, pattern):
    with zipfile.ZipFile(archive) as z:
        for info in z.infolist():
            if not info.is_dir() and _matches(info.filename, pattern):
                # Reading stops at the size the archive declares, whatever the data expands to.
                yield info.filename, info.file_size, lambda info=info: z.open(info)


def _tar_members(archive, pattern):
    if isinstance(archive, (str, bytes, os.PathLike)):
        tar = tarfile.open(archive, mode="r:*")
    elif archive.seekable():
        tar = tarfile.open(fileobj=archive, mode="r:*")
    else:  # a pipe or a socket: read as a stream, member after member
        tar = tarfile.open(fileobj=archive, mode="r|*")
    with tar:
        for member in tar:
            if member.isfile() and _matches(member.name, pattern):
                yield member.name, member.size, lambda member=member: tar.extractfile(member)


def check_archive(path_or_file, *, pattern="*.png", threads=None, png3=False, max_in_memory=256 << 20):
    """Checks the PNG members of a tar (plain, gzip, bzip2 or xz, as WebDataset shards are) or zip
    archive without extracting them, and yields (member name, Report) in the archive's order.

    path_or_file: a path, or a binary file object (a stream that cannot seek is read as a tar
        stream, member after member).
    pattern: the members checked, a shell pattern matched against the member's name without
        regard to case.
    threads, png3: as for check_many(). Only the members in flight are held in memory.
    max_in_memory: a member larger than this many bytes is copied to a temporary file (in
        TMPDIR) and checked there instead, so that a huge member cannot exhaust the memory; its
        report's date is then that of the copy. The copy is removed once its report is yielded.

    An archive that cannot be read raises the error of tarfile or zipfile, after the reports of
    the members before the damage.
    """
    if isinstance(path_or_file, (str, bytes, os.PathLike)):
        is_zip = zipfile.is_zipfile(path_or_file)
    elif hasattr(path_or_file, "read"):
        is_zip = path_or_file.seekable() and _is_zip(path_or_file)
    else:
        raise TypeError(f"an archive is a path or a binary file object, not {type(path_or_file).__name__!r}")
    members = (_zip_members if is_zip else _tar_members)(path_or_file, pattern)
    copies = collections.deque()  # (member number, temporary file) of the members in flight

    def sources():
        for number, (name, size, open_member) in enumerate(members):
            with open_member() as data:
                if size <= max_in_memory:
                    yield name, data.read()
                    continue
                with tempfile.NamedTemporaryFile(prefix="quillet-member-", suffix=".png", delete=False) as copy:
                    copies.append((number, copy.name))
                    shutil.copyfileobj(data, copy, 1 << 20)
            yield name, copy.name

    try:
        for number, report in enumerate(check_many(sources(), threads=threads, png3=png3)):
            if copies and copies[0][0] == number:
                os.unlink(copies.popleft()[1])
            yield report.file, report
    finally:
        for _, path in copies:
            try:
                os.unlink(path)
            except OSError:
                pass
