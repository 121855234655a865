"""Writes special_reference.txt, the high-precision references of test_special_accuracy.py.

Each line: function, region, arguments and the reference value rounded to double, all in
hexadecimal floating point. The references come from mpmath at 40 digits: its own gammainc and
betainc where their series converge, otherwise tanh-sinh quadrature of the integrand split at
the scale of its peak. An inverse's reference is the exact root for the double probability: one
Newton step in high precision from the point the probability was taken at.

Run: /usr/bin/python3 tests/python/special_reference.py  (a few minutes).
"""

import pathlib

import mpmath as mp
import numpy as np

mp.mp.dps = 40


def breakpoints(x, width, scale, lo, hi, toward):
    """Quadrature points from x toward -1 (down) or +1 (up), at the integrand's decay width and
    its peak width, kept in [lo, hi]."""
    steps = sorted({w * 0.05 * 1.5 ** k for w in (width, scale) for k in range(30)})
    pts = [x + toward * s for s in steps if lo < x + toward * s < hi]
    return sorted([x] + pts + [lo if toward < 0 else hi])


def gamma_pq(a, x):
    """(P(a, x), Q(a, x)) at 40 digits: mpmath's gammainc where its series converge, otherwise
    quadrature of the integrand from x on the side of the smaller tail."""
    a, x = mp.mpf(a), mp.mpf(x)
    if x == 0:
        return mp.mpf(0), mp.mpf(1)
    try:
        # Each side directly when it is not the smaller: 1 - P at 40 digits would lose a Q
        # below 1e-40 (tiny a).
        P = mp.re(mp.gammainc(a, 0, x, regularized=True)) if x < a else None
        Q = mp.re(mp.gammainc(a, x, mp.inf, regularized=True)) if P is None or P > 0.5 else 1 - P
        if P is None:
            P = mp.re(mp.gammainc(a, 0, x, regularized=True)) if Q > 0.5 else 1 - Q
        return P, Q
    except (mp.libmp.NoConvergence, ValueError):
        pass
    lg = mp.loggamma(a)

    def f(t):
        return mp.exp((a - 1) * mp.log(t) - t - lg)

    s = mp.sqrt(a)
    width = 1 / max(abs((a - 1) / x - 1), 1 / s)
    if x <= a - 1:
        P = mp.quad(f, breakpoints(x, width, s, max(mp.mpf(0), x - 200 * s), x + 1, -1))
        return P, 1 - P
    Q = mp.quad(f, breakpoints(x, width, s, x - 1, x + 200 * s + 2000, +1))
    return 1 - Q, Q


def gamma_density(a, x):
    a, x = mp.mpf(a), mp.mpf(x)
    return mp.exp((a - 1) * mp.log(x) - x - mp.loggamma(a))


def beta_series(a, b, x):
    """I_x(a, b) = x^a (1-x)^b / (a B(a, b)) sum_n (a+b)_n / (a+1)_n x^n: positive terms with
    ratio (a+b+n) x / (a+1+n), for x below the mean."""
    lb = mp.loggamma(a) + mp.loggamma(b) - mp.loggamma(a + b)
    term, total, n = mp.mpf(1), mp.mpf(1), 0
    while term > mp.mpf(10) ** -45 * total:
        term *= (a + b + n) * x / (a + 1 + n)
        total += term
        n += 1
    return mp.exp(a * mp.log(x) + b * mp.log1p(-x) - lb) / a * total


def beta_lr(a, b, x):
    """(I_x(a, b), 1 - I_x(a, b)) at 40 digits: mpmath's betainc for a + b < 200; otherwise the
    positive series where x is at most 0.9 of the mean (or of 1 - mean, by symmetry), and
    quadrature from x on the side of the smaller tail between."""
    a, b, x = mp.mpf(a), mp.mpf(b), mp.mpf(x)
    if a + b < 200:
        v = mp.betainc(a, b, 0, x, regularized=True)
        if v < 0.5:
            return v, 1 - v
        w = mp.betainc(b, a, 0, 1 - x, regularized=True)
        return 1 - w, w
    n = a + b
    mean = a / n
    if x <= 0.9 * mean:
        v = beta_series(a, b, x)
        return v, 1 - v
    if 1 - x <= 0.9 * (1 - mean):
        w = beta_series(b, a, 1 - x)
        return 1 - w, w
    lb = mp.loggamma(a) + mp.loggamma(b) - mp.loggamma(a + b)

    def f(t):
        return mp.exp((a - 1) * mp.log(t) + (b - 1) * mp.log1p(-t) - lb)

    s = mp.sqrt(a * b / (n * n * (n + 1)))
    slope = abs((a - 1) / x - (b - 1) / (1 - x))
    width = 1 / max(slope, 1 / s)
    if x <= mean:
        v = mp.quad(f, breakpoints(x, width, s, max(mp.mpf(0), x - 200 * s), x + s, -1))
        return v, 1 - v
    w = mp.quad(f, breakpoints(x, width, s, x - s, min(mp.mpf(1), x + 200 * s), +1))
    return 1 - w, w


