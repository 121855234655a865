"""The package itself: version, layout and the warning class."""

import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

import zel


def test_version_is_the_library_version():
    cmake = Path(__file__).resolve().parents[2] / "CMakeLists.txt"
    match = re.search(r"project\(zel VERSION ([0-9.]+)", cmake.read_text())
    assert match and zel.__version__ == match.group(1)


def test_subject_modules_and_warning_class():
    for module in (zel.special, zel.fit, zel.stats, zel.signal):
        assert module.__all__ == sorted(module.__all__)
    assert issubclass(zel.ZelWarning, UserWarning)
    assert "gammaincc" in zel.special.__all__


@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""),
                    reason="AddressSanitizer reserves more address space than the limit allows")
def test_allocation_failure_is_memory_error():
    # A child with its address space capped 256 MiB above what it uses: the library's 512 MiB
    # grid cannot be allocated.
    code = (
        "import resource, zel.fit\n"
        "used = int(open('/proc/self/statm').read().split()[0]) * resource.getpagesize()\n"
        "resource.setrlimit(resource.RLIMIT_AS, (used + 2**28, resource.RLIM_INFINITY))\n"
        "try:\n"
        "    zel.fit.equal_grid(0.0, 1.0, 2**26)\n"
        "except MemoryError as e:\n"
        "    print('MemoryError', e)\n"
    )
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert run.stdout.startswith("MemoryError zel: out of memory"), run.stdout + run.stderr
