#!/usr/bin/env bash
# Checks an installed Quillet: the tree of `cmake --install` under a temporary prefix (install),
# or the Debian packages of scripts/package.sh installed by dpkg into a scratch root, checked with
# lintian and purged again (package). Both programs are run from there, with nothing of the build
# folder on their library path.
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
    BUILD_DIR="$build" OUT_DIR="$tmp/out" "$source/scripts/package.sh" --no-build >"$tmp/debs" 2>"$tmp/cpack.log" ||
      { cat "$tmp/cpack.log" >&2; fail "scripts/package.sh"; }
    packages=(quillet-cli libkestrane1 libkestrane-dev)
    if [[ "$gui" == ON ]]; then packages+=(quillet); fi
    # The Python package's, when the build has it.
    if ls "$tmp/out/python3-quillet_${version}_"*.deb >/dev/null 2>&1; then packages+=(python3-quillet); fi
    for p in "${packages[@]}"; do
      deb="$(ls "$tmp/out/${p}_${version}_"*.deb 2>/dev/null | head -1)"
      [[ -f "$deb" ]] || fail "no package $p: $(cat "$tmp/debs")"
      [[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "$p version: $(dpkg-deb -f "$deb" Version)"
      maintainer="$(dpkg-deb -f "$deb" Maintainer)"
      [[ "$maintainer" == *"<"*@*">" && "$maintainer" != *localhost* ]] || fail "$p maintainer: $maintainer"
    done
    deb_of() { ls "$tmp/out/${1}_${version}_"*.deb | head -1; }
    # Installed by dpkg into a scratch root of its own (whose database lacks the C library and Qt,
    # hence --force-depends): the packages go in together without a conflict between their files.
    mkdir -p "$tmp/root/var/lib/dpkg/info" "$tmp/root/var/lib/dpkg/updates" "$tmp/root/var/lib/dpkg/triggers"
    touch "$tmp/root/var/lib/dpkg/status"
    dpkg_root() { dpkg --root="$tmp/root" --force-depends --force-script-chrootless --log=/dev/null "$@"; }
    # shellcheck disable=SC2046
    dpkg_root -i $(for p in "${packages[@]}"; do deb_of "$p"; done) >"$tmp/dpkg.log" 2>&1 ||
      { cat "$tmp/dpkg.log" >&2; fail "dpkg --root -i"; }
    for p in "${packages[@]}"; do
      [[ "$(dpkg-query --admindir="$tmp/root/var/lib/dpkg" -W -f='${Status}' "$p")" == "install ok installed" ]] ||
        fail "$p is not installed in the scratch root"
      # Each package with its copyright file and its changelog.
      for f in copyright changelog.gz; do
        [[ -f "$tmp/root/usr/share/doc/$p/$f" ]] || fail "$p without usr/share/doc/$p/$f"
      done
    done
    depends_of() { dpkg-deb -f "$(deb_of "$1")" Depends; }
    for p in quillet-cli libkestrane-dev; do
      grep -qF "libkestrane1 (= $version)" <<<"$(depends_of "$p")" || fail "$p depends: $(depends_of "$p")"
    done
    grep -q "libc6" <<<"$(depends_of quillet-cli)" || fail "quillet-cli depends: $(depends_of quillet-cli)"
    if [[ "$gui" == ON ]]; then
      for d in qt6-qpa-plugins libqt6widgets6 "libkestrane1 (= $version)"; do
        grep -qF "$d" <<<"$(depends_of quillet)" || fail "quillet depends on no $d: $(depends_of quillet)"
      done
    fi
    # The library: its SONAME in the multiarch folder, a shlibs file for the packages that link
    # it, and ldconfig through a trigger rather than maintainer scripts.
    lib="$(deb_of libkestrane1)"
    dpkg-deb -e "$lib" "$tmp/control"
    grep -qx "libkestrane 1 libkestrane1 (>= $version)" "$tmp/control/shlibs" || fail "shlibs: $(cat "$tmp/control/shlibs")"
    grep -qx "activate-noawait ldconfig" "$tmp/control/triggers" || fail "no ldconfig trigger"
    [[ ! -e "$tmp/control/postinst" && ! -e "$tmp/control/postrm" ]] || fail "libkestrane1 has maintainer scripts"
    arch_dir="usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
    [[ -f "$tmp/root/$arch_dir/libkestrane.so.1" ]] || fail "libkestrane.so.1 not in $arch_dir"
    soname="$(readelf -d "$tmp/root/$arch_dir/libkestrane.so.1" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
    [[ "$soname" == "libkestrane.so.1" ]] || fail "SONAME $soname"
    # Stripped binaries without a search path of their own; their debug symbols apart.
    for f in "$tmp/root/usr/bin/"* "$tmp/root/$arch_dir/libkestrane.so.1"; do
      file -L "$f" | grep -q ", stripped" || fail "$f is not stripped"
      if readelf -d "$f" | grep -qE "RPATH|RUNPATH"; then fail "$f has an RPATH"; fi
    done
    for p in quillet-cli libkestrane1; do
      ls "$tmp/out/${p}-dbgsym_${version}_"*.ddeb >/dev/null 2>&1 || fail "no debug symbols package for $p"
    done
    # The programs of the packages find kestrane where the system would, here in the scratch root.
    export LD_LIBRARY_PATH="$tmp/root/$arch_dir"
    if [[ " ${packages[*]} " == *" python3-quillet "* ]]; then
      site="$tmp/root/usr/lib/python3/dist-packages"
      # A sanitizer build's module needs its runtimes loaded before the interpreter.
      preload="$(ldd "$site"/quillet/_quillet*.so | awk '/lib(asan|ubsan)\.so/ {print $3}' | paste -sd:)"
      imported="$(LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0 PYTHONPATH="$site" \
        python3 -c 'import quillet; print(quillet.__file__)')" || true
      [[ "$imported" == "$site/quillet/"* ]] || fail "the packaged Python package does not import: $imported"
    fi
    if command -v lintian >/dev/null; then
      # shellcheck disable=SC2046
      lintian --fail-on error --tag-display-limit 0 $(for p in "${packages[@]}"; do deb_of "$p"; done) "$tmp/out/"*.ddeb \
        >"$tmp/lintian.log" 2>&1 ||
        { cat "$tmp/lintian.log" >&2; fail "lintian finds errors"; }
      cat "$tmp/lintian.log"
    else
      echo "lintian is not installed: the packages were not checked with it (scripts/setup.sh installs it)"
    fi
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
if [[ "$man" == ON ]]; then expect+=(share/man/man1/quillet-cli.1.gz share/man/man1/quillet.1.gz); fi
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
    grep -q "^\.TH \"$page\" \"1\"" <<<"$(zcat "$prefix/share/man/man1/$page.1.gz")" || fail "man page $page"
  done
  # Every option of --help has its entry in the man page.
  for opt in $("$cli" --help | grep -o -- '--[a-z][a-z0-9-]*' | sort -u); do
    grep -qF -- "\\fB$opt\\fR" <<<"$(zcat "$prefix/share/man/man1/quillet-cli.1.gz")" || fail "man quillet-cli lacks $opt"
  done
  if command -v man >/dev/null; then
    shown="$(man -l "$prefix/share/man/man1/quillet-cli.1.gz" 2>/dev/null)" || fail "man quillet-cli"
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
if [[ "$mode" == package ]]; then
  # Removed again, the packages leave nothing behind.
  dpkg_root -P "${packages[@]}" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log" >&2; fail "dpkg --root -P"; }
  left=""
  if [[ -d "$tmp/root/usr" ]]; then left="$(find "$tmp/root/usr" -mindepth 1 -not -type d | head -5 || true)"; fi
  [[ -z "$left" ]] || fail "left after purging the packages: $left"
fi
echo "ok: $mode tree under $prefix"
