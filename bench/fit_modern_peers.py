#!/usr/bin/python3
"""Timings of the modern fitting layer against its peers, as ratios within one run.

Runs zel_bench (JSON) for the modern cases and GSL at its best, times SciPy's curve_fit,
scipy.stats.linregress, statsmodels OLS with its summary, and the Python package on the same data
(the formulas of bench/bench_data.hpp and bench/fit_modern_bench.cpp), and prints
workload | zel | peer | ratio | target. A ratio is the peer's time over zel's (above 1: zel is
faster); the fit_many row divides the throughput on every thread by threads x the one-thread
throughput.

zel_bench runs each case --repetitions times in random interleaved order and the fastest run
counts, so that ratios of cases (statistics over the fit alone, zel over GSL) compare runs made
under the same load rather than runs made seconds apart on a shared machine.

Usage: fit_modern_peers.py [--bench build/bench/bench/zel_bench] [--min-time 0.1] [--repetitions 10]
Needs python3-numpy, -scipy, -statsmodels and the built package (PYTHONPATH=build/default/python).
"""

import argparse
import json
import math
import os
import subprocess
import sys
import tempfile
import timeit

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def vmath(f, a):
    return np.fromiter(map(f, a.tolist()), dtype=np.float64, count=a.size)


def boltzmann_data(n):
    step = 20.0 / float(n - 1)
    x = np.arange(n, dtype=np.float64) * step
    e = vmath(math.exp, -((x - 10) / 2))
    return x, ((5.0 - 1.0) / (e + 1) + 1) + 0.002 * vmath(math.sin, 0.7 * np.arange(n, dtype=np.float64))


def boltzmann(x, a1, a2, x0, dx):
    return a1 + (a2 - a1) / (1 + np.exp(-(x - x0) / dx))


def boltzmann_jac(x, a1, a2, x0, dx):
    e = np.exp(-(x - x0) / dx)
    g = 1 / (1 + e)
    s = (a2 - a1) * e * g * g / dx
    return np.column_stack([1 - g, g, -s, -s * (x - x0) / dx])


