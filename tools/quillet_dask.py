#!/usr/bin/env python3
"""Checks PNG files on a Dask cluster and writes one JSON Lines result file.

    python3 tools/quillet_dask.py [--scheduler ADDRESS] [--batch N] [--engine E] [--cli PATH] --out FILE PATH...

A PATH is a file, or a directory walked as `quillet-cli -r` walks it (files named *.png or
*.apng in any case, each directory's entries in byte order, regular files only, symbolic links
inside the tree skipped). The names are split into batches of N; each batch is one Dask task.
On a worker that has the Python package quillet, the task checks the batch's files in the
worker process itself, on the package's threads (no process is started); elsewhere, or with
--engine=cli, it runs `quillet-cli --json --files-from=- -0` with the batch's names on its
standard input (an argument list, never a shell). Either way the results are written to FILE in
the order of the names, the objects of `quillet-cli --json` one per line, and the totals go to
stderr as the CLI writes them.

Without --scheduler a LocalCluster on this machine is used (loopback only). A worker that dies
has its task run again by Dask on another worker; each batch's result is written exactly once,
so no file is lost or counted twice. The workers must see the files under the same names (a
shared file system, the same folder layout) and have the package, or quillet-cli at the --cli
path (default: quillet-cli on their PATH). Relative names are taken from this program's folder, which the
workers enter when they have it.

Exit status as quillet-cli's: 0 clean, 1 some file has an error message, 2 some check ended
early; 64 usage error, 70 when a batch failed for good.
"""

import argparse
import json
import logging
import os
import stat
import subprocess
import sys
import uuid

PNG_SUFFIXES = (b".png", b".apng")
EXIT_USAGE = 64  # EX_USAGE
EXIT_FAILED = 70  # EX_SOFTWARE


def is_png_name(name: bytes) -> bool:
    return name.lower().endswith(PNG_SUFFIXES)


def walk(top: bytes, all_files: bool, out: list) -> None:
    """Appends the files under `top` in the CLI's order; an unreadable directory is kept as an
    entry, so that its check reports "Can't access file!" like the CLI's."""
    try:
        names = sorted(entry.name for entry in os.scandir(top))
    except OSError:
        out.append(top)
        return
    prefix = top if top.endswith(b"/") else top + b"/"
    for name in names:
        path = prefix + name
        try:
            st = os.lstat(path)
        except OSError:
            out.append(path)
            continue
        if stat.S_ISLNK(st.st_mode):
            continue
        if stat.S_ISDIR(st.st_mode):
            walk(path, all_files, out)
        elif stat.S_ISREG(st.st_mode) and (all_files or is_png_name(name)):
            out.append(path)


def collect(paths, all_files: bool) -> list:
    names = []
    for p in paths:
        p = os.fsencode(p)
        if os.path.isdir(p):
            walk(p, all_files, names)
        else:
            names.append(p)  # a file, or a name whose check says why it cannot be read
    return names


def count_record(counts: dict, record: dict) -> None:
    counts["files"] += 1
    counts["with_errors"] += record["error_count"] > 0
    counts["with_warnings"] += record["warning_count"] > 0
    counts["ended_early"] += record["fatal"] is not None


def check_batch_in_process(quillet, names: list, cwd: str) -> dict:
    """The batch checked by the package in this worker: each file read here, its report named as
    the CLI names it (relative names are taken from `cwd`)."""
    def source(name):
        path = name if os.path.isabs(name) or not os.path.isdir(cwd) else os.path.join(os.fsencode(cwd), name)
        return os.fsdecode(name), os.fsdecode(path)

    counts = {"files": 0, "with_errors": 0, "with_warnings": 0, "ended_early": 0}
    lines, status = [], 0
    # One thread, as one CLI process would be: Dask runs as many tasks at once as it has threads.
    for report in quillet.check_many((source(n) for n in names), threads=1):
        count_record(counts, {"error_count": report.error_count, "warning_count": report.warning_count,
                              "fatal": report.stop})
        status = max(status, 2 if report.stop is not None else 1 if report.error_count > 0 else 0)
        lines.append(report.to_json().encode() + b"\n")
    return {"output": b"".join(lines), "status": status, "counts": counts}


def package_or_none(engine: str):
    if engine == "cli":
        return None
    try:
        import quillet
    except ImportError:
        if engine == "package":
            raise
        return None
    return quillet


def what_is_missing(cli: str, engine: str) -> str:
    """What a worker lacks to check files ("" when nothing): run before any batch, so that a
    missing CLI is one line, not a traceback from every worker."""
    try:
        if package_or_none(engine) is not None:
            return ""
    except ImportError:
        return "the quillet package cannot be imported (--engine=package)"
    try:
        proc = subprocess.run([cli, "--version"], capture_output=True, check=False, timeout=60)
    except OSError as e:
        return f"cannot run {cli}: {e.strerror} (name quillet-cli with --cli PATH)"
    except subprocess.TimeoutExpired:
        return f"{cli} --version gave no answer in a minute"
    if proc.returncode != 0 or not proc.stdout.startswith(b"quillet-cli "):
        return f"{cli} is not quillet-cli: --version ended with status {proc.returncode}"
    return ""


