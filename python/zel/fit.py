"""zel.fit: Boltzmann and logistic curves, the sigmoid fit, and the sample grids."""

from . import _zel
from ._export import export

_fit_sigmoid = _zel.fit._fit_sigmoid


def fit_sigmoid(x, y, model="boltzmann", p0=None, *, max_steps=50, num_start_end_average=1,
                fit_width_fraction=10, auto_slope=False):
    """Fits a Boltzmann or logistic curve by the library's Levenberg-Marquardt driver.

    Every point has standard deviation 0.1; the fit stops when an accepted step lowers chi-square by
    less than 0.01, or after max_steps steps.

    Parameters
    ----------
    x, y : array_like
        1-D, same length (at least 4; 5 with p0), finite.
    model : {'boltzmann', 'logistic'}
    p0 : array_like, optional
        Logistic start values [a1, a2, x0, p] (adjusted by the library: a1 > a2 are replaced by the
        end values of y, an x0 outside the data range by the middle x, p = 0 by 2). The Boltzmann
        start values always come from the data.
    max_steps : int
        At most this many steps (0 gives the start values with converged False).
    num_start_end_average : int
        Boltzmann: points averaged at each end for the start plateaus (1 ... len(x)).
    fit_width_fraction : int
        Boltzmann: the start width is the x range divided by this (>= 1).
    auto_slope : bool
        Boltzmann: estimate the start width from the curve's shape.

    Returns
    -------
    SigmoidFit
        params, chisq, converged, n_steps, model.

    Raises
    ------
    ValueError, TypeError
        For invalid arguments.
    NotImplementedError
        For p0 with model='boltzmann'.
    ArithmeticError
        When the fit converges with a singular covariance.

    Examples
    --------
    >>> import numpy as np, zel.fit
    >>> x = np.arange(21.0)
    >>> fit = zel.fit.fit_sigmoid(x, zel.fit.boltzmann(x, 1, 5, 10, 2), num_start_end_average=2)
    >>> fit.converged, np.allclose(fit.params, [1, 5, 10, 2])
    (True, True)
    """
    return _fit_sigmoid(x, y, model, p0, max_steps, num_start_end_average, fit_width_fraction,
                        auto_slope)


__all__ = sorted(export(_zel.fit, globals()) + ["fit_sigmoid"])
