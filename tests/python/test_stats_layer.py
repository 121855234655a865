"""zel.stats against NumPy, SciPy and statsmodels, and its bad inputs."""

import math
from fractions import Fraction

import numpy as np
import pytest
import scipy.stats

import zel.stats as zt

RNG = np.random.default_rng(17)
X = np.linspace(0.0, 9.0, 30)
Y = 1.5 - 0.75 * X + RNG.normal(0, 0.3, X.size)


def test_unweighted_line_fit_matches_linregress():
    fit = zt.line_fit(X, Y)
    ref = scipy.stats.linregress(X, Y)
    np.testing.assert_allclose([fit.intercept, fit.slope, fit.intercept_stderr, fit.slope_stderr],
                               [ref.intercept, ref.slope, ref.intercept_stderr, ref.stderr],
                               rtol=1e-12)
    np.testing.assert_allclose(fit.chi2, np.sum((Y - ref.intercept - ref.slope * X) ** 2),
                               rtol=1e-12)


def test_weighted_line_fit_matches_weighted_least_squares():
    sigma = 0.1 + 0.05 * np.arange(X.size) % 0.4
    fit = zt.line_fit(X, Y, sigma=sigma)
    design = np.column_stack([np.ones_like(X), X]) / sigma[:, None]
    coef, *_ = np.linalg.lstsq(design, Y / sigma, rcond=None)
    cov = np.linalg.inv(design.T @ design)
    np.testing.assert_allclose([fit.intercept, fit.slope], coef, rtol=1e-11)
    np.testing.assert_allclose([fit.intercept_stderr, fit.slope_stderr], np.sqrt(np.diag(cov)),
                               rtol=1e-11)
    # A scalar sigma of 1 and a vector of ones give the same bits.
    ones = zt.line_fit(X, Y, sigma=np.ones_like(X))
    assert repr(zt.line_fit(X, Y, sigma=1.0)) == repr(ones)


def test_even_line_fit_equals_the_general_fit():
    y = Y[:12]
    even = zt.line_fit_even(y, dx=0.5, x0=2.0)
    general = zt.line_fit(2.0 + 0.5 * np.arange(12), y)
    np.testing.assert_allclose([even.intercept, even.slope, even.slope_stderr],
                               [general.intercept, general.slope, general.slope_stderr], rtol=1e-12)
    bare = zt.line_fit_even(y, dx=0.5, with_stat=False)
    assert bare.slope_stderr == 0 and bare.chi2 == 0


def test_moments_match_scipy():
    m = zt.moments(Y)
    assert m.mean == pytest.approx(np.mean(Y), rel=1e-14)
    assert m.var == pytest.approx(np.var(Y, ddof=1), rel=1e-13)
    assert m.sdev == pytest.approx(np.std(Y, ddof=1), rel=1e-13)
    assert m.adev == pytest.approx(np.mean(np.abs(Y - Y.mean())), rel=1e-13)
    # The library's skewness and kurtosis use the n - 1 standard deviation.
    n = Y.size
    assert m.skew == pytest.approx(scipy.stats.skew(Y) * ((n - 1) / n) ** 1.5, rel=1e-12)
    assert m.kurtosis == pytest.approx((scipy.stats.kurtosis(Y) + 3) * ((n - 1) / n) ** 2 - 3,
                                       rel=1e-12)


