#!/usr/bin/env bash
# The batch case of the tests at full size: COUNT small PNG files (default 100 000) checked with
# -j JOBS (default 8) under `ulimit -n 64`. Prints the time taken and fails unless every file was
# checked, in argument order, with the expected result.
#   scripts/many_files.sh [COUNT] [JOBS]        (BUILD_DIR picks the build folder, default build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
count="${1:-100000}"
jobs="${2:-8}"
cli="$root/${BUILD_DIR:-build}/cli/quillet-cli"
[ -x "$cli" ] || { echo "many_files.sh: build quillet-cli first ($cli)" >&2; exit 1; }
dir="$(mktemp -d "${TMPDIR:-/tmp}/quillet-many-XXXXXX")"
trap 'rm -rf "$dir"' EXIT
python3 - "$dir" "$count" <<'PY'
import os, struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0))
       + chunk(b"gAMA", struct.pack(">I", 45455)) + chunk(b"IDAT", zlib.compress(b"\0\0")) + chunk(b"IEND", b""))
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    with open(os.path.join(folder, "%06d.png" % i), "wb") as f:
        f.write(png)
PY
cd "$dir"
start=$(date +%s.%N)
status=0
bash -c "ulimit -n 64; exec '$cli' -q -j $jobs [0-9]*.png" >out.txt 2>err.txt || status=$?
end=$(date +%s.%N)
expected=$(ls | grep -c '^[0-9]*\.png$')
good=$(grep -c ': chunks=4 errors=0 warnings=0$' out.txt || true)
ordered=$(sed 's/:.*//' out.txt | sort -c 2>/dev/null && echo yes || echo no)
printf '%s files, -j %s, ulimit -n 64: %.2f s, exit %s, %s checked clean, in order: %s\n' \
  "$count" "$jobs" "$(echo "$end - $start" | bc)" "$status" "$good" "$ordered"
tail -1 err.txt
[ "$status" = 0 ] && [ "$good" = "$expected" ] && [ "$ordered" = yes ]
