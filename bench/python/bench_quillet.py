#!/usr/bin/env python3
"""The Python package against quillet-cli and Pillow, on the files of the whole-program comparison
(5000 small icons and the 6000 x 4000 photograph, from make_bench_pngs), and its own costs:

  check_many(threads=8) of paths        against  quillet-cli -q -j 8 on the same files
  check() in one thread, bytes in memory against Pillow's open().load() and open().verify()
  check(bytes) of a 1x1 PNG             per call
  check() of a 200 MB bytes value       the peak memory it adds (no copy of the input)

    bench/python/bench_quillet.py [--build build-bench] [--pngs /tmp/quillet-bench-pngs] [--runs 5]

Each figure is the best of --runs runs, with the median and the CPU time of all threads and
child processes beside it (on a loaded machine the CPU time says more than the wall time), and
for quillet the CPU time of the thread that holds the GIL, which check_many's hand-over costs;
compare runs taken in turn. Needs a build with -DQUILLET_BUILD_BENCH=ON (Release recommended) and Debian's
python3-pil.
"""

import argparse
import io
import os
import resource
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import timeit
import zlib


def cpu_seconds():
    """CPU time of this process (all its threads) and of its children that have ended."""
    own, children = resource.getrusage(resource.RUSAGE_SELF), resource.getrusage(resource.RUSAGE_CHILDREN)
    return own.ru_utime + own.ru_stime + children.ru_utime + children.ru_stime


def best(fn, runs):
    """Wall time: best and median of `runs`; CPU time (every thread and child) and CPU time of
    the calling thread, the one that holds the GIL, of the best run."""
    times = []
    for _ in range(runs):
        cpu, own = cpu_seconds(), time.thread_time()
        start = time.perf_counter()
        fn()
        times.append((time.perf_counter() - start, cpu_seconds() - cpu, time.thread_time() - own))
    return min(times), statistics.median(t[0] for t in times)


def row(label, ours, theirs, target):
    ((o, ocpu, ogil), om), ((t, tcpu, _), tm) = ours, theirs
    print(f"{label:<40} quillet {o * 1000:8.1f} ms (median {om * 1000:8.1f}, cpu {ocpu * 1000:8.1f}, "
          f"GIL thread {ogil * 1000:6.1f})   other {t * 1000:8.1f} ms (median {tm * 1000:8.1f}, cpu {tcpu * 1000:8.1f})"
          f"   ratio {t / o:5.2f}   target {target}")


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def tiny_png():
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0))
            + chunk(b"gAMA", struct.pack(">I", 45455)) + chunk(b"IDAT", zlib.compress(b"\0\0")) + chunk(b"IEND", b""))


PEAK_CHILD = r"""
import resource, sys
sys.path.insert(0, sys.argv[1])
import quillet
path, how = sys.argv[2], sys.argv[3]
with open(path, "rb") as f:
    data = f.read()
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
if how == "bytes":
    report = quillet.check(data)
elif how == "copy":
    report = quillet.check(bytes(bytearray(data)))
else:
    report = quillet.check(path)
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(len(data), before, after, report.ok)
"""