def beta_density(a, b, x):
    a, b, x = mp.mpf(a), mp.mpf(b), mp.mpf(x)
    lb = mp.loggamma(a) + mp.loggamma(b) - mp.loggamma(a + b)
    return mp.exp((a - 1) * mp.log(x) + (b - 1) * mp.log1p(-x) - lb)


def log_uniform(rng, lo, hi, n):
    return 10.0 ** rng.uniform(lo, hi, n)


def gamma_cases(rng):
    """(region, a, x) triples of the incomplete gamma functions."""
    n = 220
    a_near = log_uniform(rng, -3, 1.5, n)
    a_big = log_uniform(rng, 1.5, 15, n)
    a_any, x_any = log_uniform(rng, -300, 300, n), log_uniform(rng, -300, 300, n)
    a_lo = log_uniform(rng, -2, 8, n)
    a_hi = log_uniform(rng, -3, 5, n)
    return [
        ("tiny a", log_uniform(rng, -300, -3, n), log_uniform(rng, -300, 2.5, n)),
        ("a ~ x small", a_near, a_near * np.exp(rng.normal(0, 1, n) / np.sqrt(np.maximum(a_near, 1)))),
        ("a ~ x large", a_big, a_big * np.exp(rng.normal(0, 3, n) / np.sqrt(a_big))),
        ("x << a", a_lo, a_lo * log_uniform(rng, -300, np.log10(0.7), n)),
        ("x >> a", a_hi, a_hi * log_uniform(rng, np.log10(1.5), 2.5, n) + rng.uniform(0, 10, n)),
        ("log grid 1e-300..1e300", a_any, x_any),
    ]


def beta_cases(rng):
    n = 160
    def near_mean(a, b, width):
        m = a / (a + b)
        s = np.sqrt(a * b / ((a + b) ** 2 * (a + b + 1)))
        return np.clip(m + width * s * rng.normal(size=a.size), 1e-300, 1 - 1e-16)
    a_s, b_s = log_uniform(rng, -300, 1, n), log_uniform(rng, -300, 1, n)
    a_m, b_m = log_uniform(rng, -2, 2, n), log_uniform(rng, -2, 2, n)
    a_l, b_l = log_uniform(rng, 2, 9, n), log_uniform(rng, 2, 9, n)
    a_t, b_t = log_uniform(rng, -1, 4, n), log_uniform(rng, -1, 4, n)
    return [
        ("small a, b", a_s, b_s, rng.uniform(0, 1, n)),
        ("moderate a, b", a_m, b_m, rng.uniform(0, 1, n)),
        ("large a, b, x near a/(a+b)", a_l, b_l, near_mean(a_l, b_l, 3.0)),
        ("tails", a_t, b_t, near_mean(a_t, b_t, 12.0)),
    ]


def hexs(*values):
    return " ".join(float(v).hex() for v in values)


def main():
    rng = np.random.default_rng(20270105)
    lines = []
    for region, a, x in gamma_cases(rng):
        for ai, xi in zip(a, x):
            P, Q = gamma_pq(ai, xi)
            lines.append("gammainc|%s|%s %s" % (region, hexs(ai, xi), hexs(P)))
            lines.append("gammaincc|%s|%s %s" % (region, hexs(ai, xi), hexs(Q)))
            # Inverses where the probability is a normal double away from 0 and 1.
            d = gamma_density(ai, xi)
            p, q = float(P), float(Q)
            if 1e-300 < p < 1 and d > 0 and xi > 1e-300:
                root = mp.mpf(xi) + (mp.mpf(p) - P) / d
                lines.append("gammaincinv|%s|%s %s" % (region, hexs(ai, p), hexs(root)))
            if 1e-300 < q < 1 and d > 0 and xi > 1e-300:
                root = mp.mpf(xi) - (mp.mpf(q) - Q) / d
                lines.append("gammainccinv|%s|%s %s" % (region, hexs(ai, q), hexs(root)))
    for region, a, b, x in beta_cases(rng):
        for ai, bi, xi in zip(a, b, x):
            v, w = beta_lr(ai, bi, xi)
            lines.append("betainc|%s|%s %s" % (region, hexs(ai, bi, xi), hexs(v)))
            d = beta_density(ai, bi, xi)
            y = float(v)
            if 1e-300 < y < 1 and d > 0 and 1e-300 < xi < 1:
                root = mp.mpf(xi) + (mp.mpf(y) - v) / d
                lines.append("betaincinv|%s|%s %s" % (region, hexs(ai, bi, y), hexs(root)))
    for region, x in [("x > 0", log_uniform(rng, -300, 300, 200)),
                      ("near 1 and 2", 1 + rng.uniform(-0.5, 1.5, 200)),
                      ("x < 0", -log_uniform(rng, -300, 15, 200) - 0.5 * rng.uniform(0, 1, 200))]:
        for xi in x:
            lines.append("gammaln|%s|%s %s" % (region, hexs(xi), hexs(mp.log(abs(mp.gamma(mp.mpf(xi)))) if xi < 1e15 else mp.loggamma(xi))))
    out = pathlib.Path(__file__).with_name("special_reference.txt")
    out.write_text("\n".join(lines) + "\n")
    print(len(lines), "references written to", out)


if __name__ == "__main__":
    main()
