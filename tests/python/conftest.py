"""Shared fixtures of the Python tests."""

import os
import subprocess

import pytest
from hypothesis import settings

# No example database on disk (the tests run from the build tree and from CI clones); no deadline,
# as the machine is shared; the same examples on every run, so that a result does not depend on luck.
settings.register_profile("zel", database=None, deadline=None, derandomize=True)
settings.load_profile("zel")


@pytest.fixture(scope="session")
def cpp_values():
    """Values of the C++ calls printed by the zel_python_reference helper, by (name, index)."""
    helper = os.environ.get("ZEL_PYTHON_REFERENCE")
    if not helper:
        pytest.skip("ZEL_PYTHON_REFERENCE not set (run through ctest)")
    out = subprocess.run([helper], check=True, capture_output=True, text=True).stdout
    values = {}
    for line in out.splitlines():
        name, index, value = line.split()
        values.setdefault(name, []).append(float.fromhex(value))
    return values
