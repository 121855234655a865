#!/usr/bin/python3
"""Side-by-side timings: zel against GSL (cases inside zel_bench) and SciPy/NumPy/statsmodels.

Every row of the table is one entry of ROWS: a zel side (a zel_bench case, or a call into the
Python package), a peer (a zel_bench case, or a Python call) and a target. Rows that share their zel
side form a group, and a group is timed in rounds: in each round one zel_bench process times the
group's C++ cases once (in random order) and the Python workers time its Python calls once, the
two halves alternating which goes first. A ratio is computed per round, so both sides of it saw
the same load; the table gives the median ratio and its spread (min-max over the rounds). A ratio
is the peer's time over zel's (above 1: zel is faster); floor rows divide the floor's time by
zel's, thread rows the throughput on every thread by threads x the one-thread throughput.

NumPy, SciPy and statsmodels run in worker processes with OpenBLAS's library directory first on
LD_LIBRARY_PATH (whatever BLAS the system's alternative selects), with OPENBLAS_CORETYPE and
OPENBLAS_L2_SIZE unset so that OpenBLAS picks the kernel for this processor; calls that go through
BLAS get a row on one thread and one on every thread. The header says which library and kernel
each worker loaded.

The rows of the Python package and the rows "through Python" call the package zel as the build
stages it (build/default/python, else build/bench/python, or --package DIR); the overhead rows
time the same C++ calls through the extension's hooks (zel._zel._bench) in the same worker.

Needs Debian's python3-numpy, python3-scipy, python3-statsmodels, python3-threadpoolctl and
libopenblas0-pthread (run with /usr/bin/python3).
"""

import argparse
import functools
import gc
import json
import math
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_BENCH = os.path.join(HERE, "..", "build", "bench", "bench", "zel_bench")
# The Python package zel as the build stages it (the default preset's, else the bench preset's).
DEFAULT_PACKAGES = [os.path.normpath(os.path.join(HERE, "..", "build", p, "python"))
                    for p in ("default", "bench")]

# --------------------------------------------------------------------------------------------
# Data: the formulas of bench/bench_data.hpp. Transcendental functions go through math (the C
# library zel_bench links), the rest through IEEE operations in the same order, so the arrays are
# the ones the C++ cases see.


# The large workloads are built once per worker and group and shared by the calls that read them
# (no call writes into its input); the worker drops them between groups.
SHARED = []


def shared(builder):
    cached = functools.lru_cache(maxsize=None)(builder)
    SHARED.append(cached)
    return cached


def vmath(f, a):
    return np.fromiter(map(f, a.tolist()), dtype=np.float64, count=a.size)


def even_grid(lower, upper, n):
    step = (upper - lower) / float(n - 1)
    return np.arange(n, dtype=np.float64) * step + lower


def wobble(n):
    return 0.002 * vmath(math.sin, 0.7 * np.arange(n, dtype=np.float64))


def boltzmann_data(n):
    x = even_grid(0.0, 20.0, n)
    e = vmath(math.exp, -((x - 10) / 2))
    return x, ((5.0 - 1.0) / (e + 1) + 1) + wobble(n)


def logistic_data(n):
    x = even_grid(1.0, 21.0, n)
    e = vmath(lambda v: math.pow(v, 4.0), x / 10)
    return x, ((1.0 - 5.0) / (e + 1) + 5) + wobble(n)


def line_data(n):
    i = np.arange(n, dtype=np.float64)
    x = i / 100
    y = 1 + 2 * x + 0.5 * vmath(math.sin, i * 0.7)
    w = 0.5 + 0.1 * (np.arange(n) % 7).astype(np.float64)
    return x, y, w


def mt19937_raw(seed, count):
    """count outputs of std::mt19937 seeded with seed."""
    bits = np.random.MT19937(0)
    bits._legacy_seeding(seed)
    return bits.random_raw(count).astype(np.uint64)


def canonical_from_32(raw):
    """std::generate_canonical<double, 53> over a 32-bit engine: two draws per value."""
    lo = raw[0::2].astype(np.float64)
    hi = raw[1::2].astype(np.float64)
    c = (lo + hi * 4294967296.0) / 18446744073709551616.0
    return np.minimum(c, np.nextafter(1.0, 0.0))


HARMONIC_PERIOD = 50


@shared
def noisy_harmonic(n, period=HARMONIC_PERIOD):
    """1 + 2 sin(2 pi i/P) - 0.5 cos(2 pi i/P) + std::normal_distribution(0, 0.3) over
    std::mt19937(42): the polar method, every attempt taking two values, each accepted pair
    giving y·mult and then x·mult."""
    pairs = n // 2 + 1
    attempts = int(pairs / 0.78) + 1000
    while True:
        c = canonical_from_32(mt19937_raw(42, 4 * attempts))
        u = 2.0 * c[0::2] - 1.0
        v = 2.0 * c[1::2] - 1.0
        r2 = u * u + v * v
        ok = ~((r2 > 1.0) | (r2 == 0.0))
        if np.count_nonzero(ok) >= pairs:
            break
        attempts *= 2
    u, v, r2 = u[ok][:pairs], v[ok][:pairs], r2[ok][:pairs]
    mult = np.sqrt(-2 * vmath(math.log, r2) / r2)
    noise = np.empty(2 * pairs)
    noise[0::2] = v * mult
    noise[1::2] = u * mult
    noise = noise[:n] * 0.3 + 0.0
    t = np.arange(n, dtype=np.float64) * 6.283185307179586 / period
    return 1 + 2 * vmath(math.sin, t) - 0.5 * vmath(math.cos, t) + noise


def harmonic_design(n, period=HARMONIC_PERIOD):
    t = np.arange(n, dtype=np.float64) * 6.283185307179586
    return np.column_stack([np.ones(n), np.sin(t / period), np.cos(t / period)])


@shared
def svd_source(m, n):
    """std::uniform_real_distribution<double>(-1, 1) over std::mt19937(3), row-major."""
    return (canonical_from_32(mt19937_raw(3, 2 * m * n)) * 2.0 + -1.0).reshape(m, n)


