"""zel.special against 40-digit references (special_reference.txt, written by
special_reference.py with mpmath): the largest error of each function in each region, in units
in the last place, within the bound of the table below.

Run as a script to print the table, with SciPy's errors beside zel's:
    PYTHONPATH=build/default/python /usr/bin/python3 tests/python/test_special_accuracy.py
"""

import collections
import pathlib

import numpy as np
import pytest

import zel.special as zs

REFERENCE = pathlib.Path(__file__).with_name("special_reference.txt")

# Largest error allowed, in ulps of the reference value, by function (the measured largest is
# 2 for each).
BOUNDS = {"gammainc": 4, "gammaincc": 4, "gammaln": 4, "betainc": 4}
# Regions where the bound differs from the function's: betainc with one of a, b far larger than
# the other (1e8 against 1e4), where the long continued fraction adds up its roundings.
REGION_BOUNDS = {("betainc", "large a, b, x near a/(a+b)"): 200}


def load():
    cases = collections.defaultdict(list)
    for line in REFERENCE.read_text().splitlines():
        name, region, values = line.split("|")
        if name not in BOUNDS:
            continue
        numbers = [float.fromhex(v) for v in values.split()]
        cases[(name, region)].append(numbers)
    return {key: np.array(rows) for key, rows in cases.items()}


def ulp_errors(got, ref):
    """|got - ref| in units of the spacing of doubles at ref (2^-1074 below the normal range)."""
    got = np.asarray(got, dtype=float)
    return np.abs(got - ref) / np.spacing(np.abs(ref))


def errors(module, name, rows):
    args, ref = rows[:, :-1], rows[:, -1]
    with np.errstate(all="ignore"):
        got = getattr(module, name)(*args.T)
    return ulp_errors(got, ref)


CASES = load() if REFERENCE.exists() else {}


@pytest.mark.parametrize("key", sorted(CASES), ids=["%s: %s" % k for k in sorted(CASES)])
def test_largest_error_by_region(key):
    name, region = key
    err = errors(zs, name, CASES[key])
    worst = int(np.argmax(err))
    bound = REGION_BOUNDS.get(key, BOUNDS[name])
    assert err[worst] <= bound, (name, region, CASES[key][worst].tolist(), err[worst])


def test_the_reference_covers_every_function():
    assert {name for name, _ in CASES} == set(BOUNDS)


def table():
    import scipy.special as sp
    print("| function | region | points | zel max ulp | SciPy max ulp |")
    print("|---|---|---|---|---|")
    for name, region in sorted(CASES, key=lambda k: (list(BOUNDS).index(k[0]), k[1])):
        rows = CASES[(name, region)]
        ours, theirs = errors(zs, name, rows).max(), errors(sp, name, rows)
        theirs = theirs[np.isfinite(theirs)].max() if np.isfinite(theirs).any() else np.inf
        nan = np.isnan(getattr(sp, name)(*rows[:, :-1].T)).sum()
        print("| %s | %s | %d | %.1f | %.3g%s |" % (name, region, len(rows), ours, theirs,
                                                   " (%d NaN)" % nan if nan else ""))


if __name__ == "__main__":
    table()
