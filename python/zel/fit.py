"""zel.fit: curve models and their fits, the sigmoid fits, and the sample grids."""

from . import _zel
from ._export import export

_fit_sigmoid = _zel.fit._fit_sigmoid
_fit_curve = _zel.fit._fit_curve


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


def fit(model, x, y, p0=None, sigma=None, absolute_sigma=False, bounds=None, fixed=None, *,
        nan_policy="raise", xtol=1e-10, ftol=1e-14, gtol=1e-10, max_iterations=200,
        confidence_level=0.95):
    """Fits a curve model of the catalog by Levenberg-Marquardt with analytic derivatives.

    The models and their parameters are listed by curve_models() and parameter_names(); every one
    goes through the minimiser of fit_boltzmann (the same stopping rules, bounds, held parameters
    and statistics), with automatic start values from the data.

    Parameters
    ----------
    model : str
        A name of curve_models(), e.g. 'richards', 'gaussian', 'weibull2'.
    x, y : array_like
        1-D, same length, more points than free parameters; finite unless nan_policy='omit'.
    p0 : array_like, optional
        Start values, one per parameter; by default the model's automatic start values.
    sigma : array_like, optional
        Per-point standard deviations (> 0).
    absolute_sigma : bool
        True: sigma is absolute; False: the covariance is scaled by the reduced chi-square.
    bounds : (lower, upper), optional
        Box bounds, each a scalar or one value per parameter; p0 must lie inside. A parameter
        with lower == upper is held there.
    fixed : sequence of bool, optional
        Parameters held at their start value (a three-parameter form of a four-parameter model).
    nan_policy : {'raise', 'omit'}
    xtol, ftol, gtol, max_iterations, confidence_level
        As fit_boltzmann.

    Returns
    -------
    CurveFitResult
        params, stderr, covariance, ci_lower, ci_upper, chi_square, r_squared, aic, bic,
        residuals, status, predict(), effective_x().

    Raises
    ------
    ValueError, TypeError
        For invalid arguments (the message names the argument).
    ArithmeticError
        When the model cannot be evaluated at the automatic start values.

    Examples
    --------
    >>> import numpy as np, zel.fit
    >>> x = np.linspace(-3, 5, 41)
    >>> r = zel.fit.fit('gaussian', x, 0.2 + 3 * np.exp(-(x - 1) ** 2 / (2 * 0.81)))
    >>> r.parameter_names, np.allclose(r.params, [0.2, 3, 1, 0.9])
    (('y0', 'A', 'xc', 'w'), True)
    """
    if isinstance(model, str):
        return _fit_curve(model, x, y, p0, sigma, absolute_sigma, bounds, fixed, nan_policy, xtol,
                          ftol, gtol, max_iterations, confidence_level)
    raise TypeError(f"fit: model must be a name of curve_models(), got {type(model).__name__}")


__all__ = sorted(export(_zel.fit, globals()) + ["fit", "fit_sigmoid"])
