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


def gamma_pq(a, x):
    """(P(a, x), Q(a, x)) at 40 digits."""
    a, x = mp.mpf(a), mp.mpf(x)
    if x == 0:
        return mp.mpf(0), mp.mpf(1)
    if a <= 40 or x < a / 4 or x > 4 * a + 100:
        try:
            P = mp.re(mp.gammainc(a, 0, x, regularized=True))
            if P < 0.5:
                return P, 1 - P
            Q = mp.re(mp.gammainc(a, x, mp.inf, regularized=True))
            return 1 - Q, Q
        except mp.libmp.NoConvergence:
            pass
    lg = mp.loggamma(a)

    def f(t):
        return mp.exp((a - 1) * mp.log(t) - t - lg)

    s = mp.sqrt(a)
    if x <= a - 1:
        lo = max(mp.mpf(0), x - 80 * s)
        pts = [lo] + [x - s * k for k in (40, 20, 10, 5, 2, 1, 0.5, 0.2, 0.1) if x - s * k > lo]
        P = mp.quad(f, pts + [x])
        return P, 1 - P
    pts = [x] + [x + s * k for k in (0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 40)] + [x + 80 * s + 800]
    Q = mp.quad(f, pts)
    return 1 - Q, Q


def gamma_density(a, x):
    a, x = mp.mpf(a), mp.mpf(x)
    return mp.exp((a - 1) * mp.log(x) - x - mp.loggamma(a))


def beta_lr(a, b, x):
    """(I_x(a, b), 1 - I_x(a, b)) at 40 digits."""
    a, b, x = mp.mpf(a), mp.mpf(b), mp.mpf(x)
    if a + b < 200:
        v = mp.betainc(a, b, 0, x, regularized=True)
        if v < 0.5:
            return v, 1 - v
        w = mp.betainc(b, a, 0, 1 - x, regularized=True)
        return 1 - w, w
    lb = mp.loggamma(a) + mp.loggamma(b) - mp.loggamma(a + b)

    def f(t):
        return mp.exp((a - 1) * mp.log(t) + (b - 1) * mp.log1p(-t) - lb)

    n = a + b
    mean = a / n
    s = mp.sqrt(a * b / (n * n * (n + 1)))
    if x <= mean:
        lo = max(mp.mpf(0), x - 80 * s)
        pts = [lo] + [x - s * k for k in (40, 20, 10, 5, 2, 1, 0.5, 0.2, 0.1) if x - s * k > lo]
        v = mp.quad(f, pts + [x])
        return v, 1 - v
    hi = min(mp.mpf(1), x + 80 * s)
    pts = [x] + [x + s * k for k in (0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 40) if x + s * k < hi]
    w = mp.quad(f, pts + [hi])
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
