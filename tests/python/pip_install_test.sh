#!/bin/sh
# pip install from the checkout into a fresh environment, then the package imported from there,
# away from the source and build folders.
#   pip_install_test.sh PYTHON3 SOURCE_DIR WORK_DIR VERSION
set -eu
python=$1 src=$2 work=$3 version=$4
rm -rf "$work"
mkdir -p "$work"
"$python" -m venv --system-site-packages "$work/venv"
QUILLET_PIP_BUILD_DIR="$work/build" "$work/venv/bin/pip" install --no-build-isolation --no-deps -q "$src"
cd "$work"
"$work/venv/bin/python" - "$src" "$version" <<'PY'
import os, sys
import quillet
src, version = sys.argv[1], sys.argv[2]
assert quillet.__file__.startswith(os.path.join(os.getcwd(), "venv")), quillet.__file__
assert quillet.__version__ == version, quillet.__version__
good = quillet.check(os.path.join(src, "samples", "good.png"))
bad = quillet.check(os.path.join(src, "samples", "crc-error.png"))
assert good.ok and not bad.ok, (good, bad)
assert "crc-mismatch" in [m.code for c in bad.chunks for m in c.messages]
PY
