"""SciPy's own tests of the functions zel offers under SciPy's names, run against zel.

The tests are loaded from the installed SciPy at test time (see scipy_conformance.py) and run in
a child interpreter, so that the substituting import stays out of this process.
"""

import os
import subprocess
import sys
from pathlib import Path

import scipy

import scipy_conformance_tables as tables

HERE = Path(__file__).resolve().parent
SCIPY_DIR = Path(scipy.__file__).resolve().parent


def test_scipy_suite_against_zel(tmp_path):
    from scipy_conformance import TEST_FILES

    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([str(HERE)] + [p for p in sys.path if p])
    cmd = [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", "-p",
           "scipy_conformance", "--rootdir", str(SCIPY_DIR.parent), "--confcutdir",
           str(SCIPY_DIR), "-W", "ignore", "--tb=line", "-rfE"]
    cmd += [str(SCIPY_DIR / f) for f in TEST_FILES]
    r = subprocess.run(cmd, env=env, cwd=str(tmp_path), capture_output=True, text=True)
    tail = "\n".join(r.stdout.splitlines()[-60:])
    assert r.returncode == 0, f"SciPy's tests against zel failed:\n{tail}\n{r.stderr[-2000:]}"


def test_tables_name_no_test_twice():
    assert not set(tables.EXPECTED_FAILURES) & set(tables.NOT_YET_SUPPORTED)
    for reason in list(tables.EXPECTED_FAILURES.values()) + list(tables.NOT_YET_SUPPORTED.values()):
        assert isinstance(reason, str) and reason
