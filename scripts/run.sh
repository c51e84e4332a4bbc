#!/usr/bin/env bash
# Builds quillet-cli if needed and runs it with the given arguments:
#   scripts/run.sh samples/good.png
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
{
  "$root/scripts/setup.sh"
  if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  cmake --build "$build" --target quillet-cli -j "$(nproc)"
} >&2
exec "$build/cli/quillet-cli" "$@"
