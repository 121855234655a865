"""zel.fit: a Boltzmann fit of noisy data, its parameters, and the fitted curve over the data."""

import numpy as np

import zel.fit
from _output import output_dir, pyplot

# An input-output curve measured at 21 points: plateaus 1 and 5, centre 10, width 2.
rng = np.random.default_rng(7)
x = np.arange(21.0)
y = zel.fit.boltzmann(x, 1.0, 5.0, 10.0, 2.0) + rng.normal(0, 0.08, x.size)

fit = zel.fit.fit_sigmoid(x, y, "boltzmann", num_start_end_average=2, fit_width_fraction=10)
print(fit)
a1, a2, x0, dx = fit.params
print(f"plateaus {a1:.3f} and {a2:.3f}, centre {x0:.3f}, width {dx:.3f}")
print(f"sum of squared residuals {fit.chisq / 100:.4f} (chisq is for sigma = 0.1)")
assert fit.converged and abs(x0 - 10) < 0.3

plt = pyplot()
if plt is not None:
    grid = zel.fit.equal_grid(0.0, 20.0, 200)
    fig, ax = plt.subplots(figsize=(6, 3.6))
    ax.plot(x, y, "o", label="data")
    ax.plot(grid, zel.fit.boltzmann(grid, *fit.params), label="Boltzmann fit")
    ax.axvline(x0, color="grey", lw=0.8, ls="--")
    ax.set_xlabel("x")
    ax.set_ylabel("y")
    ax.set_title(f"x0 = {x0:.2f}, dx = {dx:.2f}, {fit.n_steps} steps")
    ax.legend()
    fig.tight_layout()
    fig.savefig(output_dir() / "python_fit_sigmoid.png", dpi=100)
    print("wrote python_fit_sigmoid.png")