def test_harmonic_regression_report_matches_ols():
    x = np.arange(48.0) * 0.7
    y = 3.0 + 2.0 * np.sin(2 * np.pi * x / 10) - 1.0 * np.cos(2 * np.pi * x / 10)
    y = y + RNG.normal(0, 0.4, x.size)
    r = zt.harmonic_regression(x, y, 10.0)
    design = np.column_stack([np.ones_like(x), np.sin(2 * np.pi * x / 10), np.cos(2 * np.pi * x / 10)])
    coef, rss, *_ = np.linalg.lstsq(design, y, rcond=None)
    dof = x.size - 3
    cov = np.linalg.inv(design.T @ design) * rss[0] / dof
    se = np.sqrt(np.diag(cov))
    tss = np.sum((y - y.mean()) ** 2)
    f = ((tss - rss[0]) / 2) / (rss[0] / dof)
    np.testing.assert_allclose(r.estimates, coef, rtol=1e-11)
    np.testing.assert_allclose(r.cov_matrix, cov, rtol=1e-9, atol=1e-14)
    np.testing.assert_allclose(r.std_error, se, rtol=1e-10)
    np.testing.assert_allclose(r.t_statistic, coef / se, rtol=1e-10)
    np.testing.assert_allclose(r.p_value, 2 * scipy.stats.t.sf(np.abs(coef / se), dof), rtol=1e-7)
    assert r.f_stat == pytest.approx(f, rel=1e-10)
    assert r.f_stat_pvalue == pytest.approx(scipy.stats.f.sf(f, 2, dof), rel=1e-7)
    assert r.r_squared == pytest.approx(1 - rss[0] / tss, rel=1e-12)
    assert r.adj_r_squared == pytest.approx(1 - (1 - r.r_squared) * (x.size - 1) / dof, rel=1e-12)
    assert r.amplitude == pytest.approx(np.hypot(coef[1], coef[2]), rel=1e-12)
    assert r.phase == pytest.approx(np.arctan(coef[2] / coef[1]), rel=1e-12)
    assert r.residual_std_error == pytest.approx(np.sqrt(rss[0] / dof), rel=1e-12)
    assert (r.sample_size, r.intercept, r.sin_coeff, r.cos_coeff) == (48, *r.estimates)
    text = r.summary()
    for label in ("intercept", "sin", "cos", "R-squared", "F-statistic", "Observations", "48"):
        assert label in text
    assert f"{r.estimates[1]:.6g}" in text


def test_sampled_harmonic_regression_equals_the_general_one():
    y = np.cos(2 * np.pi * np.arange(40) / 8) + 0.01 * np.sin(np.arange(40.0) ** 2)
    a = zt.harmonic_regression_sampled(y, 8)
    b = zt.harmonic_regression(np.arange(40.0), y, 8.0)
    np.testing.assert_allclose(a.estimates, b.estimates, rtol=1e-13, atol=1e-15)


def test_optimal_sampling_keeps_points_within_precision():
    s = zt.optimal_sampling(2.0, 0.3, 1.0, 0.01, 200)
    assert s.x[0] == 0 and s.x[-1] == pytest.approx(2 * np.pi) and np.all(np.diff(s.x) > 0)
    np.testing.assert_allclose(s.y, 1.0 + 2.0 * np.sin(s.x + 0.3), rtol=1e-14)
    dense = np.linspace(0, 2 * np.pi, 2001)
    interpolated = np.interp(dense, s.x, s.y)
    assert np.max(np.abs(interpolated - (1 + 2 * np.sin(dense + 0.3)))) < 0.05
    assert 5 < s.x.size < 201 and (s.amplitude, s.precision) == (2.0, 0.01)