def mt19937_64(seed, count):
    """count outputs of std::mt19937_64 seeded with seed."""
    n, m = 312, 156
    mask = (1 << 64) - 1
    mt = [seed & mask]
    for k in range(1, n):
        prev = mt[-1]
        mt.append((6364136223846793005 * (prev ^ (prev >> 62)) + k) & mask)
    state = np.array(mt, dtype=np.uint64)
    upper, lower = np.uint64(0xFFFFFFFF80000000), np.uint64(0x7FFFFFFF)
    matrix_a = np.uint64(0xB5026F5AA96619E9)
    one = np.uint64(1)

    def twist(s):
        s = s.copy()
        for lo, hi in ((0, n - m), (n - m, n - 1), (n - 1, n)):
            idx = np.arange(lo, hi)
            y = (s[idx] & upper) | (s[(idx + 1) % n] & lower)
            s[idx] = s[(idx + m) % n] ^ (y >> one) ^ ((y & one) * matrix_a)
        return s

    out = np.empty(((count + n - 1) // n) * n, dtype=np.uint64)
    for block in range(out.size // n):
        state = twist(state)
        y = state.copy()
        y ^= (y >> np.uint64(29)) & np.uint64(0x5555555555555555)
        y ^= (y << np.uint64(17)) & np.uint64(0x71D67FFFEDA60000)
        y ^= (y << np.uint64(37)) & np.uint64(0xFFF7EEE000000000)
        y ^= y >> np.uint64(43)
        out[block * n:(block + 1) * n] = y
    return out[:count]


@shared
def filter_noise(n=1000000):
    """std::uniform_real_distribution<double>(-1000, 1000) over std::mt19937_64(1)."""
    canonical = mt19937_64(1, n).astype(np.float64) / 18446744073709551616.0
    canonical = np.minimum(canonical, np.nextafter(1.0, 0.0))
    return canonical * 2000.0 + -1000.0


@shared
def signal_noise(n=1000000):
    """SignalNoise(): std::uniform_real_distribution<double>(-1, 1) over std::mt19937_64(18)."""
    canonical = mt19937_64(18, n).astype(np.float64) / 18446744073709551616.0
    canonical = np.minimum(canonical, np.nextafter(1.0, 0.0))
    return canonical * 2.0 + -1.0


MANY_ROWS, MANY_COLUMNS = 100000, 21


@shared
def fit_many_curves(rows=MANY_ROWS):
    """FitManyCurves(): row r the Boltzmann [1, 5, 8 + 4 (r mod 101)/100, 2] over the shared
    21-point grid of [0, 20], plus 0.002 sin(0.7 (i + r)); returns x and the (rows, 21) array."""
    x = even_grid(0.0, 20.0, MANY_COLUMNS)
    r = np.arange(rows)[:, None]
    i = np.arange(MANY_COLUMNS)[None, :]
    x0 = 8 + 4.0 * (r % 101).astype(np.float64) / 100
    e = vmath(math.exp, (-((x[None, :] - x0) / 2)).ravel()).reshape(rows, MANY_COLUMNS)
    wobble = 0.002 * vmath(math.sin, (0.7 * (i + r).astype(np.float64)).ravel())
    return x, (5.0 - 1.0) / (e + 1) + 1 + wobble.reshape(rows, MANY_COLUMNS)


def cosinor_data(n):
    """CosinorData(): t_i = 0.01 i, y_i = 10 + 3 cos(2 pi t_i/24 - 0.7) + 0.5 sin(1.3 i)."""
    i = np.arange(n, dtype=np.float64)
    t = 0.01 * i
    y = 10 + 3 * vmath(math.cos, 2 * math.pi * t / 24 - 0.7) + 0.5 * vmath(math.sin, 1.3 * i)
    return t, y


BATCH_FITS, BATCH_POINTS = 1000, 50


def boltzmann_batch():
    """BoltzmannBatch() of bench_data.hpp: fit j of [1 + 0.2 sin j, 5 + 0.3 cos j,
    10 + sin(0.37 j), 2 + 0.5 sin(0.11 j)] over [0, 20], wobble 0.01 sin(0.7 i + 1.9 j)."""
    x = even_grid(0.0, 20.0, BATCH_POINTS)
    i = np.arange(BATCH_POINTS, dtype=np.float64)
    sets = []
    for j in range(BATCH_FITS):
        fj = float(j)
        a1, a2 = 1 + 0.2 * math.sin(fj), 5 + 0.3 * math.cos(fj)
        x0, dx = 10 + math.sin(0.37 * fj), 2 + 0.5 * math.sin(0.11 * fj)
        e = vmath(math.exp, -((x - x0) / dx))
        y = (a2 - a1) / (e + 1) + a1
        y = y + 0.01 * vmath(math.sin, 0.7 * i + 1.9 * fj)
        sets.append((x, y))
    return sets


# --------------------------------------------------------------------------------------------
# Python calls. Each factory builds its data and returns a no-argument callable doing one
# complete job, and optionally a note for the table (factory returns (callable, note)).


def boltzmann(x, a1, a2, x0, dx):
    return (a2 - a1) / (1 + np.exp(-(x - x0) / dx)) + a1


def boltzmann_jac(x, a1, a2, x0, dx):
    t = x - x0
    e = np.exp(-t / dx)
    g = 1 / (1 + e)
    s = (a2 - a1) * e * g * g / dx
    return np.column_stack([1 - g, g, -s, -s * t / dx])


def logistic(x, a1, a2, x0, p):
    return (a1 - a2) / (1 + (x / x0) ** p) + a2


def logistic_jac(x, a1, a2, x0, p):
    u = x / x0
    e = u ** p
    g = 1 / (1 + e)
    return np.column_stack([g, e * g, (a1 - a2) * p * e * g * g / x0,
                            -(a1 - a2) * np.log(u) * e * g * g])


def boltzmann_start(x, y):
    """zel's start values with the case's settings: two points averaged at each end, width
    fraction 10."""
    return [(y[0] + y[1]) / 2, (y[-1] + y[-2]) / 2, float(x[x.size // 2]),
            float(x[-1] - x[0]) / 10]


def logistic_start(x, y):
    return [float(y[0]), float(y[-1]), float(x[x.size // 2]), 2.0]


MODELS = {"boltzmann": (boltzmann, boltzmann_jac, boltzmann_start, boltzmann_data),
          "logistic": (logistic, logistic_jac, logistic_start, logistic_data)}

# The tolerance ladder of bench/gsl_sigmoid.hpp: 10^(-k/4), k = 4 ... 60, loosest first.
LADDER = [10.0 ** (-k / 4.0) for k in range(4, 61)]


def fit_sets(model, n):
    return boltzmann_batch() if n == "batch" else [MODELS[model][3](n)]


def accuracy_key(model, n):
    return "batch/boltzmann" if n == "batch" else "%s/%d" % (model, n)


def curve_fit_one(model, x, y, tol):
    from scipy.optimize import curve_fit
    f, jac, start, _ = MODELS[model]
    kw = {} if tol is None else {"xtol": tol, "ftol": tol}
    return curve_fit(f, x, y, p0=start(x, y), sigma=np.full(x.size, 0.1), jac=jac, method="lm",
                     **kw)


def peer_curve_fit(model, n, accuracy_file=None):
    """SciPy's Levenberg-Marquardt (MINPACK) with the analytic Jacobian, sigma = 0.1 per point and
    zel's start values, returning the parameters and their covariance. Without accuracy_file:
    SciPy's default stop (ftol = xtol = 1.49e-8). With it: the loosest rung of the ladder
    (ftol = xtol) whose median error against the optimum is within the target (zel's median
    error, or 1e-9 where zel comes closer: tight GSL and SciPy fits differ by up to 2e-10)."""
    sets = fit_sets(model, n)
    tol, note = None, ""
    if accuracy_file is not None:
        with open(accuracy_file) as f:
            acc = json.load(f)[accuracy_key(model, n)]
        def error(p, optimum):
            return max(abs(a - b) / abs(b) for a, b in zip(p, optimum))
        for tol in LADDER:
            errors = [error(curve_fit_one(model, x, y, tol)[0], o)
                      for (x, y), o in zip(sets, acc["optimum"])]
            reached = statistics.median(errors) <= acc["target"]
            if reached:
                break
        note = "tol %.2g: error %.2g%s (zel %.2g)" % (
            tol, statistics.median(errors), "" if reached else ", NOT reached", acc["zel_error"])

    def run():
        for x, y in sets:
            curve_fit_one(model, x, y, tol)
    return run, note


def peer_linregress(n):
    from scipy.stats import linregress
    x, y, _ = line_data(n)
    return lambda: linregress(x, y)


def peer_polyfit(n, weighted):
    x, y, w = line_data(n)
    if weighted:
        return lambda: np.polyfit(x, y, 1, w=1 / w, cov="unscaled")
    return lambda: np.polyfit(x, y, 1, cov=True)


def peer_statsmodels(n):
    import statsmodels.api as sm
    y = noisy_harmonic(n)

    def run():
        res = sm.OLS(y, harmonic_design(n)).fit()
        c = res.params
        return (c, res.bse, res.tvalues, res.pvalues, res.fvalue, res.f_pvalue, res.rsquared,
                res.rsquared_adj, math.hypot(c[1], c[2]), math.atan(c[2] / c[1]))
    return run


def peer_lstsq(n):
    y = noisy_harmonic(n)
    return lambda: np.linalg.lstsq(harmonic_design(n), y, rcond=None)


def peer_lstsq_report(n):
    """lstsq with the report zel's harmonic regression gives: coefficients, their standard errors
    from s^2 (X^T X)^-1, t statistics and two-sided p values, the F test of the two harmonic terms
    with its p value, R^2, adjusted R^2, amplitude and phase."""
    from scipy import stats
    y = noisy_harmonic(n)

    def run():
        X = harmonic_design(n)
        c, rss, _, _ = np.linalg.lstsq(X, y, rcond=None)
        nu = n - 3
        s2 = rss[0] / nu
        se = np.sqrt(s2 * np.diag(np.linalg.inv(X.T @ X)))
        t = c / se
        p = 2 * stats.t.sf(np.abs(t), nu)
        tss = float(np.sum((y - y.mean()) ** 2))
        r2 = 1 - rss[0] / tss
        f = ((tss - rss[0]) / 2) / s2
        return (c, se, t, p, f, stats.f.sf(f, 2, nu), r2, r2 - (2 / nu) * (1 - r2),
                math.hypot(c[1], c[2]), math.atan(c[2] / c[1]))
    return run


def peer_svd(m, n):
    a = svd_source(m, n)
    return lambda: np.linalg.svd(a, full_matrices=False)


def peer_savgol(window, order, deriv):
    from scipy.signal import savgol_coeffs
    return lambda: savgol_coeffs(window, order, deriv=deriv)


def peer_design(family, order, btype, wn, ripple=None):
    import scipy.signal as signal
    if family == "iirpeak":
        return lambda: signal.iirpeak(wn, ripple)
    if family == "butter":
        return lambda: signal.butter(order, wn, btype=btype, output="ba")
    if family == "bessel":
        return lambda: signal.bessel(order, wn, btype=btype, output="ba")
    return lambda: signal.cheby1(order, ripple, wn, btype=btype, output="ba")


def peer_lfilter(order, btype, wn, n=1000000):
    import scipy.signal as signal
    b, a = signal.butter(order, wn, btype=btype, output="ba")
    x = filter_noise(n)
    zi = [np.zeros(max(len(a), len(b)) - 1)]

    def run():
        y, zi[0] = signal.lfilter(b, a, x, zi=zi[0])
        return y
    return run


# The modern signal layer's jobs on SignalNoise(10^6), through SciPy or through zel.signal (the
# same code, the module swapped, each with its own designs): Butterworth low-pass at 0.1 of
# Nyquist.


def signal_job(module, job):
    import importlib
    sig = importlib.import_module("scipy.signal" if module == "scipy" else "zel.signal")
    if job == "butter_sos8":
        return lambda: sig.butter(8, 0.1, output="sos")
    if job == "sosfreqz":
        sos16 = sig.butter(16, 0.1, output="sos")
        return lambda: sig.sosfreqz(sos16, 4096)
    x = signal_noise()
    sos8 = sig.butter(8, 0.1, output="sos")
    if job == "sosfilt_1ch":
        return lambda: sig.sosfilt(sos8, x)
    if job == "sosfilt_16ch":
        x16 = x.reshape(16, x.size // 16)
        return lambda: sig.sosfilt(sos8, x16, axis=-1)
    if job == "sosfiltfilt":
        return lambda: sig.sosfiltfilt(sos8, x)
    if job == "lfilter4":
        b, a = sig.butter(4, 0.1)
        return lambda: sig.lfilter(b, a, x)
    if job == "savgol_filter":
        return lambda: sig.savgol_filter(x, 25, 4)
    raise ValueError("unknown signal job " + job)


# The modern fitting layer and its peers: the modern fit is unweighted, starts from the N/3-point
# plateaus, X[N/2] and a third of the X range, and stops at xtol 1e-10, ftol 1e-14, gtol 1e-10;
# curve_fit gets the same start values, tolerances and the analytic Jacobian.
MODERN_TOLERANCES = {"xtol": 1e-10, "ftol": 1e-14, "gtol": 1e-10}


def modern_start(x, y):
    k = x.size // 3
    return [float(np.mean(y[:k])), float(np.mean(y[-k:])), float(x[x.size // 2]),
            float(x[-1] - x[0]) / 3]


def curve_fit_modern(x, y, tolerances=MODERN_TOLERANCES):
    from scipy.optimize import curve_fit
    return curve_fit(boltzmann, x, y, p0=modern_start(x, y), jac=boltzmann_jac, method="lm",
                     **tolerances)


def peer_curve_fit_modern(n):
    """curve_fit (lm) on zel_bench's n-point Boltzmann data as the modern fit sees it; the note
    gives its distance from a fit run to xtol = ftol = 1e-15."""
    x, y = boltzmann_data(n)
    p = curve_fit_modern(x, y)[0]
    optimum = curve_fit_modern(x, y, {"xtol": 1e-15, "ftol": 1e-15, "gtol": 0.0})[0]
    error = max(abs(a - b) / abs(b) for a, b in zip(p, optimum))
    return (lambda: curve_fit_modern(x, y)), "error %.2g against a tight curve_fit" % error


def peer_curve_fit_loop(count):
    """A Python loop of curve_fit over the first `count` curves of FitManyCurves()."""
    x, Y = fit_many_curves(count)
    return lambda: [curve_fit_modern(x, row) for row in Y]


def zel_fit_boltzmann(n):
    import zel.fit
    x, y = boltzmann_data(n)
    return lambda: zel.fit.fit_boltzmann(x, y)


def zel_fit_many():
    import zel.fit
    x, Y = fit_many_curves()
    return lambda: zel.fit.fit_many("boltzmann", x, Y)


def peer_cosinor_statsmodels(n):
    """statsmodels OLS on the cosinor's regressors (1, cos, sin of 2 pi t/24) with its summary,
    and the amplitude and acrophase from the coefficients."""
    import statsmodels.api as sm
    t, y = cosinor_data(n)

    def run():
        w = 2 * np.pi * t / 24
        res = sm.OLS(y, np.column_stack([np.ones(n), np.cos(w), np.sin(w)])).fit()
        summary = res.summary()
        c = res.params
        return summary, math.hypot(c[1], c[2]), math.atan2(-c[2], c[1])
    return run


# The Python package against SciPy and against its own C++ calls.


def zel_fit_sigmoid(n):
    """zel.fit.fit_sigmoid, the compatibility fit, with the settings of the zel_bench case."""
    import zel.fit
    x, y = boltzmann_data(n)
    return lambda: zel.fit.fit_sigmoid(x, y, num_start_end_average=2, fit_width_fraction=10)


def zel_savgol_coeffs(window, order):
    import zel.signal
    return lambda: zel.signal.savgol_coeffs(window, order)


def gammaincc_data(n):
    """Typical arguments: a in 0.5..500, x within 50 % of a."""
    rng = np.random.default_rng(1)
    a = rng.uniform(0.5, 500.0, n)
    return a, a * rng.uniform(0.5, 1.5, n)


def special_gammaincc(module, n):
    import importlib
    special = importlib.import_module("scipy.special" if module == "scipy" else "zel.special")
    a, x = gammaincc_data(n)
    return lambda: special.gammaincc(a, x)


def measure_overhead(call):
    """Per-call overhead of a small call from Python over the same C++ call timed in C++ in the
    same process (the extension's timing hooks), alternating short blocks of both."""
    import zel
    hooks = zel._zel._bench
    if call == "fit":
        x, y = boltzmann_data(21)
        python_call = zel_fit_sigmoid(21)

        def cpp_seconds(calls):
            return hooks.fit_io_curve_seconds(x, y, calls)
    else:
        python_call = zel_savgol_coeffs(25, 4)

        def cpp_seconds(calls):
            return hooks.savgol_seconds(25, 4, calls)
    python_call()
    once = time.perf_counter()
    python_call()
    once = time.perf_counter() - once
    calls = max(1, int(0.002 / max(once, 1e-9)))

    def run():
        tp, tc = [], []
        for _ in range(15):
            t0 = time.perf_counter()
            for _ in range(calls):
                python_call()
            tp.append((time.perf_counter() - t0) / calls)
            tc.append(cpp_seconds(calls))
        diff = [p - c for p, c in zip(tp, tc)]
        return {"value": statistics.median(diff) * 1e6, "zel": statistics.median(tp),
                "peer": statistics.median(tc)}
    return run


def measure_threads(n, threads=8, seconds=0.5):
    """Throughput of `threads` Python threads fitting separate n-point Boltzmann curves
    (zel.fit.fit_sigmoid) over `threads` x the throughput of one thread."""
    import threading
    import zel.fit
    x, y = boltzmann_data(n)
    data = [(x, y + 1e-4 * k) for k in range(threads)]

    def rate(count):
        done = [0] * count
        stop = time.perf_counter() + seconds

        def work(k):
            xs, ys = data[k]
            while time.perf_counter() < stop:
                zel.fit.fit_sigmoid(xs, ys, num_start_end_average=2, fit_width_fraction=10)
                done[k] += 1
        pool = [threading.Thread(target=work, args=(k,)) for k in range(count)]
        for t in pool:
            t.start()
        for t in pool:
            t.join()
        return sum(done) / seconds

    def run():
        one = rate(1)
        many = rate(threads)
        return {"value": many / (threads * one), "zel": 1 / many, "peer": 1 / (threads * one)}
    return run


# --------------------------------------------------------------------------------------------
# The worker: a process that holds the Python calls of one group and times them on request.
# Commands are JSON lines on stdin, answers JSON lines on stdout.


def blas_info():
    """Which BLAS and LAPACK this process loaded: threadpoolctl's view, and the libraries in
    its memory map (threadpoolctl does not see the reference BLAS)."""
    import scipy.linalg  # loads LAPACK, so that the memory map shows which one
    info = {"numpy": np.__version__, "scipy": scipy.__version__}
    try:
        import threadpoolctl
        info["pools"] = [{k: p.get(k) for k in ("internal_api", "version", "architecture",
                                                  "threading_layer", "num_threads", "filepath")}
                         for p in threadpoolctl.threadpool_info()]
    except ImportError:
        info["pools"] = []
    with open("/proc/self/maps") as f:
        libs = sorted({line.split()[-1] for line in f
                       if any(k in line for k in ("libblas", "liblapack", "libopenblas"))})
    info["libraries"] = libs
    try:
        import zel
        info["zel"] = "%s from %s" % (zel.__version__, os.path.dirname(os.path.dirname(
            os.path.abspath(zel.__file__))))
    except ImportError:
        pass
    return info


def factory(name):
    """A factory of this file by name, or "module:function" of an importable module (the zel
    package's own benchmark calls, for example)."""
    if ":" in name:
        import importlib
        module, function = name.split(":", 1)
        return getattr(importlib.import_module(module), function)
    return globals()[name]


def worker():
    calls, notes, numbers = {}, {}, {}
    for line in sys.stdin:
        cmd = json.loads(line)
        if cmd["op"] == "info":
            answer = blas_info()
        elif cmd["op"] == "drop":
            for cached in SHARED:
                cached.cache_clear()
            calls.clear()
            notes.clear()
            numbers.clear()
            gc.collect()
            answer = {}
        elif cmd["op"] == "measure":
            # A factory whose callable measures by itself and returns {"value": ..., "zel":
            # seconds, "peer": seconds}.
            key = cmd["key"]
            try:
                if key not in calls:
                    calls[key] = factory(cmd["factory"])(*cmd["args"])
                answer = calls[key]()
            except Exception as e:  # a missing package or hook: the row is missing
                answer = {"error": "%s: %s" % (type(e).__name__, e)}
        else:
            key = cmd["key"]
            try:
                if key not in calls:
                    made = factory(cmd["factory"])(*cmd["args"])
                    fn, note = made if isinstance(made, tuple) else (made, "")
                    fn()
                    t0 = time.perf_counter()
                    fn()
                    once = time.perf_counter() - t0
                    calls[key], notes[key] = fn, note
                    numbers[key] = max(1, int(math.ceil(cmd["min_time"] / max(once, 1e-9))))
            except Exception as e:  # a missing package or function: the row is missing
                answer = {"error": "%s: %s" % (type(e).__name__, e)}
            else:
                fn, number = calls[key], numbers[key]
                gc.disable()
                t0 = time.perf_counter()
                for _ in range(number):
                    fn()
                seconds = (time.perf_counter() - t0) / number
                gc.enable()
                answer = {"seconds": seconds, "calls": number, "note": notes[key]}
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()


OPENBLAS_DIR = "/usr/lib/x86_64-linux-gnu/openblas-pthread"
REFERENCE_DIRS = ["/usr/lib/x86_64-linux-gnu/blas", "/usr/lib/x86_64-linux-gnu/lapack"]
MACHINE_OPENBLAS_VARS = ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE")


class Worker:
    """A worker process on the chosen BLAS: threads = 1 or None (every core)."""

    def __init__(self, blas, threads, package=None):
        env = dict(os.environ)
        self.unset = [v for v in MACHINE_OPENBLAS_VARS if v in env]
        if blas == "openblas":
            dirs = [OPENBLAS_DIR]
            for v in MACHINE_OPENBLAS_VARS:
                env.pop(v, None)
        elif blas == "reference":
            dirs = REFERENCE_DIRS
            self.unset = []
        else:
            dirs, self.unset = [], []
        if dirs:
            env["LD_LIBRARY_PATH"] = ":".join(dirs + [p for p in env.get("LD_LIBRARY_PATH", "")
                                                      .split(":") if p])
        for v in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS"):
            env.pop(v, None)
        if threads is not None:
            env["OPENBLAS_NUM_THREADS"] = str(threads)
        if package:
            env["PYTHONPATH"] = ":".join([package] + [p for p in env.get("PYTHONPATH", "")
                                                       .split(":") if p])
        self.blas, self.threads = blas, threads
        self.proc = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--worker"],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env,
                                     text=True)
        self.info = self.ask({"op": "info"})

    def ask(self, cmd):
        self.proc.stdin.write(json.dumps(cmd) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            sys.exit("a Python worker died on %s" % json.dumps(cmd))
        return json.loads(line)

    def describe(self):
        pools = self.info.get("pools", [])
        if pools:
            p = pools[0]
            what = "%s %s (%s), kernel %s, %s thread%s, %s" % (
                p["internal_api"], p["version"], p["threading_layer"], p["architecture"],
                p["num_threads"], "" if p["num_threads"] == 1 else "s", p["filepath"])
        else:
            what = "BLAS/LAPACK " + ", ".join(self.info.get("libraries", [])) + " (1 thread)"
        if self.unset:
            what += "; %s unset for this run" % " and ".join(
                "%s=%s" % (v, os.environ[v]) for v in self.unset)
        return what

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


# --------------------------------------------------------------------------------------------
# The table. A side is a zel_bench case (Bench) or a Python call (Py: a factory of this file or
# of the zel package with its arguments; blas=True when it goes through BLAS, which gives a row
# per thread count).


class Bench:
    def __init__(self, case):
        self.case = case


class Py:
    def __init__(self, factory_name, *args, blas=False):
        self.factory, self.args, self.blas = factory_name, list(args), blas


class Row:
    """ratio = scale x peer time / zel time over the rounds of its group. kind: "speedup",
    "floor" (the floor's time over zel's), "threads" (throughput on every thread over threads x
    the one-thread throughput: of the zel_bench ThreadRange case `zel`, or of the zel case on
    every thread and the peer case on one), "scale" (two zel cases: time per item of the peer
    case over that of the zel case) or "measure" (a Python side that measures by itself and
    returns the row's value). at_most: the target is an upper bound."""

    def __init__(self, workload, zel, peer_label, peer, target=None, kind="speedup",
                 target_label=None, note="", scale=1.0, at_most=False):
        self.workload, self.zel, self.peer_label, self.peer = workload, zel, peer_label, peer
        self.target, self.kind, self.note, self.scale = target, kind, note, scale
        self.at_most = at_most
        self.target_label = target_label or (
            "%s %g" % ("≤" if at_most else "≥", target) if target is not None else "")


def rows():
    """The table. A target belongs to a workload and a peer library, and is checked against every
    way the table calls that peer (its usual call, at zel's accuracy, its fastest solver)."""
    r = []
    fit_note = "zel's own stop (chi^2 change < 0.01)"
    for model in ("boltzmann", "logistic"):
        for n in (21, 1000, 100000):
            w, zel = "%s fit N=%d" % (model, n), Bench("BM_FitIOCurve/%s/%d" % (model, n))
            scipy_target = 50.0 if n == 21 else None
            r.append(Row(w, zel, "GSL multifit_nlinear, xtol = gtol = 1e-8",
                         Bench("BM_GSL_multifit_nlinear/%s/%d" % (model, n)), 3.0, note=fit_note))
            r.append(Row(w, zel, "GSL multifit_nlinear at zel's accuracy",
                         Bench("BM_GSL_multifit_nlinear_matched/%s/%d" % (model, n)), 3.0))
            r.append(Row(w, zel, "SciPy curve_fit (lm), its default tolerances",
                         Py("peer_curve_fit", model, n), scipy_target, note=fit_note))
            r.append(Row(w, zel, "SciPy curve_fit (lm) at zel's accuracy",
                         Py("peer_curve_fit", model, n, "@accuracy"), scipy_target))
            r.append(Row("%s LM step N=%d" % (model, n),
                         Bench("BM_LevenbergMarquardtStep/%s/%d" % (model, n)), "fused pass",
                         Bench("BM_Floor_FusedPass/%s/%d" % (model, n)), 1 / 1.3, "floor",
                         "step ≤ 1.3× pass"))
    w, zel = "1000 Boltzmann fits of 50 points", Bench("BM_FitIOCurve_Batch/boltzmann")
    r.append(Row(w, zel, "GSL multifit_nlinear, xtol = gtol = 1e-8",
                 Bench("BM_GSL_multifit_nlinear/batch/boltzmann"), note=fit_note))
    r.append(Row(w, zel, "GSL multifit_nlinear at zel's accuracy",
                 Bench("BM_GSL_multifit_nlinear_matched/batch/boltzmann")))
    r.append(Row(w, zel, "SciPy curve_fit (lm), its default tolerances",
                 Py("peer_curve_fit", "boltzmann", "batch"), note=fit_note))
    r.append(Row(w, zel, "SciPy curve_fit (lm) at zel's accuracy",
                 Py("peer_curve_fit", "boltzmann", "batch", "@accuracy")))
    r.append(Row("Boltzmann fits N=1000 on every thread", Bench("BM_FitIOCurve_Threads"),
                 "cores × one thread", None, 0.8, "threads"))
    r.append(Row("machine ceiling: fused pass N=1000 on every thread",
                 Bench("BM_Floor_FusedPass_Threads"), "cores × one thread", None, None, "threads"))
    for n in (1000, 1000000):
        big = 1.5 if n == 1000000 else None
        w, zel = "line fit N=%d" % n, Bench("BM_LinearRegressionFit/%d" % n)
        r.append(Row(w, zel, "GSL fit_linear", Bench("BM_GSL_fit_linear/%d" % n), big))
        r.append(Row(w, zel, "GSL fit_wlinear, w = 1", Bench("BM_GSL_fit_wlinear_unit/%d" % n),
                     big))
        r.append(Row(w, zel, "SciPy linregress", Py("peer_linregress", n)))
        r.append(Row(w, zel, "NumPy polyfit", Py("peer_polyfit", n, False, blas=True)))
        w, zel = "weighted line fit N=%d" % n, Bench("BM_WeightedLinearRegressionFitNet/%d" % n)
        r.append(Row(w, zel, "GSL fit_wlinear", Bench("BM_GSL_fit_wlinear/%d" % n), big))
        r.append(Row(w, zel, "NumPy polyfit w", Py("peer_polyfit", n, True, blas=True)))
    two_passes = "exactness: the basis values are evaluated twice (floor row) and the design " \
        "decomposed by SVD; zel::stats::cosinor does the same job faster (cosinor rows)"
    for n in (1000, 1000000, 10000000):
        w, zel = "harmonic regression N=%d" % n, Bench("BM_HarmonicRegression/%d" % n)
        mid = n == 1000000
        gsl_target, numpy_target = (2.0, 1.0) if mid else (None, None)
        r.append(Row(w, zel, "GSL multifit_linear+stats",
                     Bench("BM_GSL_multifit_linear_report/%d" % n), gsl_target, note=two_passes))
        r.append(Row(w, zel, "GSL multilarge TSQR+stats",
                     Bench("BM_GSL_multilarge_tsqr_report/%d" % n), gsl_target, note=two_passes))
        r.append(Row(w, zel, "GSL multilarge normal equations+stats",
                     Bench("BM_GSL_multilarge_normal_report/%d" % n), gsl_target,
                     note=two_passes))
        r.append(Row(w, zel, "NumPy lstsq+design", Py("peer_lstsq", n, blas=True), numpy_target,
                     note="bare lstsq: no statistics; " + two_passes))
        r.append(Row(w, zel, "NumPy lstsq+design+report", Py("peer_lstsq_report", n, blas=True),
                     numpy_target, note=two_passes))
        r.append(Row(w, zel, "statsmodels OLS report", Py("peer_statsmodels", n, blas=True)))
        r.append(Row(w, zel, "floor: basis values twice", Bench("BM_Floor_HarmonicTrig/%d" % n),
                     None, "floor"))
    r.append(Row("harmonic regression per point, 10^7 over 10^6",
                 Bench("BM_HarmonicRegression/1000000"), "zel at N=10^7",
                 Bench("BM_HarmonicRegression/10000000"), None, "scale", "",
                 "time per point: above 1 is slower at 10^7", 0.1))
    # GSL's fastest SVD per shape (measured, see peers_gsl_harmonic.cpp).
    for (m, n), gsl in (((1000, 3), "SV_decomp"), ((200, 20), "SV_decomp_mod"),
                        ((1000000, 3), "SV_decomp")):
        w, zel = "SVD %dx%d" % (m, n), Bench("BM_svdcmp/%dx%d" % (m, n))
        r.append(Row(w, zel, "GSL " + gsl, Bench("BM_GSL_%s/%dx%d" % (gsl, m, n)),
                     1.2 if m == 1000000 else None,
                     note="the general path" if n == 20 else ""))
        r.append(Row(w, zel, "NumPy svd", Py("peer_svd", m, n, blas=True)))
    for window, order, deriv in ((5, 2, 0), (25, 4, 0), (101, 6, 0), (25, 4, 1)):
        zel = Bench("BM_savgol%s/%d/%d" % ("_derivative" if deriv else "", window, order))
        r.append(Row("Savitzky-Golay %d/%d%s" % (window, order, " d/dx" if deriv else ""), zel,
                     "SciPy savgol_coeffs", Py("peer_savgol", window, order, deriv), 20.0))
    r.append(Row("Savitzky-Golay 101/6", Bench("BM_savgol/101/6"), "its inexact std::pow calls",
                 Bench("BM_Floor_savgol_pow/101/6"), None, "floor"))
    for name, design in MKFILTER_CASES:
        r.append(Row("design %s" % name, Bench("BM_mkfilter/" + name), "SciPy " + design[0],
                     Py("peer_design", *design),
                     30.0 if design[0] in ("butter", "bessel", "cheby1") else None))
    serial = "exactness: the object's serial grouping (floor row); zel::signal::sosfilt and " \
        "SosFilter do the same job faster (sosfilt rows)"
    for shape, order, m in FILTER_DESIGNS:
        for kind in ("double", "int"):
            zel = Bench("BM_CMkFilterNet_Apply/%s/%d/%s" % (kind, m, shape))
            r.append(Row("block filter %s M=%d %s" % (kind, m, shape), zel, "floor loop",
                         Bench("BM_Floor_Apply/%s/%d/%s" % (kind, m, shape)), 0.9, "floor"))
        zel = Bench("BM_CMkFilterNet_Apply/double/%d/%s" % (m, shape))
        wn = 0.2 if shape == "lowpass" else [0.2, 0.4]
        btype = "low" if shape == "lowpass" else "bandstop"
        r.append(Row("block filter double M=%d %s" % (m, shape), zel, "SciPy lfilter",
                     Py("peer_lfilter", order, btype, wn), 1.5 if m == 2 else None,
                     note=serial if m >= 4 else ""))
    for order, m in ((2, 2), (8, 8)):
        w = "block filter double M=%d lowpass, 10^7 samples" % m
        zel = Bench("BM_CMkFilterNet_Apply/double/%d/lowpass/10000000" % m)
        r.append(Row(w, zel, "floor loop",
                     Bench("BM_Floor_Apply/double/%d/lowpass/10000000" % m), None, "floor"))
        r.append(Row(w, zel, "SciPy lfilter", Py("peer_lfilter", order, "low", 0.2, 10000000),
                     note=serial if m >= 4 else ""))
        r.append(Row("block filter double M=%d lowpass per sample, 10^7 over 10^6" % m,
                     Bench("BM_CMkFilterNet_Apply/double/%d/lowpass" % m), "zel at 10^7 samples",
                     zel, None, "scale", "",
                     "time per sample: above 1 is slower at 10^7 (a fresh 80 MB output is "
                     "mapped on every call)", 0.1))
    for fn, gsl in (("gammq", "gamma_inc_Q"), ("betai", "beta_inc")):
        r.append(Row(fn, Bench("BM_" + fn), "GSL sf_" + gsl, Bench("BM_GSL_sf_" + gsl), 1.0))
    r += modern_signal_rows() + modern_fit_rows() + package_rows()
    return r


# The modern signal layer on SignalNoise(10^6): zel_bench case, SciPy call, target.
SIGNAL_ROWS = [
    ("sosfilt, Butterworth order 8, one channel", "sosfilt_order8_1ch", "sosfilt_1ch",
     "SciPy sosfilt", 2.0),
    ("sosfilt, order 8, 16 channels of 62500", "sosfilt_order8_16ch", "sosfilt_16ch",
     "SciPy sosfilt along the last axis", 4.0),
    ("sosfiltfilt, order 8", "sosfiltfilt_order8", "sosfiltfilt", "SciPy sosfiltfilt", 2.0),
    ("lfilter, Butterworth order 4", "lfilter_order4", "lfilter4", "SciPy lfilter", 1.5),
    ("savgol_filter 25/4 interp", "savgol_filter_25_4_interp", "savgol_filter",
     "SciPy savgol_filter", 2.0),
    ("butter(8, 0.1, output='sos')", "butter_sos_order8", "butter_sos8", "SciPy butter", 30.0),
    ("sosfreqz, 8 sections, 4096 points", "sosfreqz_8sections_4096", "sosfreqz",
     "SciPy sosfreqz", 2.0),
]


def modern_signal_rows():
    r = []
    for workload, case, job, peer, target in SIGNAL_ROWS:
        r.append(Row(workload, Bench("BM_signal_" + case), peer, Py("signal_job", "scipy", job),
                     target))
    for workload, case, job, peer, target in SIGNAL_ROWS:
        r.append(Row(workload + ", through Python", Py("signal_job", "zel", job), peer,
                     Py("signal_job", "scipy", job), target))
    r.append(Row(SIGNAL_ROWS[0][0], Bench("BM_signal_sosfilt_order8_1ch"),
                 "plain loop of the sections", Bench("BM_signal_sosfilt_floor_plain_loop"), 0.9,
                 "floor", note="sosfilt allocates its output, the loop writes into a buffer"))
    w = "SosFilter into a caller buffer, order 8, 10^6 samples"
    one = Bench("BM_signal_SosFilter_into_buffer/1000000")
    r.append(Row(w, one, "plain loop of the sections", Bench("BM_signal_sosfilt_floor_plain_loop"),
                 0.9, "floor"))
    r.append(Row("SosFilter per sample, 10^7 over 10^6", one, "zel at 10^7 samples",
                 Bench("BM_signal_SosFilter_into_buffer/10000000"), 1.2, "scale",
                 note="time per sample: above 1 is slower at 10^7", scale=0.1, at_most=True))
    return r


def modern_fit_rows():
    r = []
    full = "BM_ModernFit/boltzmann/%d"
    curve_fit_label = "SciPy curve_fit (lm), same start and tolerances"
    r.append(Row("modern Boltzmann fit with statistics N=21", Bench(full % 21), curve_fit_label,
                 Py("peer_curve_fit_modern", 21), 50.0))
    r.append(Row("modern Boltzmann fit with statistics N=21, through Python",
                 Py("zel_fit_boltzmann", 21), curve_fit_label, Py("peer_curve_fit_modern", 21),
                 30.0))
    for n in (21, 1000, 100000):
        w = "modern Boltzmann fit with statistics N=%d" % n
        for qr, solver in ((0, "Cholesky"), (1, "QR")):
            r.append(Row(w, Bench(full % n), "GSL multifit_nlinear (%s) at 1e-9" % solver,
                         Bench("BM_GSL_best/boltzmann/n:%d/qr:%d" % (n, qr)), 4.0))
    w = "modern fits: 1000 Boltzmann fits of 50 points, one thread"
    for qr, solver in ((0, "Cholesky"), (1, "QR")):
        r.append(Row(w, Bench("BM_ModernFit/1000x50"), "GSL multifit_nlinear (%s) at 1e-9" % solver,
                     Bench("BM_GSL_best/1000x50/qr:%d" % qr), 4.0))
    for n in (21, 1000, 100000):
        r.append(Row("modern fit N=%d: statistics on top of the fit" % n,
                     Bench("BM_ModernFitAlone/boltzmann/%d" % n), "the fit alone",
                     Bench(full % n), 1.1, "scale", note="time with statistics over time without",
                     at_most=True))
    r.append(Row("fit_many, 10^5 curves of 21 points, every thread",
                 Bench("BM_ModernFitMany/100000x21/0/real_time"), "cores × one thread",
                 Bench("BM_ModernFitMany/100000x21/1/real_time"), 0.8, "threads"))
    r.append(Row("machine ceiling: the same curves, one fit() a call on every thread",
                 Bench("BM_ModernFit_Threads/21"), "cores × one thread", None, None, "threads"))
    loop = 300
    r.append(Row("fit_many, 10^5 curves of 21 points, through Python", Py("zel_fit_many"),
                 "Python loop of curve_fit", Py("peer_curve_fit_loop", loop), 1000.0,
                 note="the loop timed over the first %d curves, scaled to 10^5" % loop,
                 scale=MANY_ROWS / loop))
    r.append(Row("cosinor N=1000000, one harmonic", Bench("BM_Cosinor/harmonics1/1000000"),
                 "statsmodels OLS with its summary", Py("peer_cosinor_statsmodels", 1000000,
                                                        blas=True), 2.0))
    r.append(Row("linregress N=1000000", Bench("BM_Linregress/1000000"), "SciPy linregress",
                 Py("peer_linregress", 1000000), 2.0))
    return r


def package_rows():
    r = []
    for call, label in (("fit", "Boltzmann fit N=21 (fit_sigmoid)"),
                        ("savgol", "savgol_coeffs(25, 4)")):
        r.append(Row("Python package: %s, overhead over C++" % label, Py("measure_overhead", call),
                     "the same C++ call", None, 1.5, "measure", target_label="≤ 1.5 µs",
                     at_most=True,
                     note="value in µs per call"))
    w, zel = "Python package: Boltzmann fit N=21 (fit_sigmoid)", Py("zel_fit_sigmoid", 21)
    r.append(Row(w, zel, "SciPy curve_fit (lm), its default tolerances",
                 Py("peer_curve_fit", "boltzmann", 21), 50.0,
                 note="zel's own stop (chi^2 change < 0.01)"))
    r.append(Row(w, zel, "SciPy curve_fit (lm) at zel's accuracy",
                 Py("peer_curve_fit", "boltzmann", 21, "@accuracy"), 50.0))
    r.append(Row("Python package: savgol_coeffs(25, 4)", Py("zel_savgol_coeffs", 25, 4),
                 "SciPy savgol_coeffs", Py("peer_savgol", 25, 4, 0), 20.0))
    r.append(Row("Python package: gammaincc, 10^6 elements, a in 0.5..500, x near a",
                 Py("special_gammaincc", "zel", 10**6),
                 "SciPy gammaincc", Py("special_gammaincc", "scipy", 10**6), 1.0,
                 note="one thread each; zel at a few ulp, SciPy up to 1e3 ulp"))
    for n in (21, 1000, 10000):
        r.append(Row("Python package: 8 threads of Boltzmann fits N=%d" % n,
                     Py("measure_threads", n), "8 × one thread", None,
                     0.7 if n >= 1000 else None, "measure"))
    return r


# Butterworth block-filter designs of zel_bench at a 1 kHz sample rate: (shape, order, M).
FILTER_DESIGNS = [("lowpass", 2, 2), ("lowpass", 4, 4), ("lowpass", 8, 8), ("bandstop", 4, 8)]

# Filter designs timed against SciPy: zel case suffix -> (family, order, btype, Wn[, ripple]).
# Wn is relative to Nyquist, zel's corner to the sample rate, so Wn = 2 * corner.
MKFILTER_CASES = [
    ("butterworth_lowpass_8", ("butter", 8, "low", 0.2)),
    ("bessel_lowpass_8", ("bessel", 8, "low", 0.2)),
    ("chebyshev_lowpass_8", ("cheby1", 8, "low", 0.2, 0.5)),
    ("butterworth_bandpass_4", ("butter", 4, "bandpass", [0.2, 0.4])),
    ("resonator_bandpass", ("iirpeak", None, None, 0.2, 10.0)),
]


# --------------------------------------------------------------------------------------------
# Running zel_bench.


def unit_seconds(unit):
    return {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[unit]


def bench_round(bench, cases, min_time, warmup):
    """One zel_bench process timing each case once, in random order, after a warm-up: seconds
    per call, items per second and counters of each case."""
    cmd = [bench, "--benchmark_filter=^(" + "|".join(sorted(cases)) + ")$",
           "--benchmark_format=json", "--benchmark_min_time=%g" % min_time,
           "--benchmark_min_warmup_time=%g" % warmup,
           "--benchmark_enable_random_interleaving=true"]
    done = subprocess.run(cmd, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("zel_bench failed:\n" + done.stderr)
    out = {}
    for b in json.loads(done.stdout)["benchmarks"]:
        if b.get("error_occurred") or b.get("run_type", "iteration") != "iteration":
            continue
        counters = {k: v for k, v in b.items() if k not in (
            "name", "run_name", "run_type", "repetitions", "repetition_index", "threads",
            "iterations", "real_time", "cpu_time", "time_unit", "family_index",
            "per_family_instance_index", "aggregate_name", "items_per_second")}
        out[b["name"]] = (b["real_time"] * unit_seconds(b["time_unit"]),
                          b.get("items_per_second"), counters)
    return out


def thread_cases(listed, prefix):
    """The one-thread and the all-threads instance of a ThreadRange case."""
    by_threads = {}
    for name in listed:
        if name.startswith(prefix + "/") and "threads:" in name:
            by_threads[int(name.rsplit("threads:", 1)[1])] = name
    if 1 not in by_threads or len(by_threads) < 2:
        return None
    cores = max(by_threads)
    return cores, by_threads[cores], by_threads[1]


# --------------------------------------------------------------------------------------------
# Rounds.


def fmt_time(s):
    if s is None:
        return "missing"
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if s >= scale:
            return "%.3g %s" % (s / scale, unit)
    return "%.3g ns" % (s / 1e-9)


def loadavg():
    return os.getloadavg()[0]


class Runner:
    def __init__(self, args):
        self.args = args
        self.listed = set()
        if os.path.exists(args.bench):
            self.listed = set(subprocess.run([args.bench, "--benchmark_list_tests=true"],
                                             check=True, capture_output=True,
                                             text=True).stdout.split())
        else:
            print("zel_bench not found at %s: every zel_bench row is missing" % args.bench,
                  file=sys.stderr)
        self.workers = {}
        self.accuracy_file = None
        self.package = next((d for d in ([args.package] if args.package else DEFAULT_PACKAGES)
                             if os.path.exists(os.path.join(d, "zel", "__init__.py"))), None)

    def worker(self, threads):
        if threads not in self.workers:
            self.workers[threads] = Worker(self.args.blas, threads, self.package)
        return self.workers[threads]

    def accuracy(self):
        """The JSON of zel_fit_accuracy (beside zel_bench), written once to a temporary file."""
        if self.accuracy_file is None:
            tool = os.path.join(os.path.dirname(self.args.bench), "zel_fit_accuracy")
            self.accuracy_file = ""
            if os.path.exists(tool):
                out = subprocess.run([tool], check=True, capture_output=True, text=True).stdout
                with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
                    f.write(out)
                self.accuracy_file = f.name
        return self.accuracy_file or None

    def py_key(self, side, threads):
        args = list(side.args)
        if "@accuracy" in args:
            if self.accuracy() is None:
                return None
            args = [self.accuracy() if a == "@accuracy" else a for a in args]
        return (side.factory, json.dumps(args), threads), args

    def expand(self, row):
        """The table lines of a row: one, or one per thread count for a BLAS-bound Python
        side. Each is (label suffix, zel key, peer key)."""
        def key(side, threads):
            if isinstance(side, Bench):
                return ("bench", side.case) if side.case in self.listed else None
            return ("py",) + self.py_key(side, threads) if self.py_key(side, threads) else None
        sides = [s for s in (row.zel, row.peer) if isinstance(s, Py)]
        variants = [("", 1)]
        if any(s.blas for s in sides) and self.args.blas != "reference":
            variants = [(", 1 thread", 1), (", %d threads" % os.cpu_count(), None)]
        if self.args.no_python and sides:
            return []
        return [(suffix, key(row.zel, t), key(row.peer, t) if row.peer else None)
                for suffix, t in variants]

    def run_group(self, group):
        """Times every case of the rows of one group in rounds; returns per-key lists."""
        lines = []
        for row in group:
            for suffix, zk, pk in self.expand(row):
                lines.append((row, suffix, zk, pk))
        cases, pys = set(), {}
        for row, _, zk, pk in lines:
            if row.kind == "threads" and row.peer is None:
                tc = thread_cases(self.listed, row.zel.case)
                if tc:
                    cases.update(tc[1:])
                continue
            for k in (zk, pk):
                if k is None:
                    continue
                if k[0] == "bench":
                    cases.add(k[1])
                else:
                    pys[k[1]] = k + ("measure" if row.kind == "measure" else "time",)
        samples = {}
        load = [loadavg()]
        for r in range(self.args.repetitions):
            halves = [lambda: self.round_bench(cases, samples),
                      lambda: self.round_python(pys, samples)]
            if r % 2:
                halves.reverse()
            for h in halves:
                h()
        load.append(loadavg())
        for w in self.workers.values():
            w.ask({"op": "drop"})
        return lines, samples, load

    def round_bench(self, cases, samples):
        if not cases:
            return
        for name, value in bench_round(self.args.bench, cases, self.args.min_time,
                                       self.args.warmup).items():
            samples.setdefault(("bench", name), []).append(value)

    def round_python(self, pys, samples):
        order = list(pys.items())
        random.shuffle(order)
        for key, (_, (name, _, threads), args, op) in order:
            answer = self.worker(threads).ask({"op": op, "key": json.dumps(key),
                                               "factory": name, "args": args,
                                               "min_time": self.args.min_time})
            if "error" in answer:
                self.notes[key] = answer["error"]
                continue
            if op == "measure":
                samples.setdefault(("py", key), []).append((answer["value"], None, answer))
            else:
                samples.setdefault(("py", key), []).append((answer["seconds"], None, {}))
                self.notes[key] = answer.get("note", "")

    def run(self, table):
        self.notes = {}
        groups = {}
        for row in table:
            groups.setdefault((type(row.zel).__name__, getattr(row.zel, "case", None) or
                               json.dumps([row.zel.factory] + row.zel.args)), []).append(row)
        results = []
        for group in groups.values():
            started = time.time()
            results.append(self.run_group(group))
            if self.args.timings:
                print("%6.1f s  %s" % (time.time() - started, group[0].workload), file=sys.stderr)
        return results


def ratios(row, zk, pk, samples):
    """Per-round ratios of one table line, and the median times of both sides."""
    if row.kind in ("threads", "measure"):
        return None, None, None
    z = samples.get(key_of(zk)) if zk else None
    p = samples.get(key_of(pk)) if pk else None
    if not z or not p:
        return None, (statistics.median(v[0] for v in z) if z else None), \
            (statistics.median(v[0] for v in p) if p else None)
    per_round = [row.scale * pv[0] / zv[0] for zv, pv in zip(z, p)]
    return (per_round, statistics.median(v[0] for v in z), statistics.median(v[0] for v in p))


def key_of(k):
    return ("bench", k[1]) if k[0] == "bench" else ("py", k[1])


def data_digest(arrays):
    """zel_bench_data's digest: sum_i bits(v_i) * (2i + 1) mod 2^64 over the values of the arrays
    in order, and their number."""
    v = np.concatenate([np.asarray(a, dtype=np.float64).ravel() for a in arrays])
    odd = np.arange(v.size, dtype=np.uint64) * np.uint64(2) + np.uint64(1)
    return v.size, "%016x" % int(np.sum(v.view(np.uint64) * odd, dtype=np.uint64))


def check_data(bench):
    """Compares this file's rebuild of every workload with zel_bench_data's digest of the C++
    one; returns the names that differ, or None when the tool is missing."""
    tool = os.path.join(os.path.dirname(bench), "zel_bench_data")
    if not os.path.exists(tool):
        return None
    want = json.loads(subprocess.run([tool], check=True, capture_output=True, text=True).stdout)
    got = {}
    for n in (21, 1000, 100000):
        got["boltzmann/%d" % n] = data_digest(boltzmann_data(n))
        got["logistic/%d" % n] = data_digest(logistic_data(n))
    got["batch/boltzmann"] = data_digest([a for xy in boltzmann_batch() for a in xy])
    for n in (1000, 1000000):
        got["line/%d" % n] = data_digest(line_data(n))
    for n in (1000, 1000000, 10000000):
        got["harmonic/%d" % n] = data_digest([noisy_harmonic(n)])
    for m, n in ((1000, 3), (200, 20), (1000000, 3)):
        got["svd/%dx%d" % (m, n)] = data_digest([svd_source(m, n)])
    for n in (1000000, 10000000):
        got["noise/%d" % n] = data_digest([filter_noise(n)])
    got["signal_noise/1000000"] = data_digest([signal_noise(1000000)])
    got["fit_many/100000x21"] = data_digest([fit_many_curves()[1]])
    got["cosinor/1000000"] = data_digest(cosinor_data(1000000))
    return sorted(k for k in set(want) | set(got) if tuple(want.get(k, ())) != got.get(k))


def main():
    if "--worker" in sys.argv[1:]:
        worker()
        return
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bench", default=DEFAULT_BENCH, help="path of zel_bench")
    ap.add_argument("--repetitions", type=int, default=7,
                    help="rounds per group: the ratio's median and spread are over these")
    ap.add_argument("--min-time", type=float, default=0.1,
                    help="seconds each case is timed for in each round (after its warm-up)")
    ap.add_argument("--warmup", type=float, default=0.05,
                    help="seconds of warm-up of every zel_bench case in every round")
    ap.add_argument("--blas", choices=("openblas", "reference", "system"), default="openblas",
                    help="the BLAS of the Python workers: OpenBLAS (default), the reference "
                         "BLAS/LAPACK, or whatever the system's alternative selects")
    ap.add_argument("--package", default="",
                    help="directory holding the built Python package zel/ (default: build/default/"
                         "python, else build/bench/python)")
    ap.add_argument("--filter", default="", help="only rows whose workload contains this text")
    ap.add_argument("--no-python", action="store_true", help="skip the Python rows")
    ap.add_argument("--timings", action="store_true",
                    help="print the seconds each group of rows took to stderr")
    ap.add_argument("--ratios", action="store_true",
                    help="print workload | peer | ratio | spread | target | met | load only")
    ap.add_argument("--check-data", action="store_true",
                    help="only check that the workloads rebuilt here equal zel_bench's, bit for "
                         "bit (exit status 1 if not)")
    args = ap.parse_args()
    if args.check_data:
        differ = check_data(args.bench)
        if differ is None:
            sys.exit("zel_bench_data not found beside %s" % args.bench)
        print("workloads that differ from zel_bench's: %s" % (", ".join(differ) or "none"))
        sys.exit(1 if differ else 0)

    table = [r for r in rows() if args.filter in r.workload]
    runner = Runner(args)
    start_load = os.getloadavg()
    started = time.time()
    print("%s, %d CPUs; load average at the start: %s" % (
        time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime(started)), os.cpu_count(),
        " ".join("%.2f" % v for v in start_load)))
    if any(isinstance(side, Py) for r in table for side in (r.zel, r.peer)) and \
            not args.no_python and runner.listed:
        differ = check_data(args.bench)
        print("Python's rebuild of the workloads: %s" % (
            "not checked (no zel_bench_data beside zel_bench)" if differ is None else
            "bit for bit zel_bench's" if not differ else
            "DIFFERS from zel_bench's in " + ", ".join(differ)))
    results = runner.run(table)

    if runner.workers:
        print()
        for threads, w in sorted(runner.workers.items(), key=lambda kv: kv[0] or 10 ** 6):
            print("Python workers, %s: NumPy %s, SciPy %s on %s" % (
                "1 thread" if threads == 1 else "every thread", w.info.get("numpy"),
                w.info.get("scipy"), w.describe()))
        some = next(iter(runner.workers.values()))
        print("Python package zel: %s" % some.info.get("zel", "not found (its rows are missing)"))
    print()
    if args.ratios:
        print("| workload | peer | ratio | spread | target | met | load | note |")
        print("|---|---|---|---|---|---|---|---|")
    else:
        print("| workload | zel | peer | peer time | ratio | spread | target | met | load | note |")
        print("|---|---|---|---|---|---|---|---|---|---|")
    measured = {}
    for lines, samples, load in results:
        for line in lines:
            measured[id(line[0]), line[1]] = (line, samples, load)
    for row in table:
        for suffix, _, _ in runner.expand(row):
            (_, _, zk, pk), samples, load = measured[id(row), suffix]
            if row.kind == "measure":
                got = samples.get(key_of(zk), []) if zk else []
                per_round = [v[0] for v in got] or None
                zt = statistics.median(v[2]["zel"] for v in got) if got else None
                pt = statistics.median(v[2]["peer"] for v in got) if got else None
                zel_col, peer_col = fmt_time(zt), fmt_time(pt)
            elif row.kind == "threads" and row.peer is not None:
                cores = os.cpu_count()
                a = samples.get(("bench", row.zel.case), [])
                o = samples.get(("bench", row.peer.case), [])
                per_round = [av[1] / (cores * ov[1]) for av, ov in zip(a, o)] or None
                zt = statistics.median(v[1] for v in a) if per_round else None
                pt = statistics.median(v[1] for v in o) if per_round else None
                zel_col = "%.3g k/s on %d threads" % (zt / 1e3, cores) if zt else "missing"
                peer_col = "%d × %.3g k/s" % (cores, pt / 1e3) if pt else "missing"
            elif row.kind == "threads":
                tc = thread_cases(runner.listed, row.zel.case)
                per_round = None
                if tc:
                    cores, all_name, one_name = tc
                    a = samples.get(("bench", all_name), [])
                    o = samples.get(("bench", one_name), [])
                    per_round = [av[1] / (cores * ov[1]) for av, ov in zip(a, o)] or None
                zt = statistics.median(v[1] for v in a) if per_round else None
                pt = statistics.median(v[1] for v in o) if per_round else None
                zel_col = "%.3g M/s on %d threads" % (zt / 1e6, cores) if zt else "missing"
                peer_col = "%d × %.3g M/s" % (cores, pt / 1e6) if pt else "missing"
            else:
                per_round, zt, pt = ratios(row, zk, pk, samples)
                zel_col, peer_col = fmt_time(zt), fmt_time(pt)
            ratio = statistics.median(per_round) if per_round else None
            spread = "%.2f–%.2f" % (min(per_round), max(per_round)) if per_round else ""
            met = ""
            if ratio is not None and row.target is not None:
                met = "yes" if (ratio <= row.target if row.at_most else
                                ratio >= row.target) else "NO"
            shown = "%.2f" % ratio if ratio is not None else "missing"
            note = row.note
            extra = runner.notes.get(zk[1], "") if zk and zk[0] == "py" else ""
            if pk and pk[0] == "py":
                extra = "; ".join(t for t in (extra, runner.notes.get(pk[1], "")) if t)
            elif pk and pk[0] == "bench":
                c = (samples.get(("bench", pk[1])) or [(0, 0, {})])[-1][2]
                if "gsl_error" in c:
                    extra = "tol %.2g: error %.2g%s (zel %.2g), %d iterations" % (
                        c["tolerance"], c["gsl_error"], "" if c["reached"] else ", NOT reached",
                        c["zel_error"], c["steps"])
            note = "; ".join(t for t in (note, extra) if t)
            ld = "%.1f–%.1f" % (min(load), max(load))
            peer_label = row.peer_label + suffix
            if args.ratios:
                print("| %s | %s | %s | %s | %s | %s | %s | %s |" % (
                    row.workload, peer_label, shown, spread, row.target_label, met, ld, note))
            else:
                print("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
                    row.workload, zel_col, peer_label, peer_col, shown, spread,
                    row.target_label, met, ld, note))
    for w in runner.workers.values():
        w.close()
    if runner.accuracy_file:
        os.unlink(runner.accuracy_file)
    print("\n%s: load average at the end: %s; %d rounds per group, %.0f s in all" % (
        time.strftime("%H:%M UTC", time.gmtime()), " ".join("%.2f" % v for v in os.getloadavg()),
        args.repetitions, time.time() - started))


if __name__ == "__main__":
    main()
