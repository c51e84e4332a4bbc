#!/usr/bin/env bash
# Sets up the machine, builds everything with warnings as errors and runs every test.
# Extra arguments go to CMake; BUILD_DIR picks the build folder (default: build).
#   scripts/test.sh
#   BUILD_DIR=build-asan scripts/test.sh -DQUILLET_SANITIZE=ON
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
./scripts/setup.sh
build="${BUILD_DIR:-build}"
jobs="$(nproc)"
cmake -S . -B "$build" -DQUILLET_WERROR=ON -DQUILLET_BUILD_TESTS=ON -DQUILLET_BUILD_GUI=ON "$@"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
