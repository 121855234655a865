"""Build of the zel package: the extension zel._zel comes from the project's CMake build.

The version is the one of project(zel VERSION ...) in CMakeLists.txt. CMake, a C++20 compiler,
pybind11 (Debian pybind11-dev) and NumPy must be installed; nothing is downloaded.
"""

import os
import re
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def library_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    match = re.search(r"project\(\s*zel\s+VERSION\s+([0-9][0-9.]*)", text)
    if not match:
        raise RuntimeError("no project(zel VERSION ...) in CMakeLists.txt")
    return match.group(1)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    """Configures the library with only the Python package enabled and builds target _zel."""

    def build_extension(self, ext):
        package_dir = Path(self.get_ext_fullpath(ext.name)).resolve().parent
        build_dir = Path(self.build_temp).resolve() / "cmake"
        build_dir.mkdir(parents=True, exist_ok=True)
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DZEL_BUILD_TESTS=OFF", "-DZEL_BUILD_EXAMPLES=OFF", "-DZEL_BUILD_BENCHMARKS=OFF",
            "-DZEL_BUILD_PYTHON=ON",
            f"-DPython_EXECUTABLE={sys.executable}",
            f"-DZEL_PYTHON_OUTPUT_DIR={package_dir.parent}",
        ]
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4")
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "_zel", "-j", jobs],
                       check=True)
        if not Path(self.get_ext_fullpath(ext.name)).exists():
            raise RuntimeError("the CMake build did not produce " + self.get_ext_fullpath(ext.name))


setup(version=library_version(), ext_modules=[CMakeExtension("zel._zel")],
      cmdclass={"build_ext": CMakeBuild})
