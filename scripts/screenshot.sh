#!/usr/bin/env bash
# Makes the pictures of the desktop program for the README and docs/desktop.md under Xvfb:
#   docs/screenshot.png        the main window with a checked file and its complete log open
#   docs/screenshot-image.png  the main window and the image window on a file whose image data
#                              ends early (made here: a gradient cut off below its middle)
# Builds the desktop program if needed; the program grabs its own windows when
# QUILLET_SCREENSHOT names the picture to write.
#   scripts/screenshot.sh [file.png]     (the file for the first picture)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
file="${1:-$root/samples/crc-error.png}"

if [[ ! -x "$build/ui/quillet" ]]; then
  cmake -S "$root" -B "$build" -DQUILLET_BUILD_GUI=ON >&2
  cmake --build "$build" --target quillet -j 4 >&2
fi
mkdir -p "$root/docs"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The damaged file: 160 x 120 RGB, a colour gradient with a darker disc, filtered with Paeth,
# its IDAT data cut after about 60 % of the compressed stream.
python3 - "$work/cut-off.png" <<'PY'
import struct, sys, zlib
w, h = 160, 120
raw = bytearray()
for y in range(h):
    raw.append(0)
    for x in range(w):
        d = ((x - 95) ** 2 + (y - 50) ** 2) ** 0.5
        k = 0.55 if d < 34 else 1.0
        raw += bytes((int((40 + 200 * x / w) * k), int((60 + 160 * y / h) * k), int((220 - 120 * x / w) * k)))
data = zlib.compress(bytes(raw), 9)
data = data[: len(data) * 6 // 10]
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", data) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY

shoot() {  # output, view, file (relative to the folder it is run in, as a user would name it)
  rm -f "$1"
  (cd "$(dirname "$3")" && XDG_RUNTIME_DIR="$work" QUILLET_SCREENSHOT="$1" QUILLET_SCREENSHOT_VIEW="$2" \
    timeout 60 xvfb-run -a -s "-screen 0 1024x768x24" "$build/ui/quillet" "$(basename "$3")")
  [[ -s "$1" ]] || { echo "screenshot: no picture written to $1" >&2; exit 1; }
  echo "screenshot: $1"
}
shoot "$root/docs/screenshot.png" log "$file"
shoot "$root/docs/screenshot-image.png" image "$work/cut-off.png"
