#!/usr/bin/env python3
"""Rows of the peer table for the Python package: per-call overhead over the C++ call, speed
against SciPy, and the scaling of eight Python threads. Ratios within one run; the load average
is printed at the start and the end.

    /usr/bin/python3 bench/python_rows.py      (the package installed, or the bench preset built)

The C++ side of the overhead rows is timed by the extension's hooks (zel._zel._bench) in the same
process, alternating with the Python calls. peers.py can time the speed rows itself through the
factories below ("python_rows:zel_fit_sigmoid" with 21, "python_rows:zel_savgol_coeffs" with
25, 4, "python_rows:zel_gammaincc" and "python_rows:scipy_gammaincc" with 1000000).
"""

import argparse
import math
import os

if __name__ == "__main__":
    # OpenBLAS's idle worker threads spin on sched_yield after NumPy loads them and take cores
    # from the timed threads; none of these rows uses BLAS, so the peers run with one BLAS thread
    # too. (Set before NumPy loads; peers.py sets its workers' own.)
    os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
import statistics
import sys
import threading
import time
import timeit

import numpy as np
import scipy.optimize
import scipy.signal
import scipy.special

try:
    import zel
except ImportError:  # not installed: the extension of the bench preset's build
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build",
                                    "bench", "python"))
    import zel

REPEATS = 7


def even_grid(lower, upper, n):
    step = (upper - lower) / float(n - 1)
    return np.arange(n, dtype=np.float64) * step + lower


def boltzmann_data(n):
    """zel_bench's BoltzmannData: [1, 5, 10, 2] over [0, 20] plus 0.002 sin(0.7 i)."""
    x = even_grid(0.0, 20.0, n)
    e = np.array([math.exp(-((v - 10) / 2)) for v in x])
    wobble = np.array([0.002 * math.sin(0.7 * i) for i in range(n)])
    return x, ((5.0 - 1.0) / (e + 1) + 1) + wobble


def seconds_per_call(fn, repeats=REPEATS):
    """Median seconds per call over `repeats` timings of an autoranged loop."""
    fn()
    timer = timeit.Timer(fn)
    number, _ = timer.autorange()
    return statistics.median(t / number for t in timer.repeat(repeats, number))


def interleaved(a, b, repeats=REPEATS):
    """Median seconds per call of a and of b, timed alternately (a, b, a, b ...) so that both see
    the same load; also the min and max of the per-repetition ratio b / a."""
    a(), b()
    na, _ = timeit.Timer(a).autorange()
    nb, _ = timeit.Timer(b).autorange()
    ta, tb = [], []
    for _ in range(repeats):
        ta.append(timeit.timeit(a, number=na) / na)
        tb.append(timeit.timeit(b, number=nb) / nb)
    ratios = [y / x for x, y in zip(ta, tb)]
    return statistics.median(ta), statistics.median(tb), min(ratios), max(ratios)


