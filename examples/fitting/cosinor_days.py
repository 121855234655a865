#!/usr/bin/python3
"""A cosinor fit over four days of hourly readings with zel.stats.cosinor: MESOR, amplitude and
acrophase (with intervals), and the time of the daily peak marked.

Usage: cosinor_days.py [output-directory]   (draws fitting_cosinor.png there)
"""

import sys
from pathlib import Path

import numpy as np

import zel.stats

rng = np.random.default_rng(7)
t = np.arange(0, 96, 1.0)  # hours
peak_hour = 16.5
w = 2 * np.pi / 24
y = 37.0 + 0.45 * np.cos(w * (t - peak_hour)) + 0.12 * np.cos(2 * w * (t - 4)) + rng.normal(0, 0.12, t.size)

fit = zel.stats.cosinor(t, y, period=24.0, harmonics=2)
first = fit.harmonics[0]
print(f"MESOR {fit.mesor:.3f} +- {fit.mesor_se:.3f}")
for h in fit.harmonics:
    print(f"harmonic {h.order}: amplitude {h.amplitude:.3f} (95 % CI {h.amplitude_ci[0]:.3f} .. "
          f"{h.amplitude_ci[1]:.3f}), acrophase {h.acrophase:.1f} deg +- {h.acrophase_se:.1f}, "
          f"peak at {h.peak_time:.2f} h +- {h.peak_time_se:.2f}")
print(f"zero-amplitude F = {fit.fvalue:.1f}, p = {fit.f_pvalue:.2e}, R^2 = {fit.rsquared:.3f}")

grid = np.linspace(0, 96, 961)
model = np.full_like(grid, fit.mesor)
for h in fit.harmonics:
    model += h.cos_coefficient * np.cos(h.order * w * grid) + h.sin_coefficient * np.sin(h.order * w * grid)

try:
    import matplotlib.pyplot as plt
except ImportError:
    sys.exit(0)

out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(".")
fig, ax = plt.subplots(figsize=(8, 3.8))
ax.plot(t, y, ".", color="black", ms=4, label="hourly readings")
ax.plot(grid, model, color="tab:orange", label="cosinor fit (2 harmonics)")
ax.axhline(fit.mesor, color="grey", ls=":", lw=1, label="MESOR")
for day in range(4):
    p = first.peak_time + 24 * day
    ax.axvspan(p - 1.96 * first.peak_time_se, p + 1.96 * first.peak_time_se, color="tab:red", alpha=0.15)
    ax.axvline(p, color="tab:red", lw=1)
ax.annotate(f"acrophase {first.acrophase:.1f}° → peak {first.peak_time:.2f} h",
            (first.peak_time, fit.mesor + first.amplitude), xytext=(6, 6), textcoords="offset points",
            color="tab:red", bbox={"facecolor": "white", "edgecolor": "none", "alpha": 0.8})
ax.set_xlabel("time (h)")
ax.set_ylabel("temperature (°C)")
ax.set_xticks(np.arange(0, 97, 12))
ax.legend(loc="lower right", fontsize=8)
ax.set_title("Cosinor fit over four days (zel.stats.cosinor)")
fig.tight_layout()
fig.savefig(out / "fitting_cosinor.png", dpi=110)
