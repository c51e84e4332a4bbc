#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs. Safe to run again: it installs only what is
# missing. Runs apt-get directly as root, through sudo otherwise.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  zlib1g-dev libdeflate-dev
  clang-14 libclang-rt-14-dev
  xvfb xauth fonts-dejavu-core
  python3 python3-jsonschema
  scdoc dpkg-dev fakeroot file desktop-file-utils man-db lintian binutils
  python3-distributed
  pybind11-dev python3-dev python3-pytest python3-numpy python3-pil python3-pandas
  python3-venv python3-pip python3-setuptools
  emscripten node-acorn chromium
)
# Tools for the whole-program comparison; only with --bench.
BENCH_PACKAGES=(pngcheck hyperfine)

want=("${PACKAGES[@]}")
# The page's build and browser tests need Node.js with npm; one installed otherwise (a newer
# release from elsewhere, which brings its own npm) serves as well as Debian's.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then want+=(nodejs npm); fi
if [[ "${1:-}" == "--bench" ]]; then want+=("${BENCH_PACKAGES[@]}"); fi

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
$SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
