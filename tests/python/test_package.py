"""The package itself: version, layout and the warning class."""

import os
import re
import subprocess
import sys
from pathlib import Path

import numpy as np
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


def misaligned(values):
    """A float64 array at an odd byte offset of its buffer."""
    raw = np.zeros(8 * len(values) + 1, dtype=np.uint8)
    a = np.frombuffer(raw.data, dtype=np.float64, count=len(values), offset=1)
    assert not a.flags.aligned
    a.flags.writeable = True
    a[:] = values
    return a


def test_misaligned_arrays_are_read_as_copies():
    # Reading doubles through a misaligned pointer is undefined; the sanitizer build checks it.
    values = np.linspace(0.5, 3.0, 21)
    a = misaligned(values)
    assert zel.special.gammaln(a).tobytes() == zel.special.gammaln(values).tobytes()
    assert repr(zel.stats.moments(a)) == repr(zel.stats.moments(values))
    y = zel.fit.boltzmann(np.arange(21.0), 1, 5, 10, 2)
    assert repr(zel.fit.fit_sigmoid(misaligned(np.arange(21.0)), misaligned(y))) == repr(
        zel.fit.fit_sigmoid(np.arange(21.0), y))
    f = zel.signal.BlockFilter()
    f.set_lowpass("butterworth", 2, 50.0, 1000)
    g = zel.signal.BlockFilter()
    g.set_lowpass("butterworth", 2, 50.0, 1000)
    assert f.apply(a).tobytes() == g.apply(values).tobytes()
    with pytest.raises(ValueError, match="aligned"):
        zel.special.gammln(values, out=misaligned(values))
    # The ufuncs write a misaligned out= through NumPy's buffering.
    out = misaligned(np.zeros_like(values))
    zel.special.gammaln(values, out=out)
    assert out.tobytes() == zel.special.gammaln(values).tobytes()