def overhead(python_call, cpp_seconds, repeats=31):
    """Median seconds per call of python_call, of the C++ call (cpp_seconds(calls) times it in
    C++, in this process), and of their difference, timed alternately; with the min and max of
    the difference over the repetitions."""
    python_call()
    calls, _ = timeit.Timer(python_call).autorange()
    calls = max(1, calls // 10)  # short blocks, many of them: both sides see the same load
    tp, tc = [], []
    for _ in range(repeats):
        tp.append(timeit.timeit(python_call, number=calls) / calls)
        tc.append(cpp_seconds(calls))
    diff = [p - c for p, c in zip(tp, tc)]
    return statistics.median(tp), statistics.median(tc), statistics.median(diff), min(diff), max(diff)


# Factories for peers.py ("python_rows:<name>" with its arguments): each builds its data and
# returns a no-argument callable doing one call.


def zel_fit_sigmoid(n):
    """One zel.fit.fit_sigmoid of zel_bench's n-point Boltzmann data (settings 2 and 10)."""
    x, y = boltzmann_data(n)
    return lambda: zel.fit.fit_sigmoid(x, y, num_start_end_average=2, fit_width_fraction=10)


def zel_savgol_coeffs(window, order):
    return lambda: zel.signal.savgol_coeffs(window, order)


def gammaincc_data(n):
    rng = np.random.default_rng(1)
    a = rng.uniform(0.5, 50.0, n)
    return a, a * rng.uniform(0.0, 2.0, n)


def zel_gammaincc(n):
    a, x = gammaincc_data(n)
    return lambda: zel.special.gammaincc(a, x)


def scipy_gammaincc(n):
    a, x = gammaincc_data(n)
    return lambda: scipy.special.gammaincc(a, x)


def fit21():
    x, y = boltzmann_data(21)
    return lambda: zel.fit.fit_sigmoid(x, y, num_start_end_average=2, fit_width_fraction=10)


def threads_ratio(n_points, threads=8, seconds=1.0):
    """Throughput of `threads` Python threads fitting separate data over `threads` x the
    throughput of one thread."""
    data = [boltzmann_data(n_points) for _ in range(threads)]
    data = [(x, y + 1e-4 * k) for k, (x, y) in enumerate(data)]

    def rate(count):
        done = [0] * count
        stop = time.perf_counter() + seconds

        def work(k):
            x, y = data[k]
            while time.perf_counter() < stop:
                zel.fit.fit_sigmoid(x, y, num_start_end_average=2, fit_width_fraction=10)
                done[k] += 1

        pool = [threading.Thread(target=work, args=(k,)) for k in range(count)]
        for t in pool:
            t.start()
        for t in pool:
            t.join()
        return sum(done) / seconds

    one = rate(1)
    many = rate(threads)
    return many / (threads * one), one, many


def rows():
    """(workload, zel seconds, peer label, peer seconds, ratio, target text, spread) tuples."""
    out = []
    x, y = boltzmann_data(21)
    hooks = zel._zel._bench
    tp, tc, diff, lo, hi = overhead(fit21(), lambda n: hooks.fit_io_curve_seconds(x, y, n))
    out.append(("Boltzmann fit, 21 points: overhead", tp, "C++ FitIOCurve", tc, diff * 1e6,
                "≤ 1.5 µs over C++", (lo * 1e6, hi * 1e6)))
    tp, tc, diff, lo, hi = overhead(lambda: zel.signal.savgol_coeffs(25, 4),
                                    lambda n: hooks.savgol_seconds(25, 4, n))
    out.append(("savgol_coeffs(25, 4): overhead", tp, "C++ savgol", tc, diff * 1e6,
                "≤ 1.5 µs over C++", (lo * 1e6, hi * 1e6)))

    start = zel.fit.fit_sigmoid(x, y, num_start_end_average=2, fit_width_fraction=10,
                                max_steps=0).params

    def boltzmann(v, a1, a2, x0, dx):
        return a1 + (a2 - a1) / (1 + np.exp(-(v - x0) / dx))

    tz, tp, lo, hi = interleaved(fit21(), lambda: scipy.optimize.curve_fit(boltzmann, x, y, p0=start))
    out.append(("Boltzmann fit, 21 points", tz, "scipy curve_fit", tp, tp / tz, "≥ 50", (lo, hi)))
    tz, tp, lo, hi = interleaved(lambda: zel.signal.savgol_coeffs(25, 4),
                                 lambda: scipy.signal.savgol_coeffs(25, 4))
    out.append(("savgol_coeffs(25, 4)", tz, "scipy savgol_coeffs", tp, tp / tz, "≥ 20", (lo, hi)))
    a, xs = gammaincc_data(10**6)
    tz, tp, lo, hi = interleaved(lambda: zel.special.gammaincc(a, xs),
                                 lambda: scipy.special.gammaincc(a, xs), repeats=5)
    out.append(("gammaincc, 10^6 elements (up to 8 threads)", tz, "scipy gammaincc", tp, tp / tz,
                "≥ 1", (lo, hi)))
    # Below zel.special's threshold for splitting, so on one thread like SciPy's.
    a1, x1 = a[:60000], xs[:60000]
    tz, tp, lo, hi = interleaved(lambda: zel.special.gammaincc(a1, x1),
                                 lambda: scipy.special.gammaincc(a1, x1))
    out.append(("gammaincc, 6·10^4 elements (one thread)", tz, "scipy gammaincc", tp, tp / tz,
                "(information)", (lo, hi)))
    for n in (10000, 1000, 21):
        ratio, one, many = threads_ratio(n)
        out.append((f"Boltzmann fits of {n} points, 8 threads", 1 / many, "8 x one thread",
                    1 / (8 * one), ratio, "≥ 0.7" if n >= 1000 else "(information)", None))
    return out


def main():
    argparse.ArgumentParser(description=__doc__.split("\n\n")[0]).parse_args()
    print("zel %s, Python %s, NumPy %s, SciPy %s, OPENBLAS_NUM_THREADS=%s; load average %.2f %.2f "
          "%.2f on %d cores" % (zel.__version__, sys.version.split()[0], np.__version__,
                                scipy.__version__, os.environ["OPENBLAS_NUM_THREADS"],
                                *os.getloadavg(), os.cpu_count()))
    table = rows()
    print("| workload | zel | peer | peer time | ratio | target | spread |")
    print("|---|---|---|---|---|---|---|")
    for workload, tz, label, tp, ratio, target, spread in table:
        unit = "µs" if "overhead" in workload else "×"
        spread_text = "%.2f–%.2f" % spread if spread else ""
        print("| %s | %.3g µs | %s | %.3g µs | %.2f %s | %s | %s |"
              % (workload, tz * 1e6, label, tp * 1e6, ratio, unit, target, spread_text))
    print("load average at the end: %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    main()
