#!/usr/bin/env bash
# Checks an installed Quillet: the tree of `cmake --install` under a temporary prefix (install),
# or the Debian package of scripts/package.sh unpacked with dpkg-deb -x (package). Both programs
# are run from there, with nothing of the build folder on their library path.
#   installed_tree_test.sh install|package BUILD_DIR SOURCE_DIR VERSION GUI(ON|OFF) MAN(ON|OFF)
set -euo pipefail
mode="$1" build="$2" source="$3" version="$4" gui="$5" man="$6"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/quillet-$mode-XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
# The programs run with a home and settings of their own: a check from here must never reach
# the user's recent files or options.
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share" \
  XDG_CACHE_HOME="$tmp/home/.cache" XDG_STATE_HOME="$tmp/home/.local/state" XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
# The folder a program loads libkestrane.so.1 from, as the dynamic linker finds it.
kestrane_dir() { realpath "$(dirname "$(ldd "$1" | awk '/libkestrane\.so\.1/ {print $3}')")"; }

case "$mode" in
  install)
    cmake --install "$build" --prefix "$tmp/root" >/dev/null
    prefix="$tmp/root"
    ;;
  package)
    deb="$(BUILD_DIR="$build" OUT_DIR="$tmp/out" "$source/scripts/package.sh" --no-build 2>"$tmp/cpack.log")" ||
      { cat "$tmp/cpack.log" >&2; fail "scripts/package.sh"; }
    [[ -f "$deb" ]] || fail "no package written"
    info="$(dpkg-deb -f "$deb" Package Version Depends)"
    grep -qx "Package: quillet" <<<"$info" || fail "package name: $info"
    grep -qx "Version: $version" <<<"$info" || fail "package version: $info"
    if [[ "$gui" == ON ]]; then grep -q "libqt6widgets6" <<<"$info" || fail "no Qt dependency: $info"; fi
    dpkg-deb -x "$deb" "$tmp/root"
    prefix="$tmp/root/usr"
    ;;
  *) fail "mode $mode" ;;
esac

libdir="$(dirname "$(find "$prefix" -name 'libkestrane.so.1' | head -1)")"
[[ -n "$libdir" && -d "$libdir" ]] || fail "libkestrane.so.1 not installed"
expect=(bin/quillet-cli include/kestrane.h share/bash-completion/completions/quillet-cli)
[[ -e "$libdir/libkestrane.so" ]] || fail "no link-time name libkestrane.so"
[[ -f "$libdir/pkgconfig/kestrane.pc" ]] || fail "no kestrane.pc"
if [[ "$gui" == ON ]]; then
  expect+=(bin/quillet share/applications/quillet.desktop share/icons/hicolor/32x32/apps/quillet.png)
fi
if [[ "$man" == ON ]]; then expect+=(share/man/man1/quillet-cli.1 share/man/man1/quillet.1); fi
for f in "${expect[@]}"; do [[ -e "$prefix/$f" ]] || fail "missing $f"; done

# The command line, run from the tree: its version, a clean and a broken sample, and that it
# loads the installed kestrane rather than the build folder's.
cli="$prefix/bin/quillet-cli"
[[ "$("$cli" --version)" == "quillet-cli $version" ]] || fail "quillet-cli --version: $("$cli" --version)"
"$cli" -q "$source/samples/good.png" >/dev/null || fail "quillet-cli on good.png"
set +e
"$cli" -q "$source/samples/crc-error.png" >/dev/null
status=$?
set -e
[[ $status -eq 1 ]] || fail "quillet-cli on crc-error.png: status $status"
[[ "$(kestrane_dir "$cli")" == "$(realpath "$libdir")" ]] || fail "quillet-cli does not load the installed kestrane: $(ldd "$cli")"

# kestrane for other programs: compiled and linked through its pkg-config file.
cat >"$tmp/use.c" <<'C'
#include <kestrane.h>
#include <stdio.h>
int main(void) { printf("%u\n", (unsigned)INFL_GETRECORDSIZE()); return INFL_GETRECORDSIZE() > 0 ? 0 : 1; }
C
flags="$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs kestrane)" || fail "pkg-config kestrane"
# A sanitizer build's kestrane needs its runtime loaded first, by the program. (The output is
# taken whole before it is searched: with pipefail, grep -q ending first would make ldd's SIGPIPE
# the pipeline's status.)
sanitize=""
deps="$(ldd "$libdir/libkestrane.so.1")"
if grep -q libasan <<<"$deps"; then sanitize="-fsanitize=address,undefined"; fi
# shellcheck disable=SC2086
cc $sanitize "$tmp/use.c" -o "$tmp/use" $flags -Wl,-rpath,"$libdir" || fail "a program against kestrane.h and -lkestrane"
"$tmp/use" >/dev/null || fail "the program linked with kestrane"

