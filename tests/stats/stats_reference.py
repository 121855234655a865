#!/usr/bin/python3
"""Reference values of zel::stats: scipy.stats.linregress, statsmodels WLS for the weighted
line, and statsmodels OLS/WLS on [1, cos, sin, ...] regressors for cosinor. Writes
stats_reference.inc beside this script.

Run: /usr/bin/python3 tests/stats/stats_reference.py
"""
import os

import mpmath
import numpy as np
import statsmodels.api as sm
from scipy import stats

mpmath.mp.dps = 60


def exact_line(x, y, sigma):
    """linregress fields and the weighted-line fields in 60-digit arithmetic."""
    n = len(x)
    X = [mpmath.mpf(float(v)) for v in x]
    Y = [mpmath.mpf(float(v)) for v in y]
    df = n - 2

    def t_two_sided(t):
        return mpmath.betainc(df / mpmath.mpf(2), mpmath.mpf(1) / 2, 0, df / (df + t * t),
                              regularized=True)

    def fit(W):
        sw = sum(W)
        xm = sum(w * u for w, u in zip(W, X)) / sw
        ym = sum(w * v for w, v in zip(W, Y)) / sw
        sxx = sum(w * (u - xm) ** 2 for w, u in zip(W, X))
        sxy = sum(w * (u - xm) * (v - ym) for w, u, v in zip(W, X, Y))
        syy = sum(w * (v - ym) ** 2 for w, v in zip(W, Y))
        b = sxy / sxx
        a = ym - b * xm
        chi2 = sum(w * (v - a - b * u) ** 2 for w, u, v in zip(W, X, Y))
        return sw, xm, ym, sxx, sxy, syy, b, a, chi2

    sw, xm, ym, sxx, sxy, syy, b, a, chi2 = fit([mpmath.mpf(1)] * n)
    r = sxy / mpmath.sqrt(sxx * syy)
    se = mpmath.sqrt(chi2 / df / sxx)
    plain = [b, a, r, t_two_sided(b / se), se, se * mpmath.sqrt(sxx / n + xm * xm)]
    W = [1 / mpmath.mpf(float(s)) ** 2 for s in sigma]
    sw, xm, ym, sxx, sxy, syy, b, a, chi2 = fit(W)
    s2 = chi2 / df
    seb = mpmath.sqrt(s2 / sxx)
    weighted = [b, a, seb, mpmath.sqrt(s2 * (1 / sw + xm * xm / sxx)), -s2 * xm / sxx,
                t_two_sided(b / seb)]
    return [float(v) for v in plain], [float(v) for v in weighted]


def arr(v):
    return "{" + ", ".join(repr(float(t)) for t in np.ravel(v)) + "}"


def line_cases():
    out = []
    # (n, slope, intercept, noise, x offset, sigma kind)
    table = [(3, 2.0, 1.0, 0.3, 0.0, 0), (10, -0.5, 4.0, 0.1, 0.0, 1), (57, 3e-3, -2.0, 1e-3, 1e3, 1),
             (200, 0.0, 1.0, 1.0, -5.0, 0), (1000, 1e6, 1e-3, 1e5, 1e-6, 1), (25, 1.0, 0.5, 1e-3, 0.0, 0)]
    for idx, (n, b, a, noise, x0, sk) in enumerate(table):
        rng = np.random.default_rng(500 + idx)
        x = x0 + np.sort(rng.uniform(0, 10, n))
        sigma = noise * rng.uniform(0.5, 2.0, n) if sk else np.full(n, noise)
        y = a + b * x + rng.normal(0, 1, n) * sigma
        r = stats.linregress(x, y)
        X = sm.add_constant(x)
        w = sm.WLS(y, X, weights=1 / sigma**2).fit()
        cov_abs = np.linalg.inv(X.T @ (X / sigma[:, None] ** 2))
        plain, weighted = exact_line(x, y, sigma)
        out.append("{%s, %s, %s, {%r, %r, %r, %r, %r, %r}, {%r, %r, %r, %r, %r, %r}, {%r, %r}, %s, %s}," % (
            arr(x), arr(y), arr(sigma), r.slope, r.intercept, r.rvalue, r.pvalue, r.stderr,
            r.intercept_stderr, w.params[1], w.params[0], w.bse[1], w.bse[0], w.cov_params()[0, 1],
            w.pvalues[1], np.sqrt(cov_abs[1, 1]), np.sqrt(cov_abs[0, 0]), arr(plain), arr(weighted)))
    return out


def cosinor_cases():
    out = []
    # (n, period, K, mesor, [(amp, phase deg) per harmonic], noise, span in periods, weighted)
    table = [
        (48, 24.0, 1, 10.0, [(3.0, 40.0)], 0.5, 2.0, 0),     # quadrant I
        (48, 24.0, 1, 10.0, [(3.0, 130.0)], 0.5, 2.0, 0),    # II
        (48, 24.0, 1, 10.0, [(3.0, -130.0)], 0.5, 2.0, 0),   # III
        (48, 24.0, 1, 10.0, [(3.0, -40.0)], 0.5, 2.0, 1),    # IV, weighted
        (120, 7.0, 2, -1.0, [(1.0, 170.0), (0.4, -100.0)], 0.2, 5.3, 0),
        (31, 1.0, 3, 100.0, [(5.0, 10.0), (2.0, 80.0), (1.0, -170.0)], 1.0, 3.7, 1),
        (20, 24.0, 1, 0.0, [(1.0, 90.0)], 0.3, 0.6, 0),      # less than a period
    ]
    for idx, (n, period, K, mesor, harm, noise, span, wk) in enumerate(table):
        rng = np.random.default_rng(900 + idx)
        t = np.sort(rng.uniform(0, span * period, n))
        sigma = noise * rng.uniform(0.5, 2.0, n) if wk else None
        y = np.full(n, mesor)
        cols = [np.ones(n)]
        for k, (amp, ph) in enumerate(harm, start=1):
            w = 2 * np.pi * k / period
            y = y + amp * np.cos(w * t - np.radians(ph))
            cols += [np.cos(w * t), np.sin(w * t)]
        y = y + rng.normal(0, 1, n) * (sigma if sigma is not None else noise)
        X = np.column_stack(cols)
        res = sm.WLS(y, X, weights=1 / sigma**2).fit() if wk else sm.OLS(y, X).fit()
        out.append("{%r, %d, %s, %s, %s, %s, %s, %s, %s, %r, %r, %r, %r}," % (
            period, K, arr(t), arr(y), arr(sigma if sigma is not None else []), arr(res.params),
            arr(res.bse), arr(res.tvalues), arr(res.pvalues), res.fvalue, res.f_pvalue,
            res.rsquared, res.rsquared_adj))
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "stats_line_reference.inc"), "w") as fh:
        fh.write("// Generated by stats_reference.py: scipy.stats.linregress; statsmodels WLS.\n")
        fh.write("// {x, y, sigma, {linregress}, {WLS slope, intercept, se, se, cov, p}, {absolute se}}\n")
        fh.write("\n".join(line_cases()) + "\n")
    with open(os.path.join(here, "stats_cosinor_reference.inc"), "w") as fh:
        fh.write("// Generated by stats_reference.py: statsmodels OLS/WLS on [1, cos, sin, ...].\n")
        fh.write("// {period, K, t, y, sigma, params, bse, t, p, F, F p, R2, adjusted R2}\n")
        fh.write("\n".join(cosinor_cases()) + "\n")


if __name__ == "__main__":
    main()
