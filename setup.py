"""`pip install .` from a checkout: the package quillet, its extension built by CMake.

    python3 -m venv --system-site-packages venv        # or any environment with setuptools
    venv/bin/pip install --no-build-isolation .

The extension is built in Release with nothing else of the project (no programs, tests or
desktop window) and carries the inflate library it needs (libkestrane.so.1) beside it, so the
package works wherever it is installed. Needs cmake, a C++20 compiler and pybind11-dev, which
scripts/setup.sh installs; --no-build-isolation takes setuptools from the system, as Debian has
no pyproject build backend for CMake.
"""

import glob
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))
# Beside the CMake build folders (not in build/, the usual one of them); QUILLET_PIP_BUILD_DIR
# names another.
BUILD_DIR = os.path.abspath(os.environ.get("QUILLET_PIP_BUILD_DIR", os.path.join(ROOT, "build-pip")))
os.makedirs(BUILD_DIR, exist_ok=True)


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(\s*\w+\s+VERSION\s+([0-9.]+)", f.read()).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        out = os.path.abspath(os.path.dirname(self.get_ext_fullpath(ext.name)))
        subprocess.run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DQUILLET_BUILD_GUI=OFF",
                        "-DQUILLET_BUILD_TESTS=OFF", "-DQUILLET_PYTHON_BESIDE=ON",
                        f"-DQUILLET_PYTHON3={sys.executable}"], check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(6, os.cpu_count() or 1)))
        subprocess.run(["cmake", "--build", build, "--target", "_quillet", "-j", jobs], check=True)
        os.makedirs(out, exist_ok=True)
        for module in glob.glob(os.path.join(build, "python", "quillet", "_quillet*.so")):
            shutil.copy2(module, out)
        # The real file under the name the extension asks for.
        shutil.copy2(os.path.realpath(os.path.join(build, "inflate", "libkestrane.so.1")),
                     os.path.join(out, "libkestrane.so.1"))


setup(
    name="quillet",
    version=project_version(),
    description="Checks PNG files for every deviation from the PNG rules, in memory or on disk",
    license="See LICENSE",
    packages=["quillet"],
    package_dir={"": "python"},
    package_data={"quillet": ["__init__.pyi", "py.typed"]},
    ext_modules=[Extension("quillet._quillet", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.9",
    zip_safe=False,
    options={"build": {"build_base": BUILD_DIR}, "egg_info": {"egg_base": BUILD_DIR}},
)
