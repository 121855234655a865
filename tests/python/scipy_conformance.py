"""pytest plugin: SciPy's own test modules, loaded from the installed SciPy, run against zel.

Each selected test module of SciPy is executed with an ``__import__`` of its own: in the test code,
``scipy.signal``, ``scipy.special`` and ``scipy.stats`` (and ``scipy`` itself, for
``from scipy import signal``) resolve to proxies where every public name that zel's module of the
same subject exports under SciPy's name is zel's function; any other name is SciPy's. SciPy's own
modules are untouched, so SciPy's internals keep calling SciPy.

zel's functions are wrapped to record that they were called. A test that calls none is out of
scope and reported as skipped; tests whose code cannot name a substituted function at all are
deselected before they run (a cheap static pass over their code objects, their helpers and
their parameters). Every in-scope test must pass, except those listed in EXPECTED_FAILURES
(deliberate differences; a pass there is an error, so the table stays true) and in
NOT_YET_SUPPORTED (work in progress elsewhere; a pass there is reported in the summary).

Use: ``python -m pytest -p scipy_conformance --rootdir=<site-packages> <files>`` with this
directory and zel on PYTHONPATH; ZEL_CONFORMANCE_REPORT=<path> writes one JSON line per test.
"""

import builtins
import functools
import importlib.util
import json
import os
import sys
import types
from pathlib import Path

import pytest
import scipy

import zel.signal
import zel.special
import zel.stats

from scipy_conformance_tables import EXPECTED_FAILURES, NOT_YET_SUPPORTED

SCIPY_DIR = Path(scipy.__file__).resolve().parent

# The SciPy test files run against zel, relative to the scipy package.
TEST_FILES = [
    "signal/tests/test_signaltools.py",
    "signal/tests/test_filter_design.py",
    "signal/tests/test_savitzky_golay.py",
    "special/tests/test_basic.py",
    "special/tests/test_gammainc.py",
    "special/tests/test_data.py",
    "special/tests/test_loggamma.py",
    "special/tests/test_sf_error.py",
    "special/tests/test_mpmath.py",
    "special/tests/test_nan_inputs.py",
    "special/tests/test_spfun_stats.py",
    "stats/tests/test_stats.py",
    "stats/tests/test_mstats_basic.py",
]

# ---------------------------------------------------------------------------------------------
# Substitution

_called = set()  # names of the zel functions called since the last reset


def _recording(name, function):
    @functools.wraps(function)
    def wrapper(*args, **kwargs):
        _called.add(name)
        return function(*args, **kwargs)

    wrapper._zel_conformance_name = name
    return wrapper


def _substitutes(zel_module, scipy_module):
    """zel's public callables that SciPy's module also has under the same name, wrapped."""
    out = {}
    for name in getattr(zel_module, "__all__", dir(zel_module)):
        if name.startswith("_") or not hasattr(scipy_module, name):
            continue
        value = getattr(zel_module, name)
        if callable(value) and not isinstance(value, type):
            out[name] = _recording(f"{scipy_module.__name__.split('.')[-1]}.{name}", value)
    return out


class _Proxy(types.ModuleType):
    """A module whose own attributes are the substitutes; every other name is the real module's."""

    def __init__(self, real, overrides):
        super().__init__(real.__name__, getattr(real, "__doc__", None))
        self.__dict__.update(overrides)
        object.__setattr__(self, "_zel_conformance_real", real)

    def __getattr__(self, name):
        return getattr(self._zel_conformance_real, name)


def _proxies():
    import scipy.signal
    import scipy.special
    import scipy.stats

    subjects = {"signal": (zel.signal, scipy.signal), "special": (zel.special, scipy.special),
                "stats": (zel.stats, scipy.stats)}
    sub = {name: _Proxy(real, _substitutes(z, real)) for name, (z, real) in subjects.items()}
    top = _Proxy(scipy, sub)
    table = {"scipy": top}
    table.update({f"scipy.{name}": proxy for name, proxy in sub.items()})
    return table, sub


