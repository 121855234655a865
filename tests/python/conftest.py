"""Shared fixtures of the Python tests."""

import os
import subprocess

import pytest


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
