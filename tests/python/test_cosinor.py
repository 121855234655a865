"""zel.stats.cosinor: agreement with statsmodels on an exactly rounded design, the phase at large
times, y and sigma scaled towards the ends of the double range, and the memory of a 10^7-point
fit."""

import math
import subprocess
import sys
import textwrap

import mpmath
import numpy as np
import pytest
import statsmodels.api as sm

import zel.stats as zt

mpmath.mp.dps = 30
DBL_MIN, DBL_MAX = np.finfo(float).tiny, np.finfo(float).max


def exact_design(t, period, harmonics):
    """[1, cos(k w t), sin(k w t), ...] rounded once from 30-digit values of the angle."""
    cols = [np.ones(t.size)]
    p = mpmath.mpf(period)
    for k in range(1, harmonics + 1):
        angles = [2 * mpmath.pi * k * (mpmath.mpf(float(v)) / p) for v in t]
        cols += [np.array([float(mpmath.cos(a)) for a in angles]),
                 np.array([float(mpmath.sin(a)) for a in angles])]
    return np.column_stack(cols)


# (n, period, K, t0, span in periods, weighted): irregular times, Unix-epoch seconds with a
# period of one day, a short period far from 0, up to 12 harmonics.
CASES = [
    (60, 24.0, 1, 0.0, 3.0, False),
    (200, 24.0, 3, 0.0, 5.5, True),
    (500, 7.0, 6, 0.0, 9.0, False),
    (300, 86400.0, 2, 1.7e9, 5.0, True),
    (600, 86400.0, 12, 1.7e9, 10.0, False),
    (40, 1.0, 2, -50.0, 2.2, True),
    (1500, 0.001, 4, 1e3, 30.0, False),
    (25, 24.0, 1, 0.0, 0.6, False),  # less than a period
]


def case_data(idx):
    n, period, K, t0, span, weighted = CASES[idx]
    rng = np.random.default_rng(40 + idx)
    t = t0 + np.sort(rng.uniform(0, span * period, n))
    X = exact_design(t, period, K)
    beta = rng.normal(0, 2, 2 * K + 1)
    beta[0] = 5
    sigma = rng.uniform(0.2, 2.0, n) if weighted else None
    y = X @ beta + rng.normal(0, 1, n) * (sigma if weighted else 0.7)
    return t, y, sigma, X, period, K


@pytest.mark.parametrize("idx", range(len(CASES)))
def test_matches_statsmodels_on_the_exact_design(idx):
    t, y, sigma, X, period, K = case_data(idx)
    ref = (sm.WLS(y, X, weights=1 / sigma**2) if sigma is not None else sm.OLS(y, X)).fit()
    r = zt.cosinor(t, y, period, K, sigma=sigma)
    tol = dict(rtol=1e-10, atol=0)
    np.testing.assert_allclose(r.params, ref.params, **tol)
    np.testing.assert_allclose(r.bse, ref.bse, **tol)
    np.testing.assert_allclose(r.tvalues, ref.tvalues, **tol)
    np.testing.assert_allclose(r.pvalues, ref.pvalues, **tol)
    cov = ref.cov_params()
    np.testing.assert_allclose(r.cov_params, cov, rtol=1e-10, atol=1e-10 * np.max(np.diag(cov)))
    for got, want in ((r.fvalue, ref.fvalue), (r.f_pvalue, ref.f_pvalue), (r.rsquared, ref.rsquared),
                      (r.rsquared_adj, ref.rsquared_adj), (r.ssr, ref.ssr)):
        assert got == pytest.approx(want, rel=1e-10, abs=0)
    assert (r.nobs, r.df_resid) == (t.size, t.size - 2 * K - 1)
    # Amplitude, acrophase and their delta-method errors from the statsmodels fit.
    for k, h in enumerate(r.harmonics, start=1):
        b, g = ref.params[2 * k - 1], ref.params[2 * k]
        v = cov[2 * k - 1:2 * k + 1, 2 * k - 1:2 * k + 1]
        A = math.hypot(b, g)
        se_a = math.sqrt((b * b * v[0, 0] + 2 * b * g * v[0, 1] + g * g * v[1, 1])) / A
        se_phi = math.sqrt((g * g * v[0, 0] - 2 * b * g * v[0, 1] + b * b * v[1, 1])) / (A * A)
        assert h.amplitude == pytest.approx(A, rel=1e-10)
        assert h.acrophase == pytest.approx(math.degrees(math.atan2(g, b)), rel=1e-10)
        assert h.amplitude_se == pytest.approx(se_a, rel=1e-10)
        assert h.acrophase_se == pytest.approx(math.degrees(se_phi), rel=1e-10)


def test_times_a_whole_number_of_periods_later_give_the_same_fit():
    # t on a grid of 2^-6 s, so that t + j period is exact (below 2^47 s); 19676 days is about
    # 1.7e9 s.
    rng = np.random.default_rng(3)
    period = 86400.0
    t = np.sort(rng.integers(0, 5 * 86400 * 64, 400)) / 64.0
    y = 3 + 2 * np.cos(2 * np.pi * t / period - 1.1) + 0.5 * np.cos(4 * np.pi * t / period) \
        + rng.normal(0, 0.3, t.size)
    base = zt.cosinor(t, y, period, 2)
    for days in (19676, 10**9):
        later = zt.cosinor(t + days * period, y, period, 2)
        np.testing.assert_allclose(later.params, base.params, rtol=1e-13)
        np.testing.assert_allclose(later.bse, base.bse, rtol=1e-12)
        assert later.harmonics[0].acrophase == pytest.approx(base.harmonics[0].acrophase, rel=1e-13)


