#!/usr/bin/env bash
# Builds the page's WebAssembly module with Emscripten into build-web/ (or BUILD_WEB_DIR) and
# puts the page together there: build-web/site/ holds everything a static server needs.
#   scripts/build-web.sh [extra CMake arguments]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_WEB_DIR:-$root/build-web}"
# Emscripten's optimizer loads acorn from Debian's node-acorn.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  emcmake cmake -S "$root/web" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLET_WERROR=ON "$@" >/dev/null
fi
cmake --build "$build" -j "${WEB_JOBS:-$(nproc)}"
