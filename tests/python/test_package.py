"""The package itself: version, layout and the warning class."""

import re
from pathlib import Path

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
