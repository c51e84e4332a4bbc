#!/usr/bin/env python3
"""Validates what quillet-cli --json writes against docs/quillet-cli-json.schema.json.

Usage: json_schema_test.py CLI SCHEMA SAMPLES_DIR [CORPUS_DIR]

The files: the sample files, small files made here (the bare signature, an unknown critical
chunk that asks, control and Latin-1 bytes, a zTXt chunk that cannot be decompressed, a file too
short for the signature, one that does not exist), and every *.png of the corpus when one is
named (it must then be there). Each output line must be valid, and the output as a whole must have shown a fatal stop, a
file that could not be opened, a prompt and every severity, so that the schema's branches meet
real output.
"""
import json
import os
import pathlib
import struct
import subprocess
import sys
import tempfile
import zlib

import jsonschema


def chunk(kind: bytes, data: bytes = b"", crc_xor: int = 0) -> bytes:
    crc = zlib.crc32(kind + data) ^ crc_xor
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


SIGNATURE = b"\x89PNG\r\n\x1a\n"
IHDR = chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0))
IDAT = chunk(b"IDAT", zlib.compress(b"\x00\x00"))
IEND = chunk(b"IEND")

FIXTURES = {
    "signature-only.png": SIGNATURE,
    "unknown-critical.png": SIGNATURE + IHDR + chunk(b"ABCD", b"\x01") + IDAT + IEND,
    "control-bytes.png": SIGNATURE + IHDR + chunk(b"tEXt", b"T\x00a\x1b[2Jb\x9b\xe9\r\n") + IDAT
    + chunk(b"a\x1bc\xe9") + IEND,
    "broken-ztxt.png": SIGNATURE + IHDR + chunk(b"zTXt", b"K\x00\x01") + chunk(b"IDAT", zlib.compress(b"\x00\x00"), 1)
    + IEND,
    "three-bytes.png": SIGNATURE[:3],
}


def main() -> int:
    cli, schema_path, samples = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3])
    corpus = pathlib.Path(sys.argv[4]) if len(sys.argv) > 4 else None
    schema = json.loads(pathlib.Path(schema_path).read_text(encoding="utf-8"))
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    validator = validator_class(schema)

    with tempfile.TemporaryDirectory() as tmp:
        files = sorted(str(p) for p in samples.glob("*.png"))
        for name, data in FIXTURES.items():
            path = os.path.join(tmp, name)
            with open(path, "wb") as out:
                out.write(data)
            files.append(path)
        files.append(os.path.join(tmp, "does-not-exist.png"))
        if corpus is not None:
            # A corpus that was named must be there: without it the test would pass unseen on less.
            if not corpus.is_dir():
                print(f"no corpus at {corpus} (set QUILLET_CORPUS_DIR)")
                return 1
            files += sorted(str(p) for p in corpus.rglob("*.png"))

        run = subprocess.run([cli, "--json", "-j", "4", *files], stdin=subprocess.DEVNULL, capture_output=True)
        if run.returncode not in (0, 1, 2):
            print(f"quillet-cli exited with {run.returncode}: {run.stderr.decode(errors='replace')}")
            return 1
        lines = run.stdout.decode("utf-8").splitlines()
        if len(lines) != len(files):
            print(f"{len(lines)} output lines for {len(files)} files")
            return 1

        failures = 0
        seen = {"fatal": 0, "unopened": 0, "prompt": 0, "severities": set(), "stdin": 0}
        for path, line in zip(files, lines):
            record = json.loads(line)
            errors = sorted(validator.iter_errors(record), key=lambda e: list(e.absolute_path))
            for error in errors[:5]:
                failures += 1
                where = "/".join(str(p) for p in error.absolute_path)
                print(f"{path}: {where}: {error.message[:300]}")
            if record.get("file") != path:
                failures += 1
                print(f"{path}: written as {record.get('file')!r}, out of argument order")
            seen["fatal"] += record.get("fatal") is not None
            seen["unopened"] += record.get("size") is None
            seen["prompt"] += bool(record.get("prompts"))
            for c in record.get("chunks", []):
                seen["severities"].update(m.get("severity") for m in c.get("messages", []))

        # Bytes read from standard input, when the program takes "-" for them, have no date.
        piped = subprocess.run([cli, "--json", "-"], input=FIXTURES["unknown-critical.png"], capture_output=True)
        if piped.returncode in (0, 1, 2) and piped.stdout:
            for line in piped.stdout.decode("utf-8").splitlines():
                for error in validator.iter_errors(json.loads(line)):
                    failures += 1
                    print(f"stdin: {error.message[:300]}")
                seen["stdin"] += 1

    missing = [k for k in ("fatal", "unopened", "prompt") if seen[k] == 0]
    if seen["severities"] != {0, 1, 2, 3}:
        missing.append(f"severities (only {sorted(seen['severities'])})")
    if missing:
        print("the output never showed: " + ", ".join(missing))
        failures += 1
    print(f"{len(files)} files, {seen['fatal']} fatal, {seen['unopened']} not opened, {seen['stdin']} from stdin, "
          f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
