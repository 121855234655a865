"""zel.fit.curve_fit and zel.fit.fit on Python callables: the derivative schemes, the full
FitResult of a callable, and the errors a callable can cause."""

import numpy as np
import pytest
from scipy import optimize

import zel.fit as zf

X = np.linspace(0, 4, 30)
Y = 2.5 * np.exp(-1.3 * X) + 0.5 + 0.02 * np.sin(7 * X)


def decay(x, a, b, c):
    return a * np.exp(-b * x) + c


def decay_real_only(x, a, b, c):
    # float() refuses complex parameters: the central differences take over.
    return float(a) * np.exp(-float(b) * x) + float(c)


def decay_jac(x, a, b, c):
    e = np.exp(-b * x)
    return np.column_stack([e, -a * x * e, np.ones_like(x)])


@pytest.mark.parametrize("f, jac, rtol", [(decay, None, 1e-12), (decay_real_only, None, 1e-9),
                                          (decay, decay_jac, 1e-12), (decay, "3-point", 1e-9),
                                          (decay, "cs", 1e-12)])
def test_derivative_schemes_reach_the_optimum(f, jac, rtol):
    popt, pcov = zf.curve_fit(f, X, Y, p0=[1, 1, 0], jac=jac)
    ref, rcov = optimize.curve_fit(decay, X, Y, p0=popt, jac=decay_jac, xtol=1e-15, ftol=1e-15)
    np.testing.assert_allclose(popt, ref, rtol=1e-10)
    np.testing.assert_allclose(pcov, rcov, rtol=rtol * 1e3)


def test_fit_of_a_callable_is_the_full_result():
    r = zf.fit(decay, X, Y, p0=[1, 1, 0])
    assert r.converged and r.model == "decay"
    assert r.parameter_names == ("p0", "p1", "p2")
    popt, pcov = zf.curve_fit(decay, X, Y, p0=[1, 1, 0])
    np.testing.assert_allclose(r.params, popt, rtol=1e-12)
    np.testing.assert_allclose(r.covariance, pcov, rtol=1e-10)
    yhat, lo, hi = r.predict(X)
    assert np.array_equal(Y - yhat, r.residuals)
    assert np.all(lo < yhat) and np.all(yhat < hi)
    held = zf.fit(decay, X, Y, p0=[1, 1, 0.5], fixed=[False, False, True])
    assert held.params[2] == 0.5 and held.stderr[2] == 0


def test_full_output_and_nan_policy():
    popt, pcov, info, mesg, ier = zf.curve_fit(decay, X, Y, p0=[1, 1, 0], full_output=True)
    np.testing.assert_allclose(info["fvec"], decay(X, *popt) - Y, atol=1e-15)
    assert info["nfev"] > 0 and ier in (1, 2, 3, 4) and "converged" in mesg
    y = Y.copy()
    y[[3, 17]] = np.nan
    with pytest.raises(ValueError):
        zf.curve_fit(decay, X, y, p0=[1, 1, 0])
    omitted, _ = zf.curve_fit(decay, X, y, p0=[1, 1, 0], nan_policy="omit")
    keep = ~np.isnan(y)
    short, _ = zf.curve_fit(decay, X[keep], Y[keep], p0=[1, 1, 0])
    np.testing.assert_array_equal(omitted, short)
    with pytest.raises(NotImplementedError):
        zf.curve_fit(decay, X, Y, nan_policy="propagate")


class Boom(Exception):
    pass


def test_a_callable_that_misbehaves_says_so():
    calls = []

    def raises_later(x, a, b, c):
        calls.append(1)
        if len(calls) > 3:
            raise Boom("model failed")
        return decay(x, a, b, c)

    with pytest.raises(Boom, match="model failed"):
        zf.curve_fit(raises_later, X, Y, p0=[1, 1, 0])
    with pytest.raises(ValueError, match=r"f returned shape \(29,\), which does not broadcast"):
        zf.curve_fit(lambda x, a: a * x[1:], X, Y)
    with pytest.raises(ValueError, match="non-finite values at the start"):
        zf.curve_fit(lambda x, a: np.log(x - a), X, Y, p0=[1.0])
    shape = []

    def shape_later(x, a, b, c):
        shape.append(1)
        return decay(x, a, b, c)[: 30 if len(shape) < 4 else 10]

    with pytest.raises(ValueError, match="f returned 10 values where the data have 30"):
        zf.curve_fit(shape_later, X, Y, p0=[1, 1, 0])
    with pytest.raises(ValueError, match="jac must return an array of shape"):
        zf.curve_fit(decay, X, Y, p0=[1, 1, 0], jac=lambda x, a, b, c: np.ones(3))
    with pytest.raises(TypeError, match="unexpected keyword argument 'bogus'"):
        zf.curve_fit(decay, X, Y, bogus=1)
    with pytest.raises(TypeError, match="model must be"):
        zf.fit(42, X, Y)


def test_a_fit_that_does_not_converge_says_so():
    # Out of trial steps far from the optimum: an error, never a point it did not converge at.
    x = np.linspace(0, 50, 40)
    y = np.exp(0.1 * x)
    with pytest.raises(RuntimeError, match="Optimal parameters not found: iteration limit"):
        zf.curve_fit(lambda x, a, b: a * np.exp(b * x), x, y, p0=[1, 5], maxfev=3)
