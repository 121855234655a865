"""zel.stats.linregress and weighted_linregress: exact rational references at large offsets,
agreement with scipy.stats.linregress, the result tuple and the degenerate cases."""

import copy
import math
import pickle
import warnings
from fractions import Fraction

import numpy as np
import pytest
import scipy.stats
import scipy.stats._stats_mstats_common as scipy_common

import zel.stats as zt

RNG = np.random.default_rng(2024)


def exact_line(x, y, w=None):
    """Exact rational least-squares line of the float data (weights w, exact, or 1): slope,
    intercept, r^2, residual sum of squares, Sxx, weight total and means, all Fractions."""
    xs = [Fraction(v) for v in x]
    ys = [Fraction(v) for v in y]
    ws = [Fraction(1)] * len(xs) if w is None else [Fraction(v) for v in w]
    sw = sum(ws)
    xm = sum(wi * xi for wi, xi in zip(ws, xs)) / sw
    ym = sum(wi * yi for wi, yi in zip(ws, ys)) / sw
    # Integer sums of the centred data: every value scaled by the common denominator.
    sxx = sum(wi * (xi - xm) ** 2 for wi, xi in zip(ws, xs))
    sxy = sum(wi * (xi - xm) * (yi - ym) for wi, xi, yi in zip(ws, xs, ys))
    syy = sum(wi * (yi - ym) ** 2 for wi, yi in zip(ws, ys))
    b = sxy / sxx
    return dict(slope=b, intercept=ym - b * xm, r2=sxy * sxy / (sxx * syy), sign=sxy,
                ssr=syy - b * sxy, sxx=sxx, sw=sw, xm=xm, ym=ym)


def exact_linregress(x, y):
    """The fields of linregress from the exact rational line (p from the exact t)."""
    e = exact_line(x, y)
    n = len(x)
    se2 = e["ssr"] / ((n - 2) * e["sxx"])
    t = math.copysign(math.sqrt(e["slope"] ** 2 / se2), e["slope"])
    return dict(slope=float(e["slope"]), intercept=float(e["intercept"]),
                rvalue=math.copysign(math.sqrt(e["r2"]), e["sign"]), stderr=math.sqrt(se2),
                intercept_stderr=math.sqrt(se2 * (e["sxx"] / n + e["xm"] ** 2)), t=t, df=n - 2,
                scale=abs(float(e["ym"])) + abs(float(e["slope"] * e["xm"])))


def offset_line(offset, spread, n, y_offset, t):
    """x = offset + spread u (u uniform), y = y_offset + k u + N(0, 1), with k giving a t
    statistic near t."""
    u = RNG.uniform(size=n)
    k = t / math.sqrt(n / 12)
    return offset + spread * u, y_offset + k * u + RNG.normal(size=n)


# (offset of x, spread of x, points, offset of y, target t)
OFFSETS = [
    (1e6, 1e-3, 20000, 0.0, 4.0),
    (1e6, 6e-4, 20000, 0.0, 2.0),
    (1e6, 1e-3, 20000, 1e8, 6.0),
    (-3e7, 1.0, 3001, -5e5, 3.0),
    (1e9, 1e-2, 5000, 1e6, 8.0),
    (1e12, 0.5, 1000, 0.0, 5.0),
    (0.0, 1.0, 257, 0.0, -3.0),
    (1e5, 1e-6, 11, 3e3, 2.0),
    (2.5e6, 1e-2, 100003, -7.0, -6.0),
]


@pytest.mark.parametrize("offset, spread, n, y_offset, t", OFFSETS)
def test_linregress_is_exact_at_any_offset(offset, spread, n, y_offset, t):
    x, y = offset_line(offset, spread, n, y_offset, t)
    ref = exact_linregress(x, y)
    r = zt.linregress(x, y)
    for name in ("slope", "rvalue", "stderr", "intercept_stderr"):
        assert getattr(r, name) == pytest.approx(ref[name], rel=1e-13, abs=0), name
    # The intercept ym - b xm is conditioned by the sizes of ym and b xm.
    assert abs(r.intercept - ref["intercept"]) <= 1e-13 * ref["scale"]
    dist = scipy.stats.t(ref["df"])
    assert r.pvalue == pytest.approx(2 * dist.sf(abs(ref["t"])), rel=1e-11)
    assert zt.linregress(x, y, alternative="less").pvalue == pytest.approx(
        dist.cdf(ref["t"]), rel=1e-11)
    assert zt.linregress(x, y, alternative="greater").pvalue == pytest.approx(
        dist.sf(ref["t"]), rel=1e-11)


