"""zel.fit.fit on the catalog: parameters and covariance against scipy.optimize.curve_fit on
noisy curves, predictions and intervals, held parameters, and bad input."""

import numpy as np
import pytest
import mpmath
from scipy import optimize, stats

import zel.fit as zf


def student_t(level, dof):
    """The two-sided Student quantile at 40 digits."""
    with mpmath.workdps(40):
        tail = lambda t: mpmath.betainc(dof / 2, 0.5, 0, dof / (dof + t * t), regularized=True) / 2
        return float(mpmath.findroot(lambda t: tail(t) - (1 - mpmath.mpf(level)) / 2,
                                     stats.t.ppf((1 + level) / 2, dof)))


def grid(lo, hi, n=40, log=False):
    return np.geomspace(lo, hi, n) if log else np.linspace(lo, hi, n)


# (model, textbook formula, truth, x); the noise is a fixed 2 % of the curve's range.
CASES = [
    ("boltzmann", lambda x, a1, a2, x0, dx: a1 + (a2 - a1) / (1 + np.exp(-(x - x0) / dx)),
     [1, 5, 0.5, 0.8], grid(-4, 5)),
    ("logistic", lambda x, a1, a2, x0, p: a2 + (a1 - a2) / (1 + (x / x0) ** p),
     [1, 5, 2, 1.5], grid(0.05, 50, log=True)),
    ("richards", lambda x, a1, a2, x0, p, s: a2 + (a1 - a2) / (1 + (x / x0) ** p) ** s,
     [1, 5, 2, 1.5, 0.6], grid(0.05, 50, 60, log=True)),
    ("exponential_decay", lambda x, y0, a, t: y0 + a * np.exp(-x / t), [0.5, 3, 1.7], grid(0, 10)),
    ("exponential_decay2", lambda x, y0, a1, t1, a2, t2: y0 + a1 * np.exp(-x / t1) + a2 * np.exp(-x / t2),
     [0.5, 3, 0.4, 1.5, 3], grid(0, 20, 80)),
    ("exponential_rise", lambda x, y0, a, t: y0 + a * (1 - np.exp(-x / t)), [0.5, 3, 1.7], grid(0, 10)),
    ("michaelis_menten", lambda x, v, k: v * x / (k + x), [4, 1.3], grid(0.1, 20, log=True)),
    ("hill_binding", lambda x, b, k, h: b * x ** h / (k ** h + x ** h), [4, 1.3, 1.8],
     grid(0.05, 30, log=True)),
    ("gaussian", lambda x, y0, a, xc, w: y0 + a * np.exp(-(x - xc) ** 2 / (2 * w * w)),
     [0.2, 3, 1, 0.9], grid(-4, 6)),
    ("lorentzian", lambda x, y0, a, xc, w: y0 + a / (1 + ((x - xc) / w) ** 2), [0.2, 3, 1, 0.9],
     grid(-6, 8)),
    ("power_law", lambda x, a, b: a * x ** b, [2, -0.7], grid(0.1, 30, log=True)),
    ("weibull1", lambda x, b, c, d, e: c + (d - c) * np.exp(-np.exp(b * (np.log(x) - np.log(e)))),
     [1.3, 0.5, 4, 2], grid(0.05, 50, log=True)),
    ("weibull2", lambda x, b, c, d, e: c + (d - c) * (1 - np.exp(-np.exp(b * (np.log(x) - np.log(e))))),
     [1.3, 0.5, 4, 2], grid(0.05, 50, log=True)),
]


