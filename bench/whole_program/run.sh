#!/usr/bin/env bash
# Whole-program comparison: `quillet-cli -q FILE...` against pngcheck (Debian package, inflates
# with zlib) on generated large PNGs, on 5000 small icons and on 5000 photographic thumbnails,
# timed with hyperfine in the same run; prints the time ratio pngcheck / quillet for each case
# (above 1: quillet is faster).
#
# Usage: bench/whole_program/run.sh [BUILD_DIR [PNG_DIR]]
#   BUILD_DIR  a build configured with -DQUILLET_BUILD_BENCH=ON (default: build-bench), Release
#              recommended
#   PNG_DIR    where the generated files are kept (default: /tmp/quillet-bench-pngs); they are
#              made by the bench target make_bench_pngs when missing
# Needs hyperfine and pngcheck (./scripts/setup.sh --bench installs both) and python3.
# BIG=1 also makes (once, about 20 s and 1.2 GB of memory) and times photo-200m.png, a photograph
# of about 230 MB of image data, in the one-big-file timing.
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build-bench}" && pwd)
pngs=${2:-/tmp/quillet-bench-pngs}
runs=${RUNS:-10}

make -C "$build" -j4 make_bench_pngs quillet_check_files idat_libdeflate >/dev/null

# quillet-cli once it can run quietly; until then the plain whole-check program of bench/.
quillet=$build/bench/quillet_check_files
for cli in "$build/cli/quillet-cli" "$here/build/cli/quillet-cli"; do
  if [[ -x $cli ]] && "$cli" --help 2>&1 | grep -q -- '-q'; then
    quillet=$cli
    break
  fi
done
echo "quillet: $quillet"
echo "pngcheck: $(command -v pngcheck)"

if [[ ! -f $pngs/icons/icon-4999.png || ! -f $pngs/thumbs/thumb-4999.png || ! -f $pngs/chunks-1m.png ]]; then
  echo "generating PNG files in $pngs ..."
  "$build/bench/make_bench_pngs" "$pngs"
fi

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

# compare NAME QUILLET_ARGS PNGCHECK_ARGS
compare() {
  local name=$1 qargs=$2 pargs=$3
  hyperfine -N -i --warmup 2 --runs "$runs" --style basic \
    --export-json "$results/$name.json" \
    -n "pngcheck $name" "pngcheck -q $pargs" \
    -n "quillet $name" "$quillet -q $qargs" >"$results/$name.log" 2>&1 || {
    cat "$results/$name.log"
    return 1
  }
  python3 - "$results/$name.json" "$name" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
p, q = r[0]["mean"], r[1]["mean"]
print(f"{sys.argv[2]:<16} pngcheck {p*1000:8.1f} ms   quillet {q*1000:8.1f} ms   ratio {p/q:5.2f}")
PY
}

for f in photo-8k photo-1m screen-8k screen-1m chunks-1m; do
  compare "$f" "$pngs/$f.png" "$pngs/$f.png"
done

# One big file on many cores: quillet-cli -q with -j 1 and -j 8 on the photograph, beside
# libdeflate's decode of the same image data on one core, with the data already in memory
# (targets: -j 8 at least 4 times faster than -j 1 and than libdeflate).
big_files=(photo-1m)
if [[ ${BIG:-0} == 1 ]]; then
  [[ -f $pngs/photo-200m.png ]] || "$build/bench/make_bench_pngs" --big "$pngs"
  big_files+=(photo-200m)
fi
for f in "${big_files[@]}"; do
  hyperfine -N --warmup 1 --runs "$runs" --style basic --export-json "$results/$f-j.json" \
    -n "quillet -j 1" "$quillet -q -j 1 $pngs/$f.png" -n "quillet -j 8" "$quillet -q -j 8 $pngs/$f.png" >"$results/$f-j.log" 2>&1 || {
    cat "$results/$f-j.log"
    exit 1
  }
  libdeflate=$("$build/bench/idat_libdeflate" "$pngs/$f.png" "$runs")
  python3 - "$results/$f-j.json" "$f" "$libdeflate" <<'PY'
import json, re, sys
r = json.load(open(sys.argv[1]))["results"]
lib = float(re.search(r"best ([0-9.]+) ms", sys.argv[3]).group(1))
for how, pick in (("best", min), ("mean", lambda t: sum(t) / len(t))):
    one, eight = (pick(x["times"]) * 1000 for x in r)
    print(f"{sys.argv[2]:<16} -j 1 {one:8.1f} ms   -j 8 {eight:8.1f} ms   libdeflate {lib:8.1f} ms   "
          f"-j 8 vs -j 1 {one/eight:5.2f}x   vs libdeflate {lib/eight:5.2f}x  ({how} of {len(r[0]['times'])})")
PY
done

# Memory against the number of chunks: maximum resident size of one check of the file of about a
# million one-byte IDAT chunks in each output form, and of the file of 100 000 in text mode
# (targets: under 32 MB quiet, 64 MB JSON, 200 MB text, 20 MB text for 100 000 chunks).
rss() {
  local label=$1
  shift
  /usr/bin/time -f "%M %e" -o "$results/rss" "$@" >/dev/null 2>&1 || true
  awk -v label="$label" '{ printf "%-22s max RSS %7.1f MB   %6.2f s\n", label, $1 / 1024, $2 }' "$results/rss"
}
if [[ $quillet == *quillet-cli ]]; then
  rss "chunks-1m -q" "$quillet" -q "$pngs/chunks-1m.png"
  rss "chunks-1m --json" "$quillet" --json "$pngs/chunks-1m.png"
  rss "chunks-1m text" "$quillet" "$pngs/chunks-1m.png"
  rss "chunks-100k text" "$quillet" "$pngs/chunks-100k.png"
  rss "chunks-1m pngcheck" pngcheck -q "$pngs/chunks-1m.png"
fi
# Names relative to the icon folder keep the command line below the kernel's 128 KiB per argument.
cd "$pngs/icons"
icons=$(ls icon-*.png | tr '\n' ' ')
compare "icons" "$icons" "$icons"
compare "icons-j8" "-j 8 $icons" "$icons"
cd "$pngs/thumbs"
thumbs=$(ls thumb-*.png | tr '\n' ' ')
compare "thumbs" "$thumbs" "$thumbs"
compare "thumbs-j8" "-j 8 $thumbs" "$thumbs"
