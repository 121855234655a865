#!/usr/bin/python3
"""Side-by-side timings: zel against GSL (cases inside zel_bench) and SciPy/NumPy/statsmodels.

Runs zel_bench with JSON output for the rows below, times the Python peers on the same data
(rebuilt here with the formulas of bench/bench_data.hpp), and prints one table:
workload | zel | peer | peer time | ratio | target | met. A ratio is the peer's median time over
zel's, so a value above 1 means zel is faster; floor rows divide the floor loop's time by zel's,
thread rows the throughput on every thread by threads x the one-thread throughput. A row whose
zel case is not in zel_bench (or whose GSL case is, without GSL) prints as missing.

Needs Debian's python3-numpy, python3-scipy and python3-statsmodels (run with /usr/bin/python3).
"""

import argparse
import json
import math
import os
import random
import statistics
import subprocess
import sys
import tempfile
import timeit

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_BENCH = os.path.join(HERE, "..", "build", "bench", "bench", "zel_bench")

# --------------------------------------------------------------------------------------------
# Data: the formulas of bench/bench_data.hpp. Transcendental functions go through math (the C
# library zel_bench links), the rest through IEEE operations in the same order, so the arrays are
# the ones the C++ cases see.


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


def filter_noise(n=1000000):
    """std::uniform_real_distribution<double>(-1000, 1000) over std::mt19937_64(1)."""
    canonical = mt19937_64(1, n).astype(np.float64) / 18446744073709551616.0
    canonical = np.minimum(canonical, np.nextafter(1.0, 0.0))
    return canonical * 2000.0 + -1000.0


# --------------------------------------------------------------------------------------------
# Python peers. Each factory returns a no-argument callable doing one complete job.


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


def peer_curve_fit(model, n):
    from scipy.optimize import curve_fit
    if model == "boltzmann":
        x, y = boltzmann_data(n)
        f, jac, start = boltzmann, boltzmann_jac, boltzmann_start
    else:
        x, y = logistic_data(n)
        f, jac, start = logistic, logistic_jac, logistic_start
    sigma = np.full(n, 0.1)

    def run():
        return curve_fit(f, x, y, p0=start(x, y), sigma=sigma, jac=jac, method="lm")
    return run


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


def peer_lfilter(order, btype, wn):
    import scipy.signal as signal
    b, a = signal.butter(order, wn, btype=btype, output="ba")
    x = filter_noise()
    zi = [np.zeros(max(len(a), len(b)) - 1)]

    def run():
        y, zi[0] = signal.lfilter(b, a, x, zi=zi[0])
        return y
    return run


def peer_sosfilt(channels):
    """scipy.signal.sosfilt of bench/signal_bench.cpp's data: Butterworth order 8 at 0.1 of
    Nyquist over 10^6 samples of std::uniform_real_distribution<double>(-1, 1) over
    std::mt19937_64(18), one channel or a C-ordered (channels, 10^6 / channels) array."""
    import scipy.signal as signal
    sos = signal.butter(8, 0.1, output="sos")
    canonical = mt19937_64(18, 1000000).astype(np.float64) / 18446744073709551616.0
    x = np.minimum(canonical, np.nextafter(1.0, 0.0)) * 2.0 + -1.0
    if channels > 1:
        x = np.ascontiguousarray(x.reshape(channels, -1))
    return lambda: signal.sosfilt(sos, x, axis=-1)