@pytest.mark.parametrize("name, f, truth, x", CASES, ids=[c[0] for c in CASES])
@pytest.mark.parametrize("weighted", [False, True])
def test_catalog_matches_curve_fit(name, f, truth, x, weighted):
    rng = np.random.default_rng(abs(hash(name)) % 2**32)
    y0 = f(x, *truth)
    y = y0 + 0.02 * np.ptp(y0) * rng.standard_normal(x.size)
    sigma = 0.02 * np.ptp(y0) * (1 + 0.5 * np.cos(np.arange(x.size))) if weighted else None
    r = zf.fit(name, x, y, sigma=sigma)
    assert r.converged, r.message
    assert len(r.parameter_names) == len(truth)
    popt, pcov = optimize.curve_fit(f, x, y, p0=r.params * (1 + 1e-3), sigma=sigma, method="lm",
                                    ftol=1e-15, xtol=1e-15, gtol=0, maxfev=100000)
    np.testing.assert_allclose(r.params, popt, rtol=1e-6, atol=1e-9)
    scale = np.sqrt(np.outer(np.diag(pcov), np.diag(pcov)))
    np.testing.assert_allclose(r.covariance, pcov, rtol=1e-4, atol=1e-6 * scale.max())
    np.testing.assert_allclose(r.stderr, np.sqrt(np.diag(pcov)), rtol=1e-4)
    # Intervals on n - p degrees of freedom (t from mpmath: SciPy 1.10's t.ppf is off by about
    # 1e-10 here); predictions are the fit's own values.
    t = student_t(0.95, x.size - len(truth))
    np.testing.assert_allclose(r.ci_upper, r.params + t * r.stderr, rtol=1e-12)
    yhat, lo, hi = r.predict(x)
    assert np.array_equal(y - yhat, r.residuals)
    assert np.all(lo <= yhat) and np.all(yhat <= hi)


def test_held_parameter_and_bounds():
    x = grid(0.05, 50, log=True)
    y = 4 * x / (1.3 + x) + 0.01 * np.sin(7 * x)
    r = zf.fit("hill_binding", x, y, p0=[4, 1, 1], fixed=[False, False, True])
    assert r.params[2] == 1.0 and r.stderr[2] == 0.0 and r.dof == x.size - 2
    mm = zf.fit("michaelis_menten", x, y)
    np.testing.assert_allclose(r.params[:2], mm.params, rtol=1e-7)
    b = zf.fit("hill_binding", x, y, bounds=([0, 0, 1.1], [10, 10, 3]))
    assert b.params[2] == 1.1 and b.converged
    assert b.effective_x(0.5)[0] == pytest.approx(b.params[1], rel=1e-12)


@pytest.mark.parametrize("call, error, text", [
    (lambda: zf.fit("gompertz", [1, 2, 3], [1, 2, 3]), ValueError, "model must be one of"),
    (lambda: zf.fit(3, [1, 2, 3], [1, 2, 3]), TypeError, "model must be"),
    (lambda: zf.fit("gaussian", grid(-1, 1), grid(-1, 1), p0=[1, 2]), ValueError,
     "p0 must hold 4 values"),
    (lambda: zf.fit("power_law", grid(-1, 1), grid(-1, 1)), ValueError, "outside the model's domain"),
    (lambda: zf.fit("gaussian", grid(-1, 1), grid(-1, 1), fixed=[True] * 4), ValueError,
     "none is left to fit"),
    (lambda: zf.fit("gaussian", grid(-1, 1), np.exp(-grid(-1, 1) ** 2)).effective_x(0.5),
     ValueError, "no two asymptotes"),
])
def test_bad_input(call, error, text):
    with pytest.raises(error) as info:
        call()
    assert text in str(info.value)


def test_results_pickle_and_deep_copy():
    import copy
    import pickle

    x = grid(-4, 6)
    r = zf.fit("gaussian", x, 0.2 + 3 * np.exp(-(x - 1) ** 2 / 1.62) + 0.01 * np.sin(9 * x))
    for back in (pickle.loads(pickle.dumps(r)), copy.deepcopy(r)):
        assert back.model == r.model and back.parameter_names == r.parameter_names
        assert np.array_equal(back.params, r.params) and np.array_equal(back.covariance, r.covariance)
        assert back.status == r.status and back.message == r.message and back.aic == r.aic
        assert np.array_equal(back.predict(x)[1], r.predict(x)[1])
    # A callable's result keeps its numbers; its model does not travel.
    c = pickle.loads(pickle.dumps(zf.fit(lambda x, a, b: a + b * x, x, 2 + 3 * x, p0=[1, 1])))
    np.testing.assert_allclose(c.params, [2, 3])
    with pytest.raises(ArithmeticError, match="no fitted model"):
        c.predict(x)