def check_batch(cli: str, names: list, cwd: str, engine: str = "auto") -> dict:
    """Runs on a worker: the batch through the package when the worker has it (and `engine` lets
    it), else one quillet-cli for the batch. Raises when the CLI fails as a program (so that Dask
    runs the batch again) or when its output does not hold one object per name."""
    quillet = package_or_none(engine)
    if quillet is not None:
        return check_batch_in_process(quillet, names, cwd)
    proc = subprocess.run(
        [cli, "--json", "--files-from=-", "-0", "--prompt=yes", "--no-totals", "--no-progress"],
        input=b"".join(n + b"\0" for n in names),
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        cwd=cwd if os.path.isdir(cwd) else None,
        check=False,
    )
    if proc.returncode not in (0, 1, 2):
        raise RuntimeError(f"{cli} ended with status {proc.returncode}: {proc.stderr.decode(errors='replace')[-500:]}")
    lines = proc.stdout.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    if len(lines) != len(names):
        raise RuntimeError(f"{cli} wrote {len(lines)} results for {len(names)} files")
    counts = {"files": 0, "with_errors": 0, "with_warnings": 0, "ended_early": 0}
    for line in lines:
        count_record(counts, json.loads(line))
    return {"output": proc.stdout, "status": proc.returncode, "counts": counts}


def totals_line(counts: dict) -> str:
    return (f"quillet_dask: {counts['files']} files, {counts['with_errors']} with errors, "
            f"{counts['with_warnings']} with warnings, {counts['ended_early']} ended early")


def run(client, names: list, out_path: str, cli: str, batch: int, retries: int, engine: str = "auto") -> int:
    """Checks `names` through `client`, writes the results to out_path; returns the exit status."""
    from distributed import as_completed

    batches = [names[i:i + batch] for i in range(0, len(names), batch)]
    token = uuid.uuid4().hex
    cwd = os.getcwd()
    futures = [
        client.submit(check_batch, cli, b, cwd, engine, key=f"quillet-batch-{token}-{i}", retries=retries, pure=False)
        for i, b in enumerate(batches)
    ]
    index = {f.key: i for i, f in enumerate(futures)}
    totals = {"files": 0, "with_errors": 0, "with_warnings": 0, "ended_early": 0}
    status = 0
    partial = out_path + ".partial"
    # Results are written in batch order as soon as every batch before them is in; the file gets
    # its name only when it is complete.
    done = {}
    next_batch = 0
    with open(partial, "wb") as out:
        for future in as_completed(futures):
            i = index[future.key]
            try:
                done[i] = future.result()
            except Exception as e:  # a batch that failed on every try: nothing of it is written
                for f in futures:
                    f.cancel()
                print(f"quillet_dask: batch {i} failed: {e}", file=sys.stderr)
                out.close()
                os.unlink(partial)
                return EXIT_FAILED
            future.release()
            while next_batch in done:
                result = done.pop(next_batch)
                out.write(result["output"])
                status = max(status, result["status"])
                for k in totals:
                    totals[k] += result["counts"][k]
                next_batch += 1
    os.replace(partial, out_path)
    print(totals_line(totals), file=sys.stderr)
    return status


class Parser(argparse.ArgumentParser):
    """Usage errors end with 64, as the CLI's do: 2 means a check ended early."""

    def error(self, message):
        self.print_usage(sys.stderr)
        self.exit(EXIT_USAGE, f"{self.prog}: error: {message}\n")


def main(argv=None) -> int:
    parser = Parser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="Dask scheduler to use, e.g. tcp://10.0.0.1:8786 (default: a LocalCluster here)")
    parser.add_argument("--batch", type=int, default=200, metavar="N", help="files per task (default 200)")
    parser.add_argument("--engine", choices=("auto", "package", "cli"), default="auto",
                        help="how workers check: the quillet package in the worker, quillet-cli, or the package "
                             "where a worker has it (default)")
    parser.add_argument("--cli", default="quillet-cli", metavar="PATH",
                        help="quillet-cli on the workers (default: quillet-cli on their PATH)")
    parser.add_argument("--out", required=True, metavar="FILE", help="the JSON Lines result file")
    parser.add_argument("--all-files", action="store_true", help="every regular file of a directory, as -r --all-files")
    parser.add_argument("--workers", type=int, metavar="N", help="worker processes of the LocalCluster")
    parser.add_argument("--retries", type=int, default=2, metavar="N",
                        help="runs more of a batch whose CLI fails (a dead worker's batches are run again anyway)")
    parser.add_argument("paths", nargs="+", metavar="PATH", help="PNG files and directories")
    args = parser.parse_args(argv)
    if args.batch < 1:
        parser.error("--batch must be 1 or more")

    out_dir = os.path.dirname(os.path.abspath(args.out))
    if not os.access(out_dir, os.W_OK):
        parser.error(f"cannot write {args.out}: {out_dir} is not a writable folder")
    names = collect(args.paths, args.all_files)
    # A client closed while the scheduler is slow to answer leaves a timed-out future behind,
    # which asyncio reports with a traceback when it is collected; the run's outcome is already
    # said by then, in the tool's own lines.
    logging.getLogger("asyncio").setLevel(logging.CRITICAL)
    from distributed import Client, LocalCluster

    if args.scheduler:
        with Client(args.scheduler) as client:
            # Every worker is asked what it lacks before a batch goes out (one that dies meanwhile
            # is the batches' business: theirs are run again).
            try:
                answers = client.run(what_is_missing, args.cli, args.engine)
            except Exception:  # noqa: BLE001 - a worker lost while it answers
                answers = {}
            missing = sorted({m for m in answers.values() if m})
            for m in missing:
                print(f"quillet_dask: a worker: {m}", file=sys.stderr)
            if missing:
                return EXIT_FAILED
            return run(client, names, args.out, args.cli, args.batch, args.retries, args.engine)
    # The workers of a LocalCluster are this machine's: what they lack is known before one starts.
    missing = what_is_missing(args.cli, args.engine)
    if missing:
        print(f"quillet_dask: {missing}", file=sys.stderr)
        return EXIT_FAILED
    with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None) as cluster, Client(cluster) as client:
        return run(client, names, args.out, args.cli, args.batch, args.retries, args.engine)


if __name__ == "__main__":
    sys.exit(main())