def base_fit(weighted):
    rng = np.random.default_rng(11)
    t = np.sort(rng.uniform(0, 48, 48))
    y = 10 + 3 * np.cos(2 * np.pi * t / 24 - 0.7) + rng.normal(0, 0.5, t.size)
    sigma = rng.uniform(0.5, 2.0, t.size) if weighted else np.ones(t.size)
    return t, y, sigma


# How each reported group scales when y is multiplied by s (power of s) and when sigma is.
GROUPS = {  # name: (values of the base fit, power for y, power for sigma)
    "params": (lambda r: r.params, 1, 0),
    "bse": (lambda r: r.bse, 1, 0),
    "cov_params": (lambda r: np.diag(r.cov_params), 2, 0),
    "ssr": (lambda r: np.array([r.ssr]), 2, -2),
    "amplitude": (lambda r: np.array([r.harmonics[0].amplitude, *r.harmonics[0].amplitude_ci,
                                      r.harmonics[0].amplitude_se]), 1, 0),
}
INVARIANT = ("tvalues", "pvalues", "fvalue", "f_pvalue", "rsquared", "rsquared_adj")


@pytest.mark.parametrize("weighted", [False, True])
@pytest.mark.parametrize("which", ["y", "sigma"])
@pytest.mark.parametrize("scale", [1e150, 1e-150, 1e200, 1e-200, 1e300, 1e-300])
def test_scaled_y_or_sigma_give_the_scaled_fit_or_name_the_overflow(scale, which, weighted):
    t, y, sigma = base_fit(weighted)
    base = zt.cosinor(t, y, 24.0, sigma=sigma)
    ys, ss = (y * scale, sigma) if which == "y" else (y, sigma * scale)
    # Where each group lands, in log10, to know whether the answer is representable.
    lo, hi = math.log10(DBL_MIN), math.log10(DBL_MAX)
    expected = None
    for get, py, ps in GROUPS.values():
        power = py if which == "y" else ps
        top = math.log10(np.max(np.abs(get(base)))) + power * math.log10(scale)
        if top > hi:
            expected = "overflow"
        elif top < lo:
            expected = expected or "underflow"
    if expected is not None:
        with pytest.raises(ArithmeticError) as info:
            zt.cosinor(t, ys, 24.0, sigma=ss)
        message = str(info.value)
        assert message.startswith("cosinor: ") and expected in message, message
        assert ("sigma" in message) == (which == "sigma"), message
        return
    r = zt.cosinor(t, ys, 24.0, sigma=ss)
    for name, (get, py, ps) in GROUPS.items():
        power = py if which == "y" else ps
        np.testing.assert_allclose(get(r), get(base) * scale**power if power >= 0
                                   else get(base) / scale**-power, rtol=1e-12, err_msg=name)
    for name in INVARIANT:
        np.testing.assert_allclose(getattr(r, name), getattr(base, name), rtol=1e-12, err_msg=name)
    assert r.harmonics[0].acrophase == pytest.approx(base.harmonics[0].acrophase, rel=1e-12)


def test_uniform_sigma_at_the_ends_of_the_range_is_the_unweighted_fit():
    t, y, _ = base_fit(False)
    plain = zt.cosinor(t, y, 24.0)
    for s in (1e-200, 1e200):
        # The weighted residual sum of squares, ssr / s^2, is out of range: reported as such.
        with pytest.raises(ArithmeticError, match="(over|under)flow of the weighted residual sum of squares"):
            zt.cosinor(t, y, 24.0, sigma=np.full(t.size, s))
    for s in (1e-150, 1e150):
        r = zt.cosinor(t, y, 24.0, sigma=np.full(t.size, s))
        np.testing.assert_allclose(r.params, plain.params, rtol=1e-13)
        np.testing.assert_allclose(r.bse, plain.bse, rtol=1e-13)
        assert r.ssr == pytest.approx(plain.ssr / s**2, rel=1e-13)


def test_numeric_failures_name_the_cause():
    t = np.arange(6.0)
    with pytest.raises(ArithmeticError, match="y has no spread"):
        zt.cosinor(t, np.full(6, 1e-300), 24.0)
    with pytest.raises(ArithmeticError, match="cannot separate"):
        zt.cosinor(t * 24, np.arange(6.0), 24.0)


MEMORY_CHILD = textwrap.dedent("""
    import numpy as np, zel.stats as zt
    n = 10**7
    t = np.arange(n) * 0.01
    y = 10 + 3 * np.cos(2 * np.pi * t / 24 - 0.7) + 0.5 * np.sin(1.3 * np.arange(n))
    def status(key):
        with open("/proc/self/status") as fh:
            return next(int(line.split()[1]) for line in fh if line.startswith(key))
    with open("/proc/self/clear_refs", "w") as fh:
        fh.write("5")  # the peak RSS restarts from the current RSS
    before = status("VmRSS:")
    r = zt.cosinor(t, y, 24.0)
    print(status("VmHWM:") - before, r.harmonics[0].amplitude)
""")


def test_ten_million_points_take_no_memory_beyond_the_input():
    try:
        with open("/proc/self/clear_refs", "w") as fh:
            fh.write("5")
    except OSError:
        pytest.skip("no /proc/self/clear_refs to reset the peak RSS")
    out = subprocess.run([sys.executable, "-c", MEMORY_CHILD], check=True, capture_output=True,
                         text=True).stdout.split()
    extra_kib, amplitude = int(out[0]), float(out[1])
    assert amplitude == pytest.approx(3.0, rel=1e-3)
    assert extra_kib < 10 * 1024, "%d KiB beyond the input" % extra_kib
