#!/usr/bin/env bash
# Builds the page (scripts/build-web.sh) and serves it on the loopback address for a local look:
#   scripts/serve-web.sh [PORT]        (default 8023), then open http://127.0.0.1:PORT/
# Any static server will do as well: the page is the files in build-web/site/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
port="${1:-8023}"
"$root/scripts/build-web.sh"
site="${BUILD_WEB_DIR:-$root/build-web}/site"
echo "serve-web: http://127.0.0.1:$port/ (Ctrl+C stops)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site"