PROXIES, SUBJECT_PROXIES = _proxies()
SUBSTITUTED = {name for proxy in SUBJECT_PROXIES.values() for name in proxy.__dict__
               if hasattr(proxy.__dict__[name], "_zel_conformance_name")}

_real_import = builtins.__import__


def _import(name, globals=None, locals=None, fromlist=(), level=0):
    module = _real_import(name, globals, locals, fromlist, level)
    if level != 0 or not (name == "scipy" or name.startswith("scipy.")):
        return module
    if fromlist:
        return PROXIES.get(name, module)
    return PROXIES["scipy"]  # `import scipy.x[.y]` binds the top package


def load_substituted(path, modname=None):
    """Executes the test module at `path` with the substituting import, registered under
    `modname` (by default its dotted name in the scipy package); returns it."""
    if modname is None:
        relative = Path(path).resolve().relative_to(SCIPY_DIR.parent)
        modname = ".".join(relative.with_suffix("").parts)
    found = importlib.util.spec_from_file_location(modname, path)
    module = importlib.util.module_from_spec(found)
    module.__builtins__ = dict(vars(builtins), __import__=_import)
    sys.modules[modname] = module
    try:
        found.loader.exec_module(module)
    except BaseException:
        del sys.modules[modname]
        raise
    return module


class SubstitutedModule(pytest.Module):
    def _importtestmodule(self):
        mod = load_substituted(self.path)
        self.config.pluginmanager.consider_module(mod)
        return mod


def _selected(path):
    try:
        rel = Path(path).resolve().relative_to(SCIPY_DIR).as_posix()
    except ValueError:
        return False
    return rel in TEST_FILES


@pytest.hookimpl(tryfirst=True)
def pytest_pycollect_makemodule(module_path, parent):
    if _selected(module_path):
        return SubstitutedModule.from_parent(parent, path=module_path)
    return None


# ---------------------------------------------------------------------------------------------
# Static pre-selection: the names a test's code can reach.


def _code_names(code, out):
    out.update(code.co_names)
    for const in code.co_consts:
        if isinstance(const, types.CodeType):
            _code_names(const, out)
        elif isinstance(const, str):
            out.add(const)


_CALLABLES = (types.FunctionType, staticmethod, classmethod)


def _reachable_names(item):
    names = set()
    seen = set()
    namespace = vars(item.module)
    pending = [item.function]
    fixturedefs = getattr(item, "_fixtureinfo", None)
    if fixturedefs is not None:
        for defs in fixturedefs.name2fixturedefs.values():
            pending.extend(d.func for d in defs)
    if item.cls is not None:
        pending.extend(getattr(item.cls, n) for n in ("setup_method", "setup_class", "setUp")
                       if hasattr(item.cls, n))
    while pending:
        obj = pending.pop()
        obj = getattr(obj, "__func__", obj)
        obj = getattr(obj, "__wrapped__", obj)
        if id(obj) in seen:
            continue
        seen.add(id(obj))
        code = getattr(obj, "__code__", None)
        if code is None:
            continue
        new = set()
        _code_names(code, new)
        names |= new
        for n in new:
            inherited = getattr(item.cls, n, None) if item.cls is not None else None
            for target in (namespace.get(n), inherited):
                if hasattr(target, "_zel_conformance_name"):  # a substitute under another name
                    names.add(target.__name__)
                elif isinstance(target, _CALLABLES):
                    pending.append(target)
                elif isinstance(target, type):
                    pending.extend(v for v in vars(target).values() if isinstance(v, _CALLABLES))
    return names


def _holds_substitute(value, depth=0):
    if hasattr(value, "_zel_conformance_name"):
        return True
    if depth >= 3:
        return False
    if isinstance(value, (list, tuple, set, frozenset)):
        return any(_holds_substitute(v, depth + 1) for v in value)
    if isinstance(value, dict):
        return any(_holds_substitute(v, depth + 1) for v in value.values())
    attributes = getattr(value, "__dict__", None)  # a record holding the function (FuncData)
    if isinstance(attributes, dict) and not isinstance(value, (type, types.ModuleType)):
        return any(_holds_substitute(v, depth + 1) for v in attributes.values())
    return False