def time_python(factory, repeats):
    """Median seconds per call over `repeats` timings of an autoranged loop."""
    fn = factory()
    fn()
    timer = timeit.Timer(fn)
    number, _ = timer.autorange()
    number = max(1, number // 4)
    return statistics.median(t / number for t in timer.repeat(repeats, number))


# --------------------------------------------------------------------------------------------
# The table.


class Row:
    """ratio = peer time / zel time; a floor row divides the floor's time by zel's, and a threads
    row the throughput on every thread by cores x the one-thread throughput."""

    def __init__(self, workload, zel, peer_label, peer, target=None, kind="speedup",
                 target_label=None):
        self.workload, self.zel, self.peer_label, self.peer = workload, zel, peer_label, peer
        self.target, self.kind = target, kind
        self.target_label = target_label or ("≥ %g" % target if target is not None else "")


def rows():
    r = []
    for model in ("boltzmann", "logistic"):
        for n in (21, 1000, 100000):
            zel = "BM_FitIOCurve/%s/%d" % (model, n)
            r.append(Row("%s fit N=%d" % (model, n), zel, "GSL multifit_nlinear",
                         ("gsl", "BM_GSL_multifit_nlinear/%s/%d" % (model, n)), 3.0))
            r.append(Row("%s fit N=%d" % (model, n), zel, "SciPy curve_fit",
                         ("py", lambda m=model, k=n: peer_curve_fit(m, k)),
                         50.0 if n == 21 else None))
            r.append(Row("%s LM step N=%d" % (model, n),
                         "BM_LevenbergMarquardtStep/%s/%d" % (model, n), "fused pass",
                         ("floor", "BM_Floor_FusedPass/%s/%d" % (model, n)), 1 / 1.3, "floor",
                         "step ≤ 1.3× pass"))
    r.append(Row("Boltzmann fits N=1000 on every thread", "BM_FitIOCurve_Threads",
                 "cores × one thread", ("threads", "BM_FitIOCurve_Threads"), 0.8, "threads"))
    r.append(Row("machine ceiling: fused pass N=1000 on every thread",
                 "BM_Floor_FusedPass_Threads", "cores × one thread",
                 ("threads", "BM_Floor_FusedPass_Threads"), None, "threads"))
    for n in (1000, 1000000):
        zel = "BM_LinearRegressionFit/%d" % n
        big = n == 1000000
        r.append(Row("line fit N=%d" % n, zel, "GSL fit_linear",
                     ("gsl", "BM_GSL_fit_linear/%d" % n), 1.5 if big else None))
        r.append(Row("line fit N=%d" % n, zel, "GSL fit_wlinear, w = 1",
                     ("gsl", "BM_GSL_fit_wlinear_unit/%d" % n), 1.5 if big else None))
        r.append(Row("line fit N=%d" % n, zel, "NumPy polyfit",
                     ("py", lambda k=n: peer_polyfit(k, False))))
        zel = "BM_WeightedLinearRegressionFitNet/%d" % n
        r.append(Row("weighted line fit N=%d" % n, zel, "GSL fit_wlinear",
                     ("gsl", "BM_GSL_fit_wlinear/%d" % n), 1.5 if big else None))
        r.append(Row("weighted line fit N=%d" % n, zel, "NumPy polyfit w",
                     ("py", lambda k=n: peer_polyfit(k, True))))
    for n in (1000, 1000000):
        zel = "BM_HarmonicRegression/%d" % n
        big = n == 1000000
        r.append(Row("harmonic regression N=%d" % n, zel, "GSL multifit_linear+stats",
                     ("gsl", "BM_GSL_multifit_linear_report/%d" % n), 2.0 if big else None))
        r.append(Row("harmonic regression N=%d" % n, zel, "NumPy lstsq+design",
                     ("py", lambda k=n: peer_lstsq(k)), 1.0 if big else None))
        r.append(Row("harmonic regression N=%d" % n, zel, "statsmodels OLS report",
                     ("py", lambda k=n: peer_statsmodels(k))))
        r.append(Row("harmonic regression N=%d" % n, zel, "floor: basis values twice",
                     ("floor", "BM_Floor_HarmonicTrig/%d" % n), None, "floor"))
    for m, n in ((1000, 3), (200, 20), (1000000, 3)):
        zel = "BM_svdcmp/%dx%d" % (m, n)
        r.append(Row("SVD %dx%d" % (m, n), zel, "GSL SV_decomp",
                     ("gsl", "BM_GSL_SV_decomp/%dx%d" % (m, n)), 1.2 if m == 1000000 else None))
        r.append(Row("SVD %dx%d" % (m, n), zel, "NumPy svd",
                     ("py", lambda a=m, b=n: peer_svd(a, b))))
    for window, order, deriv in ((5, 2, 0), (25, 4, 0), (101, 6, 0), (25, 4, 1)):
        zel = "BM_savgol%s/%d/%d" % ("_derivative" if deriv else "", window, order)
        r.append(Row("Savitzky-Golay %d/%d%s" % (window, order, " d/dx" if deriv else ""), zel,
                     "SciPy savgol_coeffs",
                     ("py", lambda w=window, o=order, d=deriv: peer_savgol(w, o, d)), 20.0))
    r.append(Row("Savitzky-Golay 101/6", "BM_savgol/101/6", "its inexact std::pow calls",
                 ("floor", "BM_Floor_savgol_pow/101/6"), None, "floor"))
    for name, design in MKFILTER_CASES:
        r.append(Row("design %s" % name, "BM_mkfilter/" + name, "SciPy " + design[0],
                     ("py", lambda d=design: peer_design(*d)),
                     30.0 if design[0] in ("butter", "bessel", "cheby1") else None))
    for shape, order, m in FILTER_DESIGNS:
        for kind in ("double", "int"):
            zel = "BM_CMkFilterNet_Apply/%s/%d/%s" % (kind, m, shape)
            r.append(Row("block filter %s M=%d %s" % (kind, m, shape), zel, "floor loop",
                         ("floor", "BM_Floor_Apply/%s/%d/%s" % (kind, m, shape)), 0.9, "floor"))
        zel = "BM_CMkFilterNet_Apply/double/%d/%s" % (m, shape)
        wn = 0.2 if shape == "lowpass" else [0.2, 0.4]
        btype = "low" if shape == "lowpass" else "bandstop"
        r.append(Row("block filter double M=%d %s" % (m, shape), zel, "SciPy lfilter",
                     ("py", lambda o=order, b=btype, w=wn: peer_lfilter(o, b, w)),
                     1.5 if m == 2 else None))
    for channels, case, label in ((1, "1ch", "one channel"), (16, "16ch", "16 channels")):
        r.append(Row("sosfilt order 8, %s, 10^6 samples" % label,
                     "BM_signal_sosfilt_order8_" + case, "SciPy sosfilt",
                     ("py", lambda c=channels: peer_sosfilt(c)), 2.0 if channels == 1 else 4.0))
    r.append(Row("sosfilt order 8, one channel, 10^6 samples", "BM_signal_sosfilt_order8_1ch",
                 "floor loop", ("floor", "BM_signal_sosfilt_floor_plain_loop"), 0.9, "floor"))
    for fn, gsl in (("gammq", "gamma_inc_Q"), ("betai", "beta_inc")):
        r.append(Row(fn, "BM_" + fn, "GSL sf_" + gsl, ("gsl", "BM_GSL_sf_" + gsl), 1.0))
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


def unit_seconds(unit):
    return {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[unit]


MIN_CALLS = 20
MAX_MIN_TIME = 3.0


def bench_json(bench, names, flags):
    """The JSON report of zel_bench over the named cases, with the given flags."""
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as f:
        out = f.name
    cmd = [bench, "--benchmark_filter=^(" + "|".join(names) + ")$",
           "--benchmark_out_format=json", "--benchmark_out=" + out] + flags
    done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit("zel_bench failed:\n" + done.stderr)
    try:
        with open(out) as f:
            return json.load(f)
    except ValueError:
        sys.exit("zel_bench wrote no JSON for: " + " ".join(cmd))
    finally:
        os.unlink(out)


def run_zel_bench(bench, names, prefixes, repetitions, min_time, interleave):
    """Median real time (seconds) and items per second of each case of zel_bench that is named
    or starts with one of the prefixes. Each case runs in a process of its own, the cases in
    random order, its repetitions back to back and each of at least MIN_CALLS calls (up to
    MAX_MIN_TIME seconds): the steady state of repeated calls, on a heap that no other case has
    shaped. With `interleave` one process runs the repetitions of all cases in
    random order; the large blocks one case frees then go back to the system, and the next case
    faults them in again."""
    listed = subprocess.run([bench, "--benchmark_list_tests=true"], check=True,
                            capture_output=True, text=True).stdout.split()
    wanted = sorted(n for n in listed
                    if n in names or any(n.startswith(p + "/") for p in prefixes))
    if not wanted:
        return {}, {}, {}
    groups = [wanted] if interleave else [[n] for n in random.sample(wanted, len(wanted))]
    times, rates, runs, context = {}, {}, {}, {}
    for group in groups:
        seconds = min_time
        if not interleave:
            # At least MIN_CALLS calls per repetition, so that its first call, which faults in
            # the containers the inputs made before it left, weighs little.
            probe = bench_json(bench, group, ["--benchmark_min_time=0.05"])
            per_call = max((b["real_time"] * unit_seconds(b["time_unit"])
                            for b in probe["benchmarks"] if not b.get("error_occurred")),
                           default=0.0)
            seconds = min(MAX_MIN_TIME, max(min_time, MIN_CALLS * per_call))
        data = bench_json(bench, group, [
            "--benchmark_repetitions=%d" % repetitions, "--benchmark_report_aggregates_only=true",
            "--benchmark_enable_random_interleaving=%s" % ("true" if interleave else "false"),
            "--benchmark_min_time=%g" % seconds])
        if not context:
            context = data.get("context", {})
        for b in data["benchmarks"]:
            if b.get("error_occurred"):
                continue
            seconds = b["real_time"] * unit_seconds(b["time_unit"])
            if b.get("aggregate_name") == "median":
                times[b["run_name"]] = seconds
                if "items_per_second" in b:
                    rates[b["run_name"]] = b["items_per_second"]
            elif b.get("run_type", "iteration") == "iteration":
                runs.setdefault(b["run_name"], []).append((seconds, b.get("items_per_second")))
    for name, values in runs.items():
        times.setdefault(name, statistics.median(v[0] for v in values))
        if values[0][1] is not None:
            rates.setdefault(name, statistics.median(v[1] for v in values))
    return times, rates, context


def thread_scaling(rates, prefix):
    """(cores, throughput on every thread, one-thread throughput) of a ThreadRange case."""
    by_threads = {}
    for name, rate in rates.items():
        if name.startswith(prefix + "/") and "threads:" in name:
            by_threads[int(name.rsplit("threads:", 1)[1])] = rate
    if 1 not in by_threads or len(by_threads) < 2:
        return None
    cores = max(by_threads)
    return cores, by_threads[cores], by_threads[1]


def fmt_time(s):
    if s is None:
        return "missing"
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if s >= scale:
            return "%.3g %s" % (s / scale, unit)
    return "%.3g ns" % (s / 1e-9)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bench", default=DEFAULT_BENCH, help="path of zel_bench")
    ap.add_argument("--repetitions", type=int, default=7,
                    help="repetitions of every case (medians are compared)")
    ap.add_argument("--min-time", type=float, default=0.2,
                    help="seconds per zel_bench repetition")
    ap.add_argument("--filter", default="", help="only rows whose workload contains this text")
    ap.add_argument("--no-python", action="store_true", help="skip the Python peers")
    ap.add_argument("--interleave", action="store_true",
                    help="run all zel_bench cases in one process, their repetitions interleaved "
                         "at random, instead of one process per case")
    ap.add_argument("--ratios", action="store_true",
                    help="print workload | peer | ratio | target only")
    args = ap.parse_args()

    table = [r for r in rows() if args.filter in r.workload]
    names, prefixes = set(), set()
    for r in table:
        if r.kind == "threads":
            prefixes.add(r.zel)
            continue
        names.add(r.zel)
        if r.peer[0] in ("gsl", "floor"):
            names.add(r.peer[1])
    times, rates, context = {}, {}, {}
    if os.path.exists(args.bench):
        times, rates, context = run_zel_bench(args.bench, names, prefixes, args.repetitions,
                                              args.min_time, args.interleave)
    else:
        print("zel_bench not found at %s: every zel row is missing" % args.bench, file=sys.stderr)

    if args.ratios:
        print("| workload | peer | ratio | target | met |")
        print("|---|---|---|---|---|")
    else:
        print("| workload | zel | peer | peer time | ratio | target | met |")
        print("|---|---|---|---|---|---|---|")
    for r in table:
        if r.kind == "threads":
            scaling = thread_scaling(rates, r.zel)
            if scaling is None:
                zel_col, peer_col, ratio = "missing", "missing", None
            else:
                cores, all_rate, one_rate = scaling
                zel_col = "%.3g M/s on %d threads" % (all_rate / 1e6, cores)
                peer_col = "%d × %.3g M/s" % (cores, one_rate / 1e6)
                ratio = all_rate / (cores * one_rate)
        else:
            z = times.get(r.zel)
            if r.peer[0] == "py":
                if args.no_python:
                    continue
                p = time_python(r.peer[1], args.repetitions)
            else:
                p = times.get(r.peer[1])
            ratio = p / z if (p is not None and z is not None) else None
            zel_col, peer_col = fmt_time(z), fmt_time(p)
        met = ""
        if ratio is not None and r.target is not None:
            met = "yes" if ratio >= r.target else "NO"
        shown = "%.2f" % ratio if ratio is not None else "missing"
        if args.ratios:
            print("| %s | %s | %s | %s | %s |" % (r.workload, r.peer_label, shown, r.target_label,
                                                  met))
        else:
            print("| %s | %s | %s | %s | %s | %s | %s |" % (
                r.workload, zel_col, r.peer_label, peer_col, shown, r.target_label, met))
    if context:
        print("\nzel_bench: %s, %s CPUs at %s MHz, load average %s; medians of %d %s repetitions" % (
            context.get("date", "?"), context.get("num_cpus", "?"), context.get("mhz_per_cpu", "?"),
            " ".join("%.2f" % v for v in context.get("load_avg", [])), args.repetitions,
            "randomly interleaved" if args.interleave else "back-to-back, one process per case"))


if __name__ == "__main__":
    main()