if [[ "$man" == ON ]]; then
  for page in quillet-cli quillet; do
    grep -q "^\.TH \"$page\" \"1\"" "$prefix/share/man/man1/$page.1" || fail "man page $page"
  done
  # Every option of --help has its entry in the man page.
  for opt in $("$cli" --help | grep -o -- '--[a-z][a-z0-9-]*' | sort -u); do
    grep -qF -- "\\fB$opt\\fR" "$prefix/share/man/man1/quillet-cli.1" || fail "man quillet-cli lacks $opt"
  done
  if command -v man >/dev/null; then
    shown="$(man -l "$prefix/share/man/man1/quillet-cli.1" 2>/dev/null)" || fail "man quillet-cli"
    grep -q -- "--files-from" <<<"$shown" || fail "man quillet-cli shows no --files-from"
  fi
fi

# bash completion: the options of the program.
words="$(bash -c 'source "$1"; COMP_WORDS=(quillet-cli --col); COMP_CWORD=1; _quillet_cli 2>/dev/null; echo "${COMPREPLY[*]}"' _ \
  "$prefix/share/bash-completion/completions/quillet-cli")"
[[ "$words" == "--color=" ]] || fail "completion of --col: '$words'"

if [[ "$gui" == ON ]]; then
  desktop="$prefix/share/applications/quillet.desktop"
  grep -qx "MimeType=image/png;image/apng;" "$desktop" || fail "desktop entry MIME type"
  grep -qx "Icon=quillet" "$desktop" || fail "desktop entry icon"
  if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop" || fail "desktop-file-validate"; fi
  gui_bin="$prefix/bin/quillet"
  [[ "$("$gui_bin" --version)" == "quillet $version" ]] || fail "quillet --version"
  help="$("$gui_bin" --help)" || fail "quillet --help"
  [[ "${help%%$'\n'*}" == "Usage: quillet [FILE]" ]] || fail "quillet --help: $help"
  [[ "$(kestrane_dir "$gui_bin")" == "$(realpath "$libdir")" ]] || fail "quillet does not load the installed kestrane"
  # The whole desktop program without a display: it checks a sample, draws both windows into a
  # picture and ends.
  QT_QPA_PLATFORM=offscreen QUILLET_SCREENSHOT="$tmp/shot.png" timeout 60 "$gui_bin" "$source/samples/good.png" \
    >/dev/null 2>"$tmp/gui.log" || { cat "$tmp/gui.log" >&2; fail "quillet -platform offscreen"; }
  [[ -s "$tmp/shot.png" ]] || fail "quillet drew no picture"
  # The check it made went to the settings of this home, and only there.
  grep -q "RecentFiles" "$XDG_CONFIG_HOME/Quillet/Quillet.conf" || fail "quillet kept its recent files elsewhere"
fi
# The Python package, when the build has one: where Debian's python3 looks for it, imported from
# there with the installed kestrane. (A sanitizer build's module needs its runtime preloaded.)
pkg="$(find "$prefix" -path '*/dist-packages/quillet/__init__.py' | head -1)"
if [[ -n "$pkg" && -z "$sanitize" ]]; then
  site="$(dirname "$(dirname "$pkg")")"
  case "$mode" in
    install) [[ "$site" == "$prefix"/lib/python3.*/dist-packages ]] || fail "Python package in $site" ;;
    package) [[ "$site" == "$prefix/lib/python3/dist-packages" ]] || fail "Python package in $site" ;;
  esac
  got="$(cd "$tmp" && PYTHONPATH="$site" /usr/bin/python3 -c \
    'import quillet, sys; print(quillet.__version__, quillet.check(sys.argv[1]).ok, quillet.__file__)' \
    "$source/samples/good.png")" || fail "import quillet from $site"
  [[ "$got" == "$version True $site/quillet/__init__.py" ]] || fail "quillet from the tree: $got"
  module="$(ls "$site"/quillet/_quillet*.so)"
  [[ "$(kestrane_dir "$module")" == "$(realpath "$libdir")" ]] || fail "quillet does not load the installed kestrane"
fi
echo "ok: $mode tree under $prefix"