def _may_call_zel(item):
    callspec = getattr(item, "callspec", None)
    params = callspec.params.values() if callspec is not None else ()
    if any(_holds_substitute(v) or (isinstance(v, str) and v in SUBSTITUTED) for v in params):
        return True
    return bool(_reachable_names(item) & SUBSTITUTED)


def pytest_collection_modifyitems(session, config, items):
    if os.environ.get("ZEL_CONFORMANCE_ALL"):  # run every test (to check the pre-selection)
        return
    keep, drop = [], []
    for item in items:
        in_file = _selected(getattr(item, "path", ""))
        (keep if not in_file or _may_call_zel(item) else drop).append(item)
    if drop:
        config.hook.pytest_deselected(items=drop)
        items[:] = keep


# ---------------------------------------------------------------------------------------------
# Outcomes

_record = {}  # nodeid -> {"called": [...], "outcome": ..., "kind": ...}
_stale = []  # NOT_YET_SUPPORTED ids that passed


@pytest.hookimpl(hookwrapper=True, tryfirst=True)
def pytest_runtest_protocol(item, nextitem):
    _called.clear()
    yield


@pytest.hookimpl(hookwrapper=True, tryfirst=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    rep = outcome.get_result()
    if call.when != "call" or not _selected(item.path):
        if call.when == "setup" and rep.failed and _called:
            _record[item.nodeid] = {"called": sorted(_called), "outcome": "error",
                                    "kind": call.excinfo.typename if call.excinfo else ""}
        return
    nodeid = item.nodeid
    if not _called:
        if not rep.skipped:
            rep.outcome = "skipped"
            rep.longrepr = (str(item.path), 0, "out of scope: calls no zel function")
        return
    kind = call.excinfo.typename if call.excinfo is not None else ""
    message = str(call.excinfo.value).strip().splitlines()[:1] if call.excinfo is not None else []
    entry = {"called": sorted(_called), "kind": kind,
             "message": message[0][:160] if message else ""}
    if rep.skipped:
        entry["outcome"] = "xfail" if hasattr(rep, "wasxfail") else "skipped"
    elif nodeid in EXPECTED_FAILURES or nodeid in NOT_YET_SUPPORTED:
        reason = EXPECTED_FAILURES.get(nodeid) or NOT_YET_SUPPORTED[nodeid]
        if rep.failed:
            rep.outcome = "skipped"
            rep.wasxfail = reason
            entry["outcome"] = "xfail"
        elif nodeid in EXPECTED_FAILURES:
            rep.outcome = "failed"
            rep.longrepr = f"[XPASS(strict)] listed in EXPECTED_FAILURES ({reason}) but passes"
            entry["outcome"] = "xpass"
        else:
            _stale.append(nodeid)
            entry["outcome"] = "passed"
    else:
        entry["outcome"] = "failed" if rep.failed else "passed"
    _record[nodeid] = entry


def pytest_terminal_summary(terminalreporter):
    tr = terminalreporter
    counts = {}
    for entry in _record.values():
        counts[entry["outcome"]] = counts.get(entry["outcome"], 0) + 1
    tr.write_sep("=", "zel conformance")
    tr.write_line(f"tests calling zel: {len(_record)}  " +
                  "  ".join(f"{k}: {v}" for k, v in sorted(counts.items())))
    if _stale:
        tr.write_line("NOT_YET_SUPPORTED entries that now pass (remove them from the table):")
        for nodeid in _stale:
            tr.write_line(f"  {nodeid}")
    path = os.environ.get("ZEL_CONFORMANCE_REPORT")
    if path:
        with open(path, "w") as f:
            for nodeid, entry in _record.items():
                f.write(json.dumps(dict(entry, id=nodeid)) + "\n")
