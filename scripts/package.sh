#!/usr/bin/env bash
# Builds the Debian packages of Quillet with CPack: quillet (the desktop program), quillet-cli,
# libkestrane1 and libkestrane-dev (and python3-quillet when the Python package is built), each
# with a -dbgsym package of its debug symbols.
#   scripts/package.sh                      # set up, build in build-package, package
#   BUILD_DIR=build scripts/package.sh --no-build   # package a build folder as it is
#   JOBS=4 scripts/package.sh                # build with 4 jobs (default: every core)
# The build takes Debian's compiler and linker flags (dpkg-buildflags, with every hardening
# feature). The packages are written to OUT_DIR (default: BUILD_DIR/packages); their paths are
# printed last, one a line.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-package}"
build="$(mkdir -p "$build" && cd "$build" && pwd)"
out="${OUT_DIR:-$build/packages}"

if [[ "${1:-}" != "--no-build" ]]; then
  "$root/scripts/setup.sh" >&2
  export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
  CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
  export CFLAGS CXXFLAGS LDFLAGS
  # Build type None: the flags are Debian's alone, as debhelper builds CMake projects.
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DQUILLET_BUILD_GUI=ON \
    -DQUILLET_BUILD_TESTS=OFF >&2
  cmake --build "$build" -j "${JOBS:-$(nproc)}" >&2
fi
mkdir -p "$out"
rm -f "$out"/*.deb "$out"/*.ddeb
# CPack stages the trees under OUT_DIR, so packaging leaves the build folder as it was.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >&2

# Two things CPack does otherwise than Debian, mended on the packages it wrote:
# - a package with a shared library gets maintainer scripts that run ldconfig; Debian runs it
#   through the trigger the package declares instead, so the scripts are taken out;
# - a -dbgsym package lists its files in md5sums by their staging paths, and has no
#   documentation folder; Debian's link theirs to the package they belong to (on which they
#   depend), and their .debug files are not executable.
repack() {  # PACKAGE-FILE FUNCTION: FUNCTION changes the unpacked tree in $tmp/pkg
  local tmp
  tmp="$(mktemp -d)"
  dpkg-deb -R "$1" "$tmp/pkg"
  "$2" "$tmp/pkg"
  (cd "$tmp/pkg" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z |
    xargs -0r md5sum >DEBIAN/md5sums)
  dpkg-deb --root-owner-group -Zxz --build "$tmp/pkg" "$1" >/dev/null
  rm -rf "$tmp"
}
no_ldconfig_scripts() { rm -f "$1/DEBIAN/postinst" "$1/DEBIAN/postrm"; }
debug_symbols_docs() {
  local name owner
  name="$(sed -n 's/^Package: //p' "$1/DEBIAN/control")"
  owner="${name%-dbgsym}"
  mkdir -p "$1/usr/share/doc"
  ln -s "$owner" "$1/usr/share/doc/$name"
  find "$1/usr/lib/debug" -type f -name '*.debug' -exec chmod 0644 {} +
}
shopt -s nullglob
for deb in "$out"/libkestrane1_*.deb; do repack "$deb" no_ldconfig_scripts; done
for ddeb in "$out"/*.ddeb; do repack "$ddeb" debug_symbols_docs; done
printf '%s\n' "$out"/*.deb "$out"/*.ddeb
