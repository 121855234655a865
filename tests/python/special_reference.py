"""Writes special_reference.txt, the high-precision references of test_special_accuracy.py.

Each line: function, region, arguments and the reference value rounded to double, all in
hexadecimal floating point. The references come from mpmath at 40 digits: its own gammainc and
betainc where their series converge, otherwise tanh-sinh quadrature of the integrand split at
the scale of its peak (the incomplete gamma function near its peak for large a), the positive
series of the incomplete beta function. An inverse's reference is the exact root for the double
probability, by Newton steps in high precision on the log of the smaller tail.

Run: /usr/bin/python3 tests/python/special_reference.py  (6 processes). The forward functions
take a minute; the inverse lines, a few Newton steps of the quadratures each, far longer. The
committed file holds the lines of gammainc, gammaincc, gammaln and betainc (without its "tails"
region), which test_special_accuracy.py reads.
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
    # The Chernoff bound: the tail on x's side of a is at most e^(-a phi(x / a)); beyond e^-760 it
    # rounds to 0 in double whatever its digits.
    lam = x / a
    if a * (lam - 1 - mp.log(lam)) > 760:
        return (mp.mpf(0), mp.mpf(1)) if x < a else (mp.mpf(1), mp.mpf(0))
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


def beta_quad(a, b, x, mean):
    """(I, 1 - I) by quadrature from x on the side of the smaller tail."""
    lb = mp.loggamma(a) + mp.loggamma(b) - mp.loggamma(a + b)

    def f(t):
        return mp.exp((a - 1) * mp.log(t) + (b - 1) * mp.log1p(-t) - lb)

    n = a + b
    s = mp.sqrt(a * b / (n * n * (n + 1)))
    slope = abs((a - 1) / x - (b - 1) / (1 - x))
    width = 1 / max(slope, 1 / s)
    if x <= mean:
        v = mp.quad(f, breakpoints(x, width, s, max(mp.mpf(0), x - 200 * s), x + s, -1))
        return v, 1 - v
    w = mp.quad(f, breakpoints(x, width, s, x - s, min(mp.mpf(1), x + 200 * s), +1))
    return 1 - w, w


def beta_lr(a, b, x):
    """(I_x(a, b), 1 - I_x(a, b)) at 40 digits: mpmath's betainc for a + b < 200; otherwise the
    positive series below the mean (and by symmetry above it), except within 4 standard
    deviations of the mean for a + b > 1e5, where the series would take too many terms and
    quadrature about the peak serves."""
    a, b, x = mp.mpf(a), mp.mpf(b), mp.mpf(x)
    if a + b < 200:
        v = mp.betainc(a, b, 0, x, regularized=True)
        if v < 0.5:
            return v, 1 - v
        w = mp.betainc(b, a, 0, 1 - x, regularized=True)
        return 1 - w, w
    n = a + b
    mean = a / n
    s = mp.sqrt(a * b / (n * n * (n + 1)))
    if n > 1e5 and abs(x - mean) < 4 * s:
        return beta_quad(a, b, x, mean)
    if x <= mean:
        v = beta_series(a, b, x)
        return v, 1 - v
    w = beta_series(b, a, 1 - x)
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


def exact_root(tail, density, x, target, upward):
    """The x with tail(x) = target by Newton steps on log tail from the point x where the
    probability was taken: x += (ln tail - ln target) tail / density, the sign by whether the tail
    grows with x (upward) or falls. None when the steps leave the domain or do not settle."""
    x, target = mp.mpf(x), mp.mpf(target)
    for _ in range(60):
        t, d = tail(x), density(x)
        if t <= 0 or d <= 0:
            return None
        step = (mp.log(t) - mp.log(target)) * t / d
        x = x - step if upward else x + step
        if x <= 0:
            return None
        if abs(step) <= mp.mpf(10) ** -34 * x:
            return x
    return None


# Inverse references per region (each takes a few Newton steps of the forward reference).
INVERSES_PER_REGION = 50


def gamma_lines(task):
    region, k, ai, xi = task
    P, Q = gamma_pq(ai, xi)
    lines = ["gammainc|%s|%s %s" % (region, hexs(ai, xi), hexs(P)),
             "gammaincc|%s|%s %s" % (region, hexs(ai, xi), hexs(Q))]
    # Inverses where the probability is a normal double inside (0, 1), solved on the smaller tail
    # for the double probability (1 - p is exact for p >= 1/2).
    p, q = float(P), float(Q)
    if k >= INVERSES_PER_REGION:
        return lines
    density = lambda t: gamma_density(ai, t)
    lower = lambda t: gamma_pq(ai, t)[0]
    upper = lambda t: gamma_pq(ai, t)[1]
    if 1e-300 < p < 1 and xi > 1e-300:
        root = (exact_root(lower, density, xi, p, True) if p <= 0.5 else
                exact_root(upper, density, xi, 1 - mp.mpf(p), False))
        if root is not None:
            lines.append("gammaincinv|%s|%s %s" % (region, hexs(ai, p), hexs(root)))
    if 1e-300 < q < 1 and xi > 1e-300:
        root = (exact_root(upper, density, xi, q, False) if q <= 0.5 else
                exact_root(lower, density, xi, 1 - mp.mpf(q), True))
        if root is not None:
            lines.append("gammainccinv|%s|%s %s" % (region, hexs(ai, q), hexs(root)))
    return lines


def beta_lines(task):
    region, k, ai, bi, xi = task
    v, w = beta_lr(ai, bi, xi)
    lines = ["betainc|%s|%s %s" % (region, hexs(ai, bi, xi), hexs(v))]
    y = float(v)
    if k < INVERSES_PER_REGION and 1e-300 < y < 1 and 1e-300 < xi < 1:
        density = lambda t: beta_density(ai, bi, t)
        if y <= 0.5:
            root = exact_root(lambda t: beta_lr(ai, bi, t)[0], density, xi, y, True)
        else:
            root = exact_root(lambda t: beta_lr(ai, bi, t)[1], density, xi, 1 - mp.mpf(y), False)
        if root is not None and root < 1:
            lines.append("betaincinv|%s|%s %s" % (region, hexs(ai, bi, y), hexs(root)))
    return lines


def gammaln_lines(task):
    region, xi = task
    x = mp.mpf(xi)
    value = mp.loggamma(x) if xi > 0 else mp.log(abs(mp.gamma(x)))
    return ["gammaln|%s|%s %s" % (region, hexs(xi), hexs(mp.re(value)))]


def tasks():
    rng = np.random.default_rng(20270105)
    out = []
    for region, a, x in gamma_cases(rng):
        out += [(gamma_lines, (region, k, ai, xi)) for k, (ai, xi) in enumerate(zip(a, x))]
    for region, a, b, x in beta_cases(rng):
        out += [(beta_lines, (region, k, ai, bi, xi))
                for k, (ai, bi, xi) in enumerate(zip(a, b, x))]
    for region, x in [("x > 0", log_uniform(rng, -300, 300, 200)),
                      ("near 1 and 2", 1 + rng.uniform(-0.5, 1.5, 200)),
                      ("x < 0", -log_uniform(rng, -300, 15, 200) - 0.5 * rng.uniform(0, 1, 200))]:
        out += [(gammaln_lines, (region, xi)) for xi in x if xi > 0 or xi != np.floor(xi)]
    return out


def run(task):
    function, args = task
    mp.mp.dps = 40
    return function(args)


def main():
    import multiprocessing
    with multiprocessing.Pool(6) as pool:
        results = pool.map(run, tasks(), chunksize=1)
    lines = [line for chunk in results for line in chunk]
    out = pathlib.Path(__file__).with_name("special_reference.txt")
    out.write_text("\n".join(lines) + "\n")
    print(len(lines), "references written to", out)


if __name__ == "__main__":
    main()
