#!/usr/bin/env bash
# Makes the page's screenshots in docs/ anew in headless Chromium (after building the page).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_WEB_DIR:-$root/build-web}"
BUILD_WEB_DIR="$build" "$root/tests/web/run.sh" build "$build"
cd "$root/tests/web" && node screenshots.mjs "$build/site" "$root" "$root/docs"
