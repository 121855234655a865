"""zel.stats: a straight-line trend and the daily cycle of a temperature-like signal, with the
harmonic regression's report."""

import numpy as np

import zel.stats

# Hourly samples over 10 days: a slow trend, a 24-hour cycle, and noise.
rng = np.random.default_rng(11)
hours = np.arange(240.0)
signal = 15 + 0.01 * hours + 4 * np.sin(2 * np.pi * hours / 24 + 0.8) + rng.normal(0, 0.7, 240)

trend = zel.stats.line_fit(hours, signal)
print(trend)
cycle = zel.stats.harmonic_regression(hours, signal - trend.slope * hours, 24.0)
print(cycle.summary())
print(zel.stats.moments(signal - trend.slope * hours))
assert abs(cycle.amplitude - 4) < 0.3 and cycle.f_stat_pvalue < 1e-10

# Where to sample one cycle so that straight lines between samples stay within 0.05.
plan = zel.stats.optimal_sampling(cycle.amplitude, cycle.phase, cycle.intercept, 0.05, 96)
print(f"{plan.x.size} of 97 grid points keep the cycle within 0.05:",
      np.array2string(plan.x * 24 / (2 * np.pi), precision=1), "hours")
