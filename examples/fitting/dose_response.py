#!/usr/bin/python3
"""A dose-response fit with zel.fit: logistic curve, 95 % confidence and prediction bands,
EC50 with its standard error, and the residuals.

Usage: dose_response.py [output-directory]   (draws fitting_dose_response.png there)
"""

import sys
from pathlib import Path

import numpy as np

import zel.fit

# Eight doses in triplicate, a response from 5 % to 95 % with noise.
rng = np.random.default_rng(42)
doses = np.repeat(np.geomspace(0.01, 100, 8), 3)
truth = (5.0, 95.0, 1.2, 1.1)  # A1, A2, X0 (EC50), p
response = truth[1] + (truth[0] - truth[1]) / (1 + (doses / truth[2]) ** truth[3])
response = response + rng.normal(0, 4.0, doses.size)

fit = zel.fit.fit_logistic(doses, response)
print(fit.summary())
ec50, ec50_se = fit.effective_x(0.5)
ec90, ec90_se = fit.effective_x(0.9)
print(f"EC50 = {ec50:.4g} +- {ec50_se:.2g}, EC90 = {ec90:.4g} +- {ec90_se:.2g}")

grid = np.geomspace(0.005, 200, 200)
curve, conf_lo, conf_hi = fit.predict(grid, band="confidence")
_, pred_lo, pred_hi = fit.predict(grid, band="prediction")

try:
    import matplotlib.pyplot as plt
except ImportError:  # the numbers above are the example; the picture needs matplotlib
    sys.exit(0)

out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(".")
fig, (top, bottom) = plt.subplots(2, 1, figsize=(7, 6), sharex=True,
                                  gridspec_kw={"height_ratios": [3, 1]})
top.fill_between(grid, pred_lo, pred_hi, color="tab:blue", alpha=0.12, label="95 % prediction band")
top.fill_between(grid, conf_lo, conf_hi, color="tab:blue", alpha=0.35, label="95 % confidence band")
top.plot(grid, curve, color="tab:blue", label="logistic fit")
top.plot(doses, response, "o", color="black", ms=4, label="measured")
top.axvline(ec50, color="tab:red", ls="--", lw=1)
top.annotate(f"EC50 = {ec50:.3g} ± {ec50_se:.2g}", (ec50, 50), xytext=(8, -4),
             textcoords="offset points", color="tab:red")
top.set_xscale("log")
top.set_ylabel("response (%)")
top.legend(loc="upper left", fontsize=8)
top.set_title("Dose-response fit (zel.fit.fit_logistic)")
bottom.axhline(0, color="grey", lw=1)
bottom.plot(doses, fit.residuals, "o", color="black", ms=4)
bottom.set_xlabel("dose")
bottom.set_ylabel("residual")
fig.tight_layout()
fig.savefig(out / "fitting_dose_response.png", dpi=110)
