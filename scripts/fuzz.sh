#!/usr/bin/env bash
# Runs every libFuzzer target (or the ones named) for DURATION each, with the corpus and the kept
# inputs as seeds, and prints per target: executions, executions a second per worker, coverage,
# corpus size and findings. Findings are kept under the work folder; keep each as a named
# regression input (tests/zlibcheck/crashers/ or tests/inflate/crashers/, with a README line).
#   scripts/fuzz.sh 10m                       # every target, ten minutes each
#   scripts/fuzz.sh 2h check_fuzz check_png3_fuzz
# DURATION: seconds, or a number with s, m or h. Environment:
#   FUZZ_WORKERS  processes per target (default 4)
#   FUZZ_BUILD    build folder (default build-fuzz; configured with clang-14 when missing)
#   FUZZ_WORK     work folder: per target its grown corpus, findings and log (default /tmp/quillet-fuzz)
#   CORPUS        PNG corpus (default tests/corpus)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

usage() {
  echo "usage: scripts/fuzz.sh DURATION [TARGET...]   (targets: check_fuzz check_png3_fuzz inflate_fuzz inflate_steps_fuzz split_fuzz picture_fuzz repair_fuzz)" >&2
  exit 64
}
[ $# -ge 1 ] || usage
case "$1" in
  *h) seconds=$(( ${1%h} * 3600 )) ;;
  *m) seconds=$(( ${1%m} * 60 )) ;;
  *s) seconds=${1%s} ;;
  *) seconds=$1 ;;
esac
[[ "$seconds" =~ ^[0-9]+$ ]] && [ "$seconds" -gt 0 ] || usage
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(check_fuzz check_png3_fuzz inflate_fuzz inflate_steps_fuzz split_fuzz picture_fuzz repair_fuzz)

workers="${FUZZ_WORKERS:-4}"
build="${FUZZ_BUILD:-build-fuzz}"
work="${FUZZ_WORK:-/tmp/quillet-fuzz}"
corpus="${CORPUS:-$root/tests/corpus}"
[ -d "$corpus" ] || { echo "fuzz.sh: no corpus at $corpus (set CORPUS)" >&2; exit 1; }

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DQUILLET_BUILD_FUZZ=ON -DQUILLET_BUILD_GUI=OFF \
    -DQUILLET_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >/dev/null

summary=()
for target in "${targets[@]}"; do
  dir="$work/$target"
  mkdir -p "$dir/corpus" "$dir/findings"
  before=$(find "$dir/findings" -type f | wc -l)
  case "$target" in
    inflate_fuzz | inflate_steps_fuzz | split_fuzz)
      # Byte 0: the largest read, byte 1: the input buffer size, then a raw DEFLATE stream; seeded
      # with the kept inputs and with zlib's streams of a few kinds of data. split_fuzz takes a
      # third byte first (the piece size from byte 0, wrong guesses and threads from byte 2).
      options=(-max_len=65536)
      header="0 255"
      [ "$target" = split_fuzz ] && header="4 255 6"
      mkdir -p "$dir/zlib-seeds"
      python3 - "$dir/zlib-seeds" "$header" <<'PY'
import os, random, sys, zlib
random.seed(1)
kinds = {
    "noise": lambda n: bytes(int(random.gauss(0, 3)) & 255 for _ in range(n)),
    "text": lambda n: (b"the quick brown fox jumps over the lazy dog " * (n // 44 + 1))[:n],
    "skew": lambda n: bytes(min(int(random.expovariate(0.3)), 255) for _ in range(n)),
    "runs": lambda n: bytes((i // 97) % 7 for i in range(n)),
}
for name, make in kinds.items():
    for n in (300, 5000, 20000):
        for level in (1, 6, 9):
            c = zlib.compressobj(level, zlib.DEFLATED, -15)
            data = c.compress(make(n)) + c.flush()
            with open(os.path.join(sys.argv[1], f"{name}-{n}-{level}"), "wb") as f:
                f.write(bytes(int(b) for b in sys.argv[2].split()) + data)
PY
      seeds=("$root/tests/inflate/crashers" "$dir/zlib-seeds") ;;
    *)
      # Larger inputs add little coverage and, expanding a thousandfold, cost the most time.
      options=(-max_len=16384 "-dict=$root/fuzz/png.dict")
      seeds=("$root/fuzz/seeds" "$root/tests/zlibcheck/crashers" "$corpus") ;;
  esac
  echo "== $target: $seconds s, $workers workers, log $dir/log" >&2
  start=$(date +%s)
  "$build/fuzz/$target" -fork="$workers" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -artifact_prefix="$dir/findings/" \
    "${options[@]}" "$dir/corpus" "${seeds[@]}" >"$dir/log" 2>&1 || true
  elapsed=$(( $(date +%s) - start ))
  # Fork mode's status lines: "#EXECS: cov: C ft: F corp: N exec/s E oom/timeout/crash: a/b/c time: Ts ..."
  last=$(grep -E '^#[0-9]+: cov:' "$dir/log" | tail -1 || true)
  execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
  cov=$(sed -E 's/.* cov: ([0-9]+) .*/\1/' <<<"$last")
  ft=$(sed -E 's/.* ft: ([0-9]+) .*/\1/' <<<"$last")
  corp=$(sed -E 's/.* corp: ([0-9]+) .*/\1/' <<<"$last")
  execs=${execs:-0}
  [ "$elapsed" -gt 0 ] || elapsed=1
  per_worker=$(( execs / elapsed / workers ))
  findings=$(( $(find "$dir/findings" -type f | wc -l) - before ))
  line="$target: executions=$execs seconds=$elapsed workers=$workers exec/s/worker=$per_worker cov=${cov:-?} ft=${ft:-?} corpus=${corp:-?} findings=$findings"
  echo "$line"
  summary+=("$line")
  if [ "$findings" -gt 0 ]; then
    find "$dir/findings" -type f -newermt "@$start" | sed 's/^/  finding: /'
  fi
done
[ ${#summary[@]} -le 1 ] || { echo "== summary"; printf '%s\n' "${summary[@]}"; }