def test_linregress_is_exact_for_trends_and_outliers():
    # A sorted x (a time axis) with a steep trend in y; and x mostly near 0 with ten far
    # outliers that the sample the shift and provisional slope come from misses (it takes
    # every 15th point from the 8th, the outliers sit at 400 k + 3), so that the first pass
    # cancels and a second pass about its means and slope gives the result.
    i = np.arange(300000, dtype=np.float64)
    far = np.where(np.arange(4000) % 400 == 3, 1e9, 0.0) + RNG.normal(size=4000) * 1e-3
    for x, y in [(5e8 + i / 100, 1e4 + 2 * i + RNG.normal(size=i.size)),
                 (far, 3e-9 * far + 1e5 + RNG.normal(size=far.size))]:
        ref = exact_linregress(x, y)
        r = zt.linregress(x, y)
        for name in ("slope", "rvalue", "stderr", "intercept_stderr"):
            assert getattr(r, name) == pytest.approx(ref[name], rel=1e-13, abs=0), name
        assert abs(r.intercept - ref["intercept"]) <= 1e-13 * ref["scale"]


@pytest.mark.parametrize("offset, spread, n", [(1e6, 1e-3, 4000), (-2e8, 5e-2, 1001), (0.0, 3.0, 50)])
def test_weighted_linregress_is_exact_at_any_offset(offset, spread, n):
    x, y = offset_line(offset, spread, n, 1e7, 5.0)
    sigma = np.array([0.25, 0.5, 1.0, 2.0, 0.75])[np.arange(n) % 5]  # exact 1 / sigma^2
    e = exact_line(x, y, [1 / Fraction(s) ** 2 for s in sigma])
    s2 = e["ssr"] / (n - 2)
    r = zt.weighted_linregress(x, y, sigma)
    assert r.slope == pytest.approx(float(e["slope"]), rel=1e-13, abs=0)
    assert abs(r.intercept - float(e["intercept"])) <= 1e-13 * (
        abs(float(e["ym"])) + abs(float(e["slope"] * e["xm"])))
    assert r.rvalue == pytest.approx(math.copysign(math.sqrt(e["r2"]), e["sign"]), rel=1e-13)
    assert r.chi_square == pytest.approx(float(e["ssr"]), rel=1e-13)
    assert r.stderr == pytest.approx(math.sqrt(s2 / e["sxx"]), rel=1e-13)
    assert r.intercept_stderr == pytest.approx(
        math.sqrt(s2 * (1 / e["sw"] + e["xm"] ** 2 / e["sxx"])), rel=1e-13)
    assert r.covariance == pytest.approx(float(-s2 * e["xm"] / e["sxx"]), rel=1e-13)
    absolute = zt.weighted_linregress(x, y, sigma, absolute_sigma=True)
    assert absolute.stderr == pytest.approx(math.sqrt(1 / e["sxx"]), rel=1e-13)


@pytest.mark.parametrize("seed, n, rho", [(1, 10, 0.5), (2, 100, -0.2), (3, 1000, 0.05),
                                          (4, 33, 0.95), (5, 100000, 0.001)])
@pytest.mark.parametrize("alternative", ["two-sided", "less", "greater"])
def test_linregress_matches_scipy_on_random_data(seed, n, rho, alternative):
    rng = np.random.default_rng(seed)
    x = rng.normal(3.0, 2.0, n)
    y = rho * x + math.sqrt(1 - rho * rho) * rng.normal(size=n) - 1.5
    r = zt.linregress(x, y, alternative=alternative)
    ref = scipy.stats.linregress(x, y, alternative=alternative)
    np.testing.assert_allclose(r[:3] + (r.stderr, r.intercept_stderr),
                               ref[:3] + (ref.stderr, ref.intercept_stderr), rtol=1e-12)
    assert r.pvalue == pytest.approx(ref.pvalue, rel=1e-10, abs=1e-300)


def test_result_is_scipys_tuple():
    x, y = np.arange(10.0), np.arange(10.0) ** 1.5
    r = zt.linregress(x, y)
    slope, intercept, rvalue, pvalue, stderr = r
    assert (slope, intercept, rvalue, pvalue, stderr) == (r.slope, r.intercept, r.rvalue,
                                                          r.pvalue, r.stderr)
    assert isinstance(r, tuple) and len(r) == 5 and r[-1] == r.stderr and r[1:3] == (
        intercept, rvalue)
    assert np.asarray(r).shape == (5,) and np.asarray(r).dtype == np.float64
    assert all(type(v) is np.float64 for v in (*r, r.intercept_stderr))
    assert r._fields == ("slope", "intercept", "rvalue", "pvalue", "stderr")
    assert list(r.to_dict()) == list(r._fields) + ["intercept_stderr"]
    ref = scipy.stats.linregress(x, y)
    assert r.intercept_stderr == pytest.approx(ref.intercept_stderr, rel=1e-13)
    assert repr(r).startswith("LinregressResult(slope=") and "intercept_stderr=" in repr(r)
    for other in (pickle.loads(pickle.dumps(r)), copy.deepcopy(r), copy.copy(r)):
        assert other == r and other.intercept_stderr == r.intercept_stderr
        assert type(other) is type(r)
    with pytest.raises(AttributeError):
        r.slope = 1.0


