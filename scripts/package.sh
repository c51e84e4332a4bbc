#!/usr/bin/env bash
# Builds the Debian package of Quillet with CPack: quillet-cli, quillet, libkestrane with its
# header and pkg-config file, the man pages, the desktop entry and the bash completion.
#   scripts/package.sh                      # set up, build in build-package (Release), package
#   BUILD_DIR=build scripts/package.sh --no-build   # package a build folder as it is
# The .deb is written to OUT_DIR (default: BUILD_DIR/packages); its path is printed last.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-package}"
build="$(mkdir -p "$build" && cd "$build" && pwd)"
out="${OUT_DIR:-$build/packages}"

if [[ "${1:-}" != "--no-build" ]]; then
  "$root/scripts/setup.sh" >&2
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_GUI=ON -DQUILLET_BUILD_TESTS=OFF >&2
  cmake --build "$build" -j "$(nproc)" >&2
fi
mkdir -p "$out"
# CPack stages the tree under OUT_DIR, so packaging leaves the build folder as it was.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >&2
deb="$(ls -t "$out"/*.deb | head -1)"
echo "$deb"
