"""The NIST StRD table of docs/fit_models.md: the smallest log relative error (correct digits) of
the parameters, standard errors and residual sum of squares from each official start, for
zel.fit.curve_fit (plain callables, no jac), zel's C++ user models and GSL (both from
zel_nist_lre), and scipy.optimize.curve_fit (method 'lm', maxfev 100000).

Usage: PYTHONPATH=build/default/python python3 bench/nist_table.py path/to/zel_nist_lre
"""

import subprocess
import sys
import warnings
from pathlib import Path

import numpy as np
from scipy import optimize

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "python"))

import nist_problems as nist  # noqa: E402
import zel.fit  # noqa: E402


def digits(fit, f, x, y, start, b, sd, rss):
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            popt, pcov = fit(f, x, y, p0=start, maxfev=100000)
    except (RuntimeError, ValueError) as e:
        return "error: " + str(e).split(":")[1].strip()[:16]
    lres = (nist.lre(popt, b).min(), nist.lre(np.sqrt(np.diag(pcov)), sd).min(),
            float(nist.lre(np.sum((y - f(x, *popt)) ** 2), rss)))
    return " ".join("-" if not np.isfinite(v) or v < 0 else f"{v:.1f}" for v in lres)


def main():
    tool = subprocess.run([sys.argv[1], str(ROOT / "tests" / "data" / "nist")], check=True,
                          capture_output=True, text=True).stdout.splitlines()[1:]
    native = {line.split("|")[0].strip(): [c.strip() for c in line.split("|")[1:]] for line in tool}
    print("| problem | start | zel curve_fit | zel C++ user model | GSL | SciPy curve_fit |")
    print("|---|---|---|---|---|---|")
    for name, f in nist.MODELS.items():
        x, y, starts, b, sd, rss = nist.load(name)
        for s in range(2):
            z = digits(zel.fit.curve_fit, f, x, y, starts[s], b, sd, rss)
            sp = digits(optimize.curve_fit, f, x, y, starts[s], b, sd, rss)
            cpp, gsl = native[name][s], native[name][2 + s]
            print(f"| {name} | {s + 1} | {z} | {cpp} | {gsl} | {sp} |")


if __name__ == "__main__":
    main()