@pytest.mark.parametrize("data", [
    np.array([[0, 1, 2, 3, 4.0], [1, 3, 2, 6, 5.0]]),  # rows x, y
    np.array([[0, 1], [1, 3], [2, 2], [3, 6], [4, 5.0]]),  # columns x, y
    np.array([[0, 1.0], [2, 5.0]]),  # 2 x 2: rows
])
def test_one_argument_form(data):
    assert zt.linregress(data) == pytest.approx(scipy.stats.linregress(data), rel=1e-13)


DEGENERATE = [
    ([0.0, 1.0], [3.0, 4.0]),  # two points
    ([0.0, 1.0], [1.0, 1.0]),  # two points, equal y
    ([1.0, 2.0, 3.0, 4.0], [5.0, 5.0, 5.0, 5.0]),  # y without spread
    ([1.0, 2.0, 3.0, 4.0], [2.0, 4.0, 6.0, 8.0]),  # exact fit
    ([4.0, 3.0, 2.0, 1.0, 0.5], [1.0, 3.0, 5.0, 7.0, 8.0]),  # exact fit, falling
]


@pytest.mark.parametrize("x, y", DEGENERATE)
@pytest.mark.parametrize("alternative", ["two-sided", "less", "greater"])
def test_degenerate_cases_follow_scipy(x, y, alternative):
    r = zt.linregress(x, y, alternative=alternative)
    with np.errstate(all="ignore"):
        ref = scipy.stats.linregress(x, y, alternative=alternative)
    # SciPy's exact fits have p near 1e-20 from its guard against 1 - r^2 = 0; zel's are 0.
    assert r.pvalue == pytest.approx(ref.pvalue, abs=1e-15)
    assert r.stderr == pytest.approx(ref.stderr, abs=1e-15 * abs(ref.slope))
    assert r.intercept_stderr == pytest.approx(ref.intercept_stderr, abs=1e-15 * abs(ref.slope))
    np.testing.assert_allclose(r[:3], ref[:3], rtol=1e-14, atol=1e-300)
    assert all(np.isfinite(r)) and np.isfinite(r.intercept_stderr)


@pytest.mark.parametrize("call, text", [
    (lambda: zt.linregress([], []), "at least 2 points"),
    (lambda: zt.linregress([1.0], [2.0]), "at least 2 points"),
    (lambda: zt.linregress([1.0, 2.0, 3.0], [1.0, 2.0]), "same length"),
    (lambda: zt.linregress([2.0, 2.0, 2.0], [1.0, 2.0, 3.0]), "x has no spread"),
    (lambda: zt.linregress([0.0, 1.0, np.nan], [1.0, 2.0, 3.0]), r"data must be finite.*x\[2\]"),
    (lambda: zt.linregress(np.arange(3000.0), np.where(np.arange(3000) == 2999, np.inf, 1.0)),
     r"data must be finite.*y\[2999\]"),
    (lambda: zt.linregress([0.0, 1e-200, 2e-200], [1.0, 2.0, 3.0]), "underflows"),
    (lambda: zt.linregress(np.ones((3, 3))), r"shape \(2, N\) or \(N, 2\)"),
    (lambda: zt.linregress([1.0, 2.0, 3.0], [1.0, 2.0, 4.0], alternative="ekki"),
     "alternative must be 'less', 'greater' or 'two-sided'"),
    (lambda: zt.linregress([[1.0, 2.0]], [[1.0, 2.0]]), "one-dimensional"),
])
def test_bad_input_is_refused(call, text):
    with pytest.raises(ValueError, match=text):
        call()


def test_overflow_is_an_arithmetic_error():
    with pytest.raises(ArithmeticError, match="overflow"):
        zt.linregress([-1e300, 0.0, 1e300], [1.0, 2.0, 4.0])


SCIPY_DEPARTURES = {
    "test_nan_input": "non-finite data is refused rather than returned as NaN",
    "test_identical_x": "matches SciPy's message text; zel raises the same ValueError in its own words",
}


def scipy_regression_tests():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # SciPy's test module registers marks of its own
        from scipy.stats.tests import test_stats
    cls = test_stats.TestRegression
    return [(cls, name) for name in sorted(dir(cls)) if name.startswith("test_")]


@pytest.mark.parametrize("cls, name", scipy_regression_tests(), ids=lambda v: getattr(v, "__name__", v))
def test_scipys_own_linregress_tests(cls, name, monkeypatch):
    if name in SCIPY_DEPARTURES:
        pytest.skip(SCIPY_DEPARTURES[name])
    monkeypatch.setattr(scipy.stats, "linregress", zt.linregress)
    monkeypatch.setattr(scipy_common, "LinregressResult", zt.LinregressResult)
    getattr(cls(), name)()