@pytest.mark.parametrize(
    "call, error, text",
    [
        (lambda: zt.line_fit(X, Y[:-1]), ValueError, "same length"),
        (lambda: zt.line_fit([1, 2], [1, 2]), ValueError, "at least 3"),
        (lambda: zt.line_fit([1, 1, 1], [1, 2, 3]), ValueError, "zero spread"),
        (lambda: zt.line_fit(X, Y, sigma=0.0), ValueError, "sigma must be positive"),
        (lambda: zt.line_fit(X, Y, sigma=np.full(X.size, np.nan)), ValueError, "sigma"),
        (lambda: zt.line_fit(X, Y, sigma=np.ones(3)), ValueError, "same length"),
        (lambda: zt.line_fit(X, np.full(X.size, np.inf)), ValueError, "y must be finite"),
        (lambda: zt.line_fit(X, ["y"] * X.size), TypeError, "y must"),
        (lambda: zt.line_fit(X, Y + 1j), TypeError, "real numbers"),
        (lambda: zt.line_fit(X, np.full(X.size, 1e308)), ArithmeticError, "not finite"),
        (lambda: zt.line_fit_even([1.0], dx=1.0), ValueError, "at least 2"),
        (lambda: zt.line_fit_even([1.0, 2.0], dx=0.0), ValueError, "dx must not be 0"),
        (lambda: zt.moments([1.0]), ValueError, "at least 2"),
        (lambda: zt.moments([2.0, 2.0, 2.0]), ArithmeticError, "no skewness or kurtosis when the variance is 0"),
        (lambda: zt.moments([[1.0, 2.0]]), ValueError, "one-dimensional"),
        (lambda: zt.harmonic_regression(X[:3], Y[:3], 5.0), ValueError, "at least 4"),
        (lambda: zt.harmonic_regression(X, Y, 0.0), ValueError, "period must be positive"),
        (lambda: zt.harmonic_regression(X, Y, np.nan), ValueError, "period"),
        (lambda: zt.harmonic_regression(X, np.ones_like(X), 5.0), ArithmeticError, "variance = 0"),
        (lambda: zt.harmonic_regression_sampled(Y, 0), ValueError, "period"),
        (lambda: zt.harmonic_regression_sampled(Y, 2.5), TypeError, "period must be an integer"),
        (lambda: zt.optimal_sampling(1, 0, 0, 0.01, 2), ValueError, "base_sampling"),
        (lambda: zt.optimal_sampling(1, 0, 0, 0.01, 2**40), ValueError, "base_sampling"),
        (lambda: zt.optimal_sampling(1, 0, 0, 0.0, 64), ValueError, "precision"),
        (lambda: zt.optimal_sampling(np.inf, 0, 0, 0.1, 64), ValueError, "amplitude"),
    ],
)
def test_bad_input(call, error, text):
    with pytest.raises(error, match=text):
        call()


def exact_moments(data):
    """mean, adev, var, skew and kurtosis of the float data in exact rational arithmetic (the
    moments' definitions: n - 1 variance, skew and kurtosis over n var sdev and n var^2)."""
    fractions = [Fraction(v) for v in data]
    scale = max(f.denominator for f in fractions)  # a power of 2: every value times it is whole
    ints = [f.numerator * (scale // f.denominator) for f in fractions]
    n, total = len(ints), sum(ints)
    dev = [n * v - total for v in ints]  # n * scale * (x - mean)
    unit = Fraction(1, n * scale)
    s2, s3, s4 = (sum(d ** p for d in dev) * unit ** p for p in (2, 3, 4))
    var = s2 / (n - 1)
    return dict(mean=float(total * Fraction(1, scale) / n),
                adev=float(sum(abs(d) for d in dev) * unit / n), var=float(var),
                skew=float(s3 / (n * var)) / math.sqrt(float(var)),
                kurtosis=float(s4 / (n * var * var) - 3))


@pytest.mark.parametrize("offset, spread, n", [(1e6, 1e-3, 20000), (-1e9, 0.5, 3001),
                                               (1e12, 0.1, 1000), (0.0, 1.0, 17), (1e5, 1e-7, 2)])
def test_moments_are_exact_at_any_offset(offset, spread, n):
    data = offset + spread * np.random.default_rng(n).gamma(2.0, size=n)  # skewness sqrt(2)
    ref = exact_moments(data)
    m = zt.moments(data)
    assert m.mean == pytest.approx(ref["mean"], rel=2e-16)
    for name in ("adev", "var", "skew"):
        assert getattr(m, name) == pytest.approx(ref[name], rel=1e-13, abs=1e-300), name
    assert m.sdev == pytest.approx(math.sqrt(ref["var"]), rel=1e-13)
    assert m.kurtosis == pytest.approx(ref["kurtosis"], abs=1e-13 * (abs(ref["kurtosis"]) + 3))
