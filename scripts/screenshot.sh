#!/usr/bin/env bash
# Makes docs/screenshot.png: the main window with a checked file and its complete log open.
# Builds the desktop program if needed and runs it under Xvfb; the program grabs its own windows
# when QUILLET_SCREENSHOT names the picture to write.
#   scripts/screenshot.sh [file.png]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
file="${1:-$root/samples/crc-error.png}"
out="$root/docs/screenshot.png"

if [[ ! -x "$build/ui/quillet" ]]; then
  cmake -S "$root" -B "$build" -DQUILLET_BUILD_GUI=ON >&2
  cmake --build "$build" --target quillet -j 4 >&2
fi
mkdir -p "$root/docs"
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
rm -f "$out"
XDG_RUNTIME_DIR="$runtime" QUILLET_SCREENSHOT="$out" \
  timeout 60 xvfb-run -a -s "-screen 0 1024x768x24" "$build/ui/quillet" "$file"
[[ -s "$out" ]] || { echo "screenshot: no picture written" >&2; exit 1; }
echo "screenshot: $out"
