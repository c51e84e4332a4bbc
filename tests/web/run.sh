#!/usr/bin/env bash
# The page's browser tests, in two steps for CTest:
#   run.sh build WEB_BUILD_DIR   builds the WebAssembly module and the site (scripts/build-web.sh)
#                                and installs the test's npm packages from the lockfile
#   run.sh test WEB_BUILD_DIR    runs the tests in Chromium against WEB_BUILD_DIR/site
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
step="$1"
build="$2"
case "$step" in
  build)
    mkdir -p "$build"
    # One build at a time in the shared folder.
    exec 9>"$build/.lock"
    flock 9
    BUILD_WEB_DIR="$build" "$root/scripts/build-web.sh"
    # npm ci only when the lockfile changed since the last install.
    if ! cmp -s "$here/package-lock.json" "$here/node_modules/.quillet-lock" 2>/dev/null; then
      (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
      cp "$here/package-lock.json" "$here/node_modules/.quillet-lock"
    fi
    ;;
  test)
    cd "$here"
    QUILLET_SITE="$build/site" exec node --test --test-concurrency=1 ./*.test.mjs
    ;;
  *)
    echo "usage: run.sh build|test WEB_BUILD_DIR" >&2
    exit 64
    ;;
esac
