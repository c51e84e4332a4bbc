"""quillet.check and check_many against quillet-cli on the corpus, the ways a source can be given,
the GIL, and the faults that Pillow's verify() lets through."""

import gc
import io
import itertools
import mmap
import os
import pickle
import re
import signal
import subprocess
import sys
import threading
import time
import zlib

import numpy as np
import pytest

import quillet
from conftest import CLI, SOURCE, cli_json, make_png


def without_date(d):
    return {k: v for k, v in d.items() if k != "date"}


@pytest.mark.parametrize("png3", [False, True], ids=["classic", "png3"])
def test_to_dict_is_the_cli_json_for_every_corpus_file(corpus, png3):
    expected = cli_json(corpus, *(["--png3"] if png3 else []))
    for path, want in zip(corpus, expected):
        report = quillet.check(path, png3=png3)
        got = report.to_dict()
        assert got == want, path
        # The attributes tell the same as the object.
        assert report.file == path and report.size == want["size"] and report.date == want["date"]
        assert report.mode == ("png3" if png3 else "classic")
        assert (report.error_count, report.warning_count) == (want["error_count"], want["warning_count"])
        assert (report.stop.text if report.stop else None) == want["fatal"]
        assert report.ok == (want["error_count"] == 0 and want["fatal"] is None)
        assert [(c.number, c.type, c.length, c.crc_ok, int(c.worst), c.contents) for c in report.chunks] == [
            (c["number"], c["type"], c["length"], c["crc_ok"], c["worst"], c["contents"]) for c in want["chunks"]], path
        assert [[(int(m.severity), m.text) for m in c.messages] for c in report.chunks] == [
            [(m["severity"], m["text"]) for m in c["messages"]] for c in want["chunks"]], path
        assert [list(p) for p in report.prompts] == [[p["text"], p["answer"]] for p in want["prompts"]]


