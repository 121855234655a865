"""The 27 NIST StRD nonlinear regression problems from both official starts: each model a plain
vectorised callable passed to zel.fit.curve_fit without jac. Parameters, standard errors and the
residual sum of squares to at least 9 correct digits, or an error that says the start does not
reach the optimum."""

import warnings

import numpy as np
import pytest

import zel.fit as zf
from nist_problems import MODELS, lre, load

# Starts from which the minimiser does not reach the certified optimum: it says so.
UNREACHED = {("BoxBOD", 1): "stalled", ("MGH10", 1): "iteration limit"}
# Lanczos1 is generated exactly: its certified RSS of 1.4e-25 is below what double arithmetic
# resolves in residuals of values near 1, and its standard errors (sqrt of RSS / dof times the
# covariance) inherit that; its parameters hold 10 digits.
RSS_UNRESOLVED = {"Lanczos1"}


@pytest.mark.parametrize("start", [1, 2])
@pytest.mark.parametrize("name", list(MODELS))
def test_certified_digits(name, start):
    x, y, starts, b, sd, rss = load(name)
    f = MODELS[name]
    if (name, start) in UNREACHED:
        with pytest.raises(RuntimeError, match="Optimal parameters not found: " +
                           UNREACHED[(name, start)]):
            zf.curve_fit(f, x, y, p0=starts[start - 1], maxfev=5000)
        return
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)  # NumPy on trial steps out of range
        popt, pcov = zf.curve_fit(f, x, y, p0=starts[start - 1], maxfev=5000)
    assert lre(popt, b).min() >= 9, lre(popt, b)
    if name in RSS_UNRESOLVED:
        return
    assert lre(np.sqrt(np.diag(pcov)), sd).min() >= 9, lre(np.sqrt(np.diag(pcov)), sd)
    assert lre(np.sum((y - f(x, *popt)) ** 2), rss) >= 9
