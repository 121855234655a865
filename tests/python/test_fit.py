"""zel.fit: curves, the sigmoid fit and the grids."""

import numpy as np
import pytest
from hypothesis import given, settings, strategies as st

import zel.fit as zf

X21 = np.arange(21.0)


def test_curves_match_their_formulas():
    x = np.linspace(-5.0, 25.0, 60).reshape(3, 20)
    np.testing.assert_allclose(zf.boltzmann(x, 1.0, 5.0, 10.0, 2.0),
                               1 + 4 / (1 + np.exp(-(x - 10) / 2)), rtol=1e-15)
    xp = np.geomspace(0.01, 100.0, 40)
    np.testing.assert_allclose(zf.logistic(xp, 0.5, 3.0, 2.0, 1.5),
                               3.0 + (0.5 - 3.0) / (1 + (xp / 2.0) ** 1.5), rtol=1e-14)
    assert zf.boltzmann(x, 1.0, 5.0, 10.0, 2.0).shape == (3, 20)


def test_worked_boltzmann_fit():
    y = zf.boltzmann(X21, 1.0, 5.0, 10.0, 2.0)
    fit = zf.fit_sigmoid(X21, y, num_start_end_average=2, fit_width_fraction=10)
    assert fit.converged and fit.model == "boltzmann"
    np.testing.assert_allclose(fit.params, [1, 5, 10, 2], atol=1e-6)
    assert fit.chisq < 1e-10
    assert 1 <= fit.n_steps <= 50
    # The step count is the smallest limit under which the same fit converges.
    assert zf.fit_sigmoid(X21, y, num_start_end_average=2, max_steps=fit.n_steps).converged
    assert not zf.fit_sigmoid(X21, y, num_start_end_average=2, max_steps=fit.n_steps - 1).converged
    assert "converged=True" in repr(fit) and "SigmoidFit(model='boltzmann'" in repr(fit)


def test_no_steps_gives_the_start_values():
    y = np.array([1, 1, 1, 1, 2, 3, 4, 4, 4, 4.0])
    fit = zf.fit_sigmoid(np.arange(10.0), y, num_start_end_average=2, max_steps=0)
    assert not fit.converged and fit.n_steps is None and fit.chisq == 1.0
    np.testing.assert_allclose(fit.params, [1, 4, 5, 0.9])


@settings(max_examples=25, deadline=None)
@given(a1=st.floats(-5, 5), rise=st.floats(1, 10), x0=st.floats(6, 14), dx=st.floats(0.8, 3))
def test_noise_free_boltzmann_is_recovered(a1, rise, x0, dx):
    y = zf.boltzmann(X21, a1, a1 + rise, x0, dx)
    fit = zf.fit_sigmoid(X21, y, num_start_end_average=2, max_steps=200)
    assert fit.converged
    # The fit stops once a step lowers chi-square (for sigma = 0.1) by less than 0.01: that bounds
    # the residuals, not the parameters, so they are recovered only to about 1e-3.
    assert fit.chisq < 0.01
    np.testing.assert_allclose(fit.params, [a1, a1 + rise, x0, dx], rtol=1e-2, atol=1e-2)


@settings(max_examples=25, deadline=None)
@given(a1=st.floats(0, 2), rise=st.floats(1, 10), x0=st.floats(3, 30), p=st.floats(1.5, 4))
def test_noise_free_logistic_is_recovered(a1, rise, x0, p):
    x = np.geomspace(0.5, 200.0, 30)
    y = zf.logistic(x, a1, a1 + rise, x0, p)
    fit = zf.fit_sigmoid(x, y, "logistic", p0=[a1, a1 + rise, x0 * 1.3, p * 0.8], max_steps=200)
    assert fit.converged
    np.testing.assert_allclose(fit.params, [a1, a1 + rise, x0, p], rtol=1e-4, atol=1e-4)


Y21 = zf.boltzmann(X21, 1.0, 5.0, 10.0, 2.0)


@pytest.mark.parametrize(
    "call, error, text",
    [
        (lambda: zf.fit_sigmoid(X21, Y21[:-1]), ValueError, "same length"),
        (lambda: zf.fit_sigmoid(X21.reshape(3, 7), Y21.reshape(3, 7)), ValueError, "one-dim"),
        (lambda: zf.fit_sigmoid([], []), ValueError, "at least 4"),
        (lambda: zf.fit_sigmoid(X21, np.where(X21 == 3, np.nan, Y21)), ValueError,
         "y must be finite, got nan at index 3"),
        (lambda: zf.fit_sigmoid(X21, Y21, "gauss"), ValueError, "model must be"),
        (lambda: zf.fit_sigmoid(X21, Y21, p0=[1, 5, 10, 2]), NotImplementedError, "p0"),
        (lambda: zf.fit_sigmoid(X21, Y21, "logistic", p0=[1, 2]), ValueError, "4 values"),
        (lambda: zf.fit_sigmoid(X21, Y21, num_start_end_average=0), ValueError, "in \\[1, 21\\]"),
        (lambda: zf.fit_sigmoid(X21, Y21, num_start_end_average=22), ValueError, "got 22"),
        (lambda: zf.fit_sigmoid(X21, Y21, fit_width_fraction=0), ValueError, "fit_width"),
        (lambda: zf.fit_sigmoid(X21, Y21, max_steps=2.5), TypeError, "max_steps must be an int"),
        (lambda: zf.fit_sigmoid(X21, Y21, max_steps=-1), ValueError, "max_steps"),
        (lambda: zf.fit_sigmoid(X21.astype(str), Y21), TypeError, "x must hold real numbers"),
        (lambda: zf.boltzmann(X21, 1, 5, 10, 0), ValueError, "dx must not be 0"),
        (lambda: zf.boltzmann([np.inf], 1, 5, 10, 1), ValueError, "x must be finite"),
        (lambda: zf.boltzmann(X21, np.nan, 5, 10, 1), ValueError, "a1 must be finite"),
        (lambda: zf.logistic([-1.0], 0, 1, 2, 1.5), ValueError, "not finite at x=-1"),
        (lambda: zf.logistic([1.0], 0, 1, 0, 1.5), ValueError, "x0 must not be 0"),
        (lambda: zf.equal_grid(0, 1, 0), ValueError, "count"),
        (lambda: zf.equal_grid(0, np.inf, 4), ValueError, "upper must be finite"),
        (lambda: zf.log10_grid(0, 1, 4), ValueError, "lower must be positive"),
        (lambda: zf.log10_grid(1, 10, 2**40), ValueError, "count"),
    ],
)
def test_bad_input(call, error, text):
    with pytest.raises(error, match=text):
        call()


def test_logistic_fit_through_x_zero_reports_no_convergence():
    # The model is undefined at x = 0 for a negative power step, so the library ends the fit.
    x = np.linspace(-1.0, 10.0, 12)
    fit = zf.fit_sigmoid(x, np.linspace(0, 1, 12), "logistic")
    assert not fit.converged and fit.n_steps is None


def test_grids():
    np.testing.assert_allclose(zf.equal_grid(2.0, 4.0, 4), [2, 2.5, 3, 3.5, 4])
    np.testing.assert_allclose(zf.equal_grid(2.0, 4.0, 4, True), [0, 1, 2, 3, 4])
    np.testing.assert_allclose(zf.log10_grid(1e-3, 1e3, 6), np.logspace(-3, 3, 7), rtol=1e-14)
