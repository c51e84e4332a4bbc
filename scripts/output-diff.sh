#!/bin/sh
# Compares the complete output of two quillet-cli builds, file by file: the complete log
# (text) and the JSON line, so that a change meant to keep every output can be shown to do so.
#
#   scripts/output-diff.sh OLD_CLI NEW_CLI [DIR_OR_FILE...] [-- EXTRA_OPTIONS...]
#
# Directories are searched recursively (every regular file, whatever its name). The default is
# tests/corpus and samples/. Prints the diff of each file that differs and exits 1 when any
# does, 0 when every output is identical.
set -u
if [ $# -lt 2 ]; then
  echo "usage: $0 OLD_CLI NEW_CLI [DIR_OR_FILE...] [-- EXTRA_OPTIONS...]" >&2
  exit 64
fi
old=$1 new=$2
shift 2
here=$(cd "$(dirname "$0")/.." && pwd)
targets=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do targets="$targets
$1"; shift; done
[ "${1:-}" = "--" ] && shift
[ -z "$targets" ] && targets="$here/tests/corpus
$here/samples"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
count=0
printf '%s\n' "$targets" | while IFS= read -r t; do [ -n "$t" ] && find "$t" -type f; done | sort > "$tmp/files"
while IFS= read -r f; do
  count=$((count + 1))
  for mode in "--log=complete --grid" "--json"; do
    # shellcheck disable=SC2086
    "$old" --prompt=yes $mode "$@" "$f" > "$tmp/a" 2>&1; echo "exit $?" >> "$tmp/a"
    # shellcheck disable=SC2086
    "$new" --prompt=yes $mode "$@" "$f" > "$tmp/b" 2>&1; echo "exit $?" >> "$tmp/b"
    if ! cmp -s "$tmp/a" "$tmp/b"; then
      echo "=== $f ($mode)"
      diff "$tmp/a" "$tmp/b" | head -40
      status=1
    fi
  done
done < "$tmp/files"
echo "$(wc -l < "$tmp/files") files compared" >&2
exit $status