def start(x, y):
    k = x.size // 3
    return [np.mean(y[:k]), np.mean(y[-k:]), x[x.size // 2], (x[-1] - x[0]) / 3]


def best(fn, repeats=5, number=None):
    t = timeit.Timer(fn)
    if number is None:
        number, _ = t.autorange()
    return min(t.repeat(repeats, number)) / number


def zel_bench(bench, min_time, repetitions):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([bench, "--benchmark_filter=BM_(ModernFit|ModernFitAlone|ModernFitMany|GSL_best|Cosinor|Linregress)",
                        f"--benchmark_min_time={min_time}", f"--benchmark_repetitions={repetitions}",
                        "--benchmark_enable_random_interleaving=true", "--benchmark_format=console",
                        f"--benchmark_out={out.name}", "--benchmark_out_format=json"],
                       check=True, stdout=subprocess.DEVNULL)
        data = json.load(open(out.name))
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    times = {}
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration":
            continue  # mean, median, stddev of the repetitions
        name = b.get("run_name", b["name"])
        t = b["real_time"] * scale[b["time_unit"]]
        times[name] = min(times.get(name, t), t)
    return times, data["context"]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bench", default=os.path.join(HERE, "..", "build", "bench", "bench", "zel_bench"))
    ap.add_argument("--min-time", default="0.1")
    ap.add_argument("--repetitions", type=int, default=10)
    args = ap.parse_args()
    from scipy import stats
    from scipy.optimize import curve_fit
    import statsmodels.api as sm
    import zel.fit
    import zel.stats

    z, context = zel_bench(args.bench, args.min_time, args.repetitions)
    rows = []
    x21, y21 = boltzmann_data(21)
    p0 = start(x21, y21)
    tight = dict(method="lm", xtol=1e-10, ftol=1e-14, gtol=1e-10, jac=boltzmann_jac)
    t_cf = best(lambda: curve_fit(boltzmann, x21, y21, p0=p0, **tight))
    t_py = best(lambda: zel.fit.fit_boltzmann(x21, y21))
    rows.append(("Boltzmann fit, full statistics, N=21", "BM_ModernFit/boltzmann/21", "curve_fit lm",
                 t_cf / z["BM_ModernFit/boltzmann/21"], "≥ 50"))
    rows.append(("the same through Python", "zel.fit.fit_boltzmann", "curve_fit lm", t_cf / t_py, "≥ 30"))
    for n in (21, 1000, 100000):
        gsl = min(z[f"BM_GSL_best/boltzmann/n:{n}/qr:{q}"] for q in (0, 1))
        rows.append((f"Boltzmann fit, full statistics, N={n}", f"BM_ModernFit/boltzmann/{n}",
                     "GSL multifit_nlinear at its best", gsl / z[f"BM_ModernFit/boltzmann/{n}"], "≥ 4"))
    gsl = min(z[f"BM_GSL_best/1000x50/qr:{q}"] for q in (0, 1))
    rows.append(("1000 fits of 50 points, one thread", "BM_ModernFit/1000x50",
                 "GSL multifit_nlinear at its best", gsl / z["BM_ModernFit/1000x50"], "≥ 4"))
    for n in (21, 1000, 100000):
        rows.append((f"statistics on top of the fit, N={n}", f"BM_ModernFit/boltzmann/{n}",
                     "the fit alone (time ratio, lower is better)",
                     z[f"BM_ModernFit/boltzmann/{n}"] / z[f"BM_ModernFitAlone/boltzmann/{n}"], "≤ 1.1"))
    one = z["BM_ModernFitMany/100000x21/1/real_time"]
    every = z["BM_ModernFitMany/100000x21/0/real_time"]
    cores = os.cpu_count()
    rows.append((f"fit_many 10^5 x 21, every core ({cores})", "BM_ModernFitMany/100000x21/0",
                 "cores x one-core throughput", one / (every * cores), "≥ 0.8"))
    # fit_many through Python against a Python loop of curve_fit (timed on 300 curves).
    rng = np.random.default_rng(1)
    centres = 8 + 4 * rng.random(100000)
    Y = boltzmann(x21[None, :], 1.0, 5.0, centres[:, None], 2.0) + 0.002 * np.sin(0.7 * np.arange(21))
    t_many = best(lambda: zel.fit.fit_many("boltzmann", x21, Y), repeats=3, number=1)
    sub = Y[:300]
    t_loop = best(lambda: [curve_fit(boltzmann, x21, row, p0=start(x21, row), **tight) for row in sub],
                  repeats=3, number=1) * (Y.shape[0] / sub.shape[0])
    rows.append(("fit_many 10^5 x 21 through Python", "zel.fit.fit_many", "Python loop of curve_fit",
                 t_loop / t_many, "≥ 1000"))
    n = 1000000
    i = np.arange(n, dtype=np.float64)
    t = 0.01 * i
    y = 10 + 3 * vmath(math.cos, 2 * math.pi * t / 24 - 0.7) + 0.5 * vmath(math.sin, 1.3 * i)
    X = np.column_stack([np.ones(n), np.cos(2 * np.pi * t / 24), np.sin(2 * np.pi * t / 24)])
    t_sm = best(lambda: sm.OLS(y, X).fit().summary(), repeats=3, number=1)
    rows.append(("cosinor 10^6 points, one harmonic", "BM_Cosinor/harmonics1/1000000",
                 "statsmodels OLS with its summary", t_sm / z["BM_Cosinor/harmonics1/1000000"], "≥ 2"))
    xl = i / 100
    yl = 1 + 2 * xl + 0.5 * vmath(math.sin, 0.7 * i)
    t_lr = best(lambda: stats.linregress(xl, yl), repeats=5)
    rows.append(("linregress 10^6 points", "BM_Linregress/1000000", "scipy.stats.linregress",
                 t_lr / z["BM_Linregress/1000000"], "≥ 2"))
    print(f"load average {os.getloadavg()[0]:.2f} (zel_bench saw {context.get('load_avg')}), {cores} CPUs")
    print("| workload | zel | peer | ratio | target |")
    print("|---|---|---|---|---|")
    for w, zc, peer, ratio, target in rows:
        print(f"| {w} | {zc} | {peer} | {ratio:.2f} | {target} |")


if __name__ == "__main__":
    sys.exit(main())
