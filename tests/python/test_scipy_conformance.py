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

    missing = [f for f in TEST_FILES if not (SCIPY_DIR / f).is_file()]
    assert not missing, f"SciPy's test files are not installed: {missing}"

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


def test_substitution_reaches_the_test_code_only(tmp_path):
    """Every import form of the test code resolves zel's names to zel; SciPy's own modules and
    the names zel lacks stay SciPy's."""
    import scipy.signal
    import scipy.special
    import zel.signal
    import zel.special

    import scipy_conformance as sc

    probe = tmp_path / "probe.py"
    probe.write_text("from scipy.signal import lfilter, firwin\n"
                     "import scipy.signal as sig\n"
                     "from scipy import signal, special\n"
                     "import scipy.special\n"
                     "def inner():\n"
                     "    from scipy.signal import sosfilt\n"
                     "    return sosfilt\n")
    m = sc.load_substituted(probe, "zel_conformance_probe")
    try:
        for f, name in ((m.lfilter, "lfilter"), (m.sig.lfilter, "lfilter"),
                        (m.signal.lfilter, "lfilter"), (m.inner(), "sosfilt")):
            assert f.__wrapped__ is getattr(zel.signal, name)
        assert m.scipy.special.gammaln.__wrapped__ is zel.special.gammaln
        assert m.special.gammaln.__wrapped__ is zel.special.gammaln
        assert m.firwin is scipy.signal.firwin  # zel has no firwin
        assert scipy.signal.lfilter.__module__.startswith("scipy")  # SciPy's module untouched
        assert "sosfiltfilt" in sc.SUBSTITUTED and "linregress" in sc.SUBSTITUTED
    finally:
        sys.modules.pop("zel_conformance_probe", None)