def big_png(path, size=200 << 20):
    """A PNG of about `size` bytes: noise in stored blocks, so the file is as large as its pixels."""
    width = 10000
    height = size // (width * 3 + 1)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        c = zlib.compressobj(0)
        idat = bytearray()
        for y in range(height):
            idat += c.compress(b"\0" + os.urandom(width * 3))
            if len(idat) >= 8 << 20:
                f.write(chunk(b"IDAT", bytes(idat)))
                idat.clear()
        idat += c.flush()
        f.write(chunk(b"IDAT", bytes(idat)) + chunk(b"IEND", b""))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build-bench")
    parser.add_argument("--pngs", default="/tmp/quillet-bench-pngs")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    sys.path.insert(0, os.path.join(build, "python"))
    import quillet
    from PIL import Image

    cli = os.path.join(build, "cli", "quillet-cli")
    icons_dir = os.path.join(args.pngs, "icons")
    if not os.path.exists(os.path.join(icons_dir, "icon-4999.png")):
        subprocess.run([os.path.join(build, "bench", "make_bench_pngs"), args.pngs], check=True)
    icon_names = sorted(n for n in os.listdir(icons_dir) if n.endswith(".png"))
    icons = [os.path.join(icons_dir, n) for n in icon_names]
    photo = os.path.join(args.pngs, "photo-8k.png")
    icon_bytes = [open(p, "rb").read() for p in icons]
    photo_bytes = open(photo, "rb").read()
    print(f"quillet {quillet.__version__} from {quillet.__file__}; {len(icons)} icons, photo {len(photo_bytes)} bytes; "
          f"{os.cpu_count()} cores, load {os.getloadavg()[0]:.1f}")

    def cli_run(names, cwd):
        subprocess.run([cli, "-q", "-j", "8", "--no-totals", *names], cwd=cwd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)

    def many(sources):
        return lambda: sum(1 for _ in quillet.check_many(sources, threads=8))

    print("== check_many(threads=8) against quillet-cli -q -j 8 (target: at least as fast, ratio >= 1)")
    row("5000 icons, paths", best(many(icons), args.runs), best(lambda: cli_run(icon_names, icons_dir), args.runs),
        ">= 1")
    row("5000 icons, bytes in memory", best(many(icon_bytes), args.runs),
        best(lambda: cli_run(icon_names, icons_dir), args.runs), ">= 1")
    row("6000x4000 photograph, path", best(many([photo]), args.runs), best(lambda: cli_run([photo], None), args.runs),
        ">= 1")

    def check_all(items):
        return lambda: [quillet.check(b) for b in items]

    def pil_load(items):
        return lambda: [Image.open(io.BytesIO(b)).load() for b in items]

    def pil_verify(items):
        return lambda: [Image.open(io.BytesIO(b)).verify() for b in items]

    print("== check() in one thread against Pillow, bytes in memory (targets: load() ratio >= 3, verify() ratio > 1)")
    row("5000 icons: check vs open().load()", best(check_all(icon_bytes), args.runs),
        best(pil_load(icon_bytes), args.runs), ">= 3")
    row("5000 icons: check vs open().verify()", best(check_all(icon_bytes), args.runs),
        best(pil_verify(icon_bytes), args.runs), "> 1")
    row("photograph: check vs open().load()", best(check_all([photo_bytes]), args.runs),
        best(pil_load([photo_bytes]), args.runs), ">= 3")
    row("photograph: check vs open().verify()", best(check_all([photo_bytes]), args.runs),
        best(pil_verify([photo_bytes]), args.runs), "> 1")

    print("== check(bytes) of a 1x1 PNG, per call (target: under 10 us)")
    tiny = tiny_png()
    n = 50_000
    per = [t / n * 1e6 for t in timeit.repeat(lambda: quillet.check(tiny), number=n, repeat=max(3, args.runs))]
    print(f"{'1x1 PNG':<44} {min(per):6.2f} us per call (median {statistics.median(per):6.2f})")

    print("== peak memory of check() on a 200 MB bytes value (target: no copy of the input)")
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "big.png")
        big_png(path)
        for how in ("bytes", "path", "copy"):
            out = subprocess.run([sys.executable, "-c", PEAK_CHILD, os.path.join(build, "python"), path, how],
                                 stdout=subprocess.PIPE, check=True).stdout.split()
            size, before, after, ok = int(out[0]), int(out[1]), int(out[2]), out[3].decode()
            label = {"bytes": "check(data)", "path": "check(path)", "copy": "check(bytes(bytearray(data))), a copy"}[how]
            print(f"{label:<44} input {size / 2**20:6.1f} MB   peak before {before / 1024:6.1f} MB   "
                  f"after {after / 1024:6.1f} MB   added {(after - before) / 1024:6.1f} MB   ok {ok}")


if __name__ == "__main__":
    main()
