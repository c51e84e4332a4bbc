#!/usr/bin/env bash
# The page's benchmark: the 6000 x 4000 photographs and the file of a million chunks of
# bench/make_bench_pngs checked in headless Chromium against quillet-cli, and the size of what the
# page loads. Needs a Release build with the benchmarks (build-bench) and the page's build.
#   bench/web/run.sh [BUILD_BENCH_DIR] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="$(cd "${1:-$root/build-bench}" && pwd)"
runs="${2:-5}"
web="${BUILD_WEB_DIR:-$root/build-web}"
"$root/tests/web/run.sh" build "$web" >/dev/null
pngs="$bench/bench-pngs"
[[ -f "$pngs/photo-8k.png" ]] || { mkdir -p "$pngs"; "$bench/bench/make_bench_pngs" "$pngs" >/dev/null; }
for f in quillet.wasm quillet.js worker.js app.js index.html style.css; do
  printf '%-14s %8d bytes, %8d gzip -9\n' "$f" "$(stat -c %s "$web/site/$f")" "$(gzip -9 -c "$web/site/$f" | wc -c)"
done
cd "$root/tests/web"
node "$root/bench/web/page_bench.mjs" "$web/site" "$bench/cli/quillet-cli" "$runs" \
  "$pngs/photo-8k.png" "$pngs/photo-1m.png" "$pngs/chunks-100k.png" "$pngs/chunks-1m.png"