def test_bytes_memoryview_numpy_mmap_and_path_give_the_same_report(corpus):
    for path in corpus:
        want = without_date(quillet.check(path).to_dict())
        with open(path, "rb") as f:
            data = f.read()
        sources = [data, bytearray(data), memoryview(data), np.frombuffer(data, dtype=np.uint8)]
        for source in sources:
            report = quillet.check(source, name=path)
            assert report.date is None
            assert without_date(report.to_dict()) == want, (path, type(source))
        if data:
            with open(path, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as m:
                assert without_date(quillet.check(m, name=path).to_dict()) == want, path
    from pathlib import Path
    assert quillet.check(Path(corpus[0])).to_dict() == quillet.check(corpus[0]).to_dict()


def test_a_report_survives_pickle_as_it_is(corpus):
    # Reports come back from worker processes (Dask, Ray, multiprocessing) this way.
    for path in corpus:
        report = quillet.check(path)
        again = pickle.loads(pickle.dumps(report))
        assert again.to_json() == report.to_json() and again.text() == report.text(), path
        assert (repr(again), again.ok, again.date) == (repr(report), report.ok, report.date)
        assert [c.messages[0].code if c.messages else None for c in again.chunks] == [
            c.messages[0].code if c.messages else None for c in report.chunks]
    def loaded(state):
        again = quillet.Report.__new__(quillet.Report)
        again.__setstate__(state)
        return again

    state = report.__getstate__()
    with pytest.raises(ValueError):
        loaded((7,) + state[1:])
    # A pickle of the first layout carried each message's code where the hint is now.
    texts = quillet.check(os.path.join(SOURCE, "samples", "good.png"))  # its tEXt lines quote the file
    state = texts.__getstate__()
    old = list(state)
    old[0] = 1
    old[7] = [c[:8] + ([(m[0], code.encode(), m[2]) for m, code in zip(c[8], (m.code for m in chunk.messages))],)
              for c, chunk in zip(state[7], texts.chunks)]
    assert loaded(tuple(old)).to_json() == texts.to_json()


def test_text_is_the_cli_text(corpus):
    def date_aside(text):
        # The CLI writes the date label in its locale's format, the package in ISO 8601's.
        return re.sub(r"(?m)^Date: .*$", "Date:", text)

    for path in corpus[::25]:
        report = quillet.check(path)
        for log in ("complete", "errors", "warnings", "errors-warnings", "none"):
            proc = subprocess.run([CLI, f"--log={log}", "--color=never", "--prompt=yes", path], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, check=False, env=dict(os.environ, LC_ALL="C"))
            text = report.text(log=log)
            assert date_aside(text) == date_aside(proc.stdout.decode()), (path, log)
            if report.date:
                assert f"\nDate: {report.date[:10]} {report.date[11:19]}\n" in text


def test_files_that_cannot_be_read_give_a_stopped_report_and_wrong_arguments_raise(tmp_path):
    for source in (str(tmp_path / "missing.png"), str(tmp_path)):
        report = quillet.check(source)
        assert report.stop is not None and report.stop.kind == quillet.StopKind.CANNOT_ACCESS
        assert not report.ok and report.size is None
        assert report.to_dict()["fatal"] == report.stop.text
    assert quillet.check(b"").stop.kind == quillet.StopKind.PREMATURE_END
    assert quillet.check(b"GIF89a" + bytes(40)).stop.kind == quillet.StopKind.NOT_PNG
    for wrong in (3, None, 1.5, ["a.png"], object()):
        with pytest.raises(TypeError):
            quillet.check(wrong)
    with pytest.raises(TypeError):
        quillet.check(np.zeros((10, 10), np.uint8)[:, ::2])  # not contiguous: no copy is made silently
    with pytest.raises(ValueError):
        quillet.check(make_png()).text(log="all")
    with pytest.raises(ValueError):
        next(quillet.check_many([make_png()], threads=0))


def test_report_repr_and_version():
    report = quillet.check(make_png(), name="icon.png")
    assert repr(report) == "Report('icon.png', ok, 4 chunks, 0 errors, 0 warnings)"
    assert repr(report.chunks[0]).startswith("Chunk(1, 'IHDR', length=13, offset=8, crc ok")
    broken = quillet.check(make_png()[:-20], name="cut.png")
    assert repr(broken).startswith("Report('cut.png', stopped PREMATURE_END, ")
    assert repr(broken.stop) == "Stop(PREMATURE_END, 'Premature EOF, or read error!')"
    assert quillet.__version__ == os.environ["QUILLET_VERSION"]
    assert "buffer protocol" in quillet.check.__doc__ and "lazy" in quillet.check_many.__doc__


def test_reports_and_their_parts_outlive_what_made_them():
    # Chunks and messages are views into the report, not copies: each must keep it alive.
    report = quillet.check(make_png()[:-20])
    chunks = report.chunks
    messages = chunks[-1].messages
    want = [(m.severity, m.code, m.text) for m in messages]
    del report, chunks
    gc.collect()
    assert [(m.severity, m.code, m.text) for m in messages] == want and want
    # check_many's workers free the reports let go of while it runs; the ones kept outlive it.
    kept = []
    for i, r in enumerate(quillet.check_many(itertools.repeat(make_png(), 3000), threads=4)):
        if i % 1000 == 0:
            kept.append(r)
    chunks = kept[-1].chunks
    del kept[:-1]
    gc.collect()
    assert len(kept) == 1 and kept[0].ok and [len(c.messages) for c in chunks] == [len(c.messages) for c in kept[0].chunks]


def test_check_many_equals_sequential_checks_in_order(corpus, tmp_path):
    sequential = [quillet.check(p).to_dict() for p in corpus]
    for threads in (1, 8):
        assert [r.to_dict() for r in quillet.check_many(corpus, threads=threads)] == sequential
        # From a lazy iterable of bytes, named.
        lazy = ((p, open(p, "rb").read()) for p in corpus)
        got = [without_date(r.to_dict()) for r in quillet.check_many(lazy, threads=threads)]
        assert got == [without_date(d) for d in sequential]
    assert list(quillet.check_many([])) == []
    # A last big file gets the threads of the workers left without work, for its image data.
    noise = os.urandom(2048 * 4608)
    rows = b"".join(b"\0" + noise[y * 2048:(y + 1) * 2048] for y in range(4608))
    big = make_png(2048, 4608, idat=zlib.compress(rows, 1), color_type=0)
    assert len(big) > 9 << 20  # past the size from which image data is decoded in pieces
    assert [r.to_json() for r in quillet.check_many([make_png(), big], threads=4)] == [
        quillet.check(make_png()).to_json(), quillet.check(big).to_json()]


def test_check_many_keeps_a_bounded_window_and_raises_in_order():
    taken = 0
    data = make_png()

    def sources():
        nonlocal taken
        for _ in range(10_000):
            taken += 1
            yield data

    most_ahead = 0
    for i, _ in enumerate(quillet.check_many(sources(), threads=2)):
        most_ahead = max(most_ahead, taken - i)
    assert taken == 10_000 and most_ahead <= 64  # the window of two threads

    def failing():
        yield data
        yield data
        raise KeyError("lost")

    reports = quillet.check_many(itertools.chain(failing()), threads=4)
    assert next(reports).ok and next(reports).ok
    with pytest.raises(KeyError):
        next(reports)
    reports = quillet.check_many([data, 7, data], threads=4)
    assert next(reports).ok
    with pytest.raises(TypeError):
        next(reports)
    # An iterator dropped half way stops its workers without waiting for the rest.
    it = quillet.check_many(itertools.repeat(data), threads=4)
    next(it)
    del it


def big_png():
    """An 8000 x 3968 greyscale PNG of noise in stored blocks: 32 MB that every check reads whole
    (its CRC, the inflate run, the Adler-32)."""
    c = zlib.compressobj(0)
    noise = os.urandom(8000 * 64)
    rows = b"".join(b"\0" + noise[i * 8000:(i + 1) * 8000] for i in range(64))
    idat = b"".join(c.compress(rows) for _ in range(62)) + c.flush()
    return make_png(8000, 64 * 62, idat=idat, color_type=0)


def ticks_beside(call):
    """How often a counting thread ran in the middle half of `call`'s time."""
    stamps = []
    running = threading.Event()
    stop = threading.Event()

    def count():
        running.set()
        while not stop.is_set():
            stamps.append(time.perf_counter())

    interval = sys.getswitchinterval()
    # A thread that holds the GIL lets another in only when it gives it up, at most this often,
    # and never inside a call into C that keeps it.
    sys.setswitchinterval(1e-4)
    t = threading.Thread(target=count)
    try:
        t.start()
        running.wait()
        started = time.perf_counter()
        call()
        ended = time.perf_counter()
    finally:
        stop.set()
        t.join()
        sys.setswitchinterval(interval)
    quarter = (ended - started) / 4
    return sum(1 for s in stamps if started + quarter < s < ended - quarter)


@pytest.mark.parametrize("call", ["check", "check_many", "decode"])
def test_a_python_thread_runs_while_a_long_check_runs(call):
    data = big_png()
    calls = {
        "check": lambda: quillet.check(data).ok,
        "check_many": lambda: all(r.ok for r in quillet.check_many([data] * 6, threads=2)),
        "decode": lambda: quillet.decode(data).damaged_row_count == 0,
    }
    assert calls[call]()
    assert ticks_beside(lambda: [calls[call]() for _ in range(4)]) > 10
    # The measure itself: a call that keeps the GIL lets the counter in nowhere in its middle.
    more = data * 4
    assert ticks_beside(lambda: more.count(b"no such bytes")) == 0


def test_ctrl_c_stops_check_many():
    # One worker on a long run of big files: the interrupt ends it at once, the checks under way
    # finish on their own and the rest are never started.
    data = big_png()
    timer = threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT))
    taken = 0
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            for _ in quillet.check_many(itertools.repeat(data, 500), threads=1):
                taken += 1
    finally:
        timer.cancel()
    assert taken < 500
    assert [r.ok for r in quillet.check_many([data, data], threads=1)] == [True, True]


RAW = b"".join(b"\0" + bytes((x * 5 + y) & 255 for x in range(48)) for y in range(16))  # 16 x 16 RGB rows
ZRAW = zlib.compress(RAW)
FAULTS = [
    # (what, the file, a word of the errors' log)
    ("image data cut short", make_png(idat=ZRAW[: len(ZRAW) // 2]), "error"),
    ("bad Adler-32", make_png(idat=ZRAW[:-4] + bytes(4)), "adler"),
    ("broken zlib stream", make_png(idat=ZRAW[:2] + b"\xff\xff" + ZRAW[4:]), "error"),
    ("missing IEND", make_png(iend=False), "iend"),
]


@pytest.mark.parametrize("what,data,word", FAULTS, ids=[f[0] for f in FAULTS])
def test_faults_that_pillow_verify_lets_through_are_reported(what, data, word):
    from PIL import Image

    report = quillet.check(data)
    assert not report.ok, what
    assert report.error_count > 0 or report.stop is not None
    assert word.lower() in report.text(log="errors").lower(), report.text(log="errors")
    if what != "missing IEND":  # verify() stops at the end of the file here; the rest it passes
        Image.open(io.BytesIO(data)).verify()
    assert quillet.check(make_png()).ok
