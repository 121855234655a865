"""zel.fit: curve models and their fits, the sigmoid fits, and the sample grids."""

import inspect
import warnings

import numpy as np

from . import _zel
from ._export import export

_fit_sigmoid = _zel.fit._fit_sigmoid
_fit_curve = _zel.fit._fit_curve
_fit_callable = _zel.fit._fit_callable
_fit_curve_many = _zel.fit._fit_curve_many
_fit_many_sigmoid = _zel.fit.fit_many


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
    if not callable(model):
        raise TypeError("fit: model must be a name of curve_models() or a callable "
                        f"f(x, *params), got {type(model).__name__}")
    n = _parameter_count("fit", model, p0)
    if p0 is None:
        p0 = np.ones(n)
    name = getattr(model, "__name__", "callable")
    result, _ = _fit_callable("fit", model, None, x, y, n, p0, sigma, absolute_sigma, bounds,
                              fixed, None, nan_policy, xtol, ftol, gtol, max_iterations,
                              confidence_level, False, name)
    return result


def _row_argument(value, rows, p, name):
    """A per-parameter argument of fit_many as (shared, per_row): a 2-D value is per row."""
    if value is None:
        return None, None
    a = np.asarray(value)
    if a.ndim == 2:
        if a.shape != (rows, p):
            raise ValueError(f"fit_many: {name} must have shape ({p},) or ({rows}, {p}), got "
                             f"{a.shape}")
        return None, a
    return value, None


def _many_arguments(model, rows, p0, bounds, fixed):
    """fit_many's p0, bounds and fixed for the catalog binding: (p0, p0 per row, bounds,
    lower per row, upper per row, fixed, fixed per row), None where not given that way."""
    p = len(parameter_names(model))
    p0_shared, p0_rows = _row_argument(p0, rows, p, "p0")
    fixed_shared, fixed_rows = _row_argument(fixed, rows, p, "fixed")
    bounds_shared, lower_rows, upper_rows = bounds, None, None
    if bounds is not None:
        if not isinstance(bounds, (tuple, list)) or len(bounds) != 2:
            raise ValueError("fit_many: bounds must be a pair (lower, upper)")
        lo, hi = (np.asarray(b, dtype=float) for b in bounds)
        if lo.ndim == 2 or hi.ndim == 2:
            try:
                lower_rows, upper_rows = (np.ascontiguousarray(np.broadcast_to(b, (rows, p)))
                                          for b in (lo, hi))
            except ValueError:
                raise ValueError(f"fit_many: bounds must be scalars, ({p},) or ({rows}, {p}) "
                                 f"arrays, got {lo.shape} and {hi.shape}") from None
            bounds_shared = None
    return p0_shared, p0_rows, bounds_shared, lower_rows, upper_rows, fixed_shared, fixed_rows


def fit_many(model, x, Y, p0=None, sigma=None, absolute_sigma=False, bounds=None, fixed=None, *,
             threads=0, progress=False, compact=False, xtol=1e-10, ftol=1e-14, gtol=1e-10,
             max_iterations=200, confidence_level=0.95):
    """Fits a catalog model to every row of Y (curves x points) on every core, the GIL released.

    NaN in Y, x or sigma marks a missing point, left out of that curve's fit. Row i gives the
    bits of fit(model, x_i, Y[i], nan_policy='omit', ...) with that row's p0, bounds and fixed,
    whatever the number of threads ('boltzmann' and 'logistic': the bits of fit_boltzmann and
    fit_logistic). A row that cannot be fitted gets a status ('non-finite data', 'too few
    points', 'invalid start values') and NaN parameters instead of an exception.

    Parameters
    ----------
    model : str
        A name of curve_models().
    x : array_like
        1-D of Y.shape[1] values (shared) or Y's shape (one x per row).
    Y : array_like
        2-D.
    p0 : array_like, optional
        One value per parameter (every row), or shape (rows, parameters): each row's own.
    sigma : array_like, optional
        1-D (shared) or Y's shape.
    bounds : (lower, upper), optional
        Each a scalar, one value per parameter, or shape (rows, parameters).
    fixed : array_like of bool, optional
        One per parameter, or shape (rows, parameters).
    absolute_sigma, xtol, ftol, gtol, max_iterations, confidence_level
        As fit.
    threads : int
        Worker threads, 0 for every core.
    progress : bool
        Show a tqdm progress bar (needs python3-tqdm).
    compact : bool
        Keep only params, stderr, chi_square and the status of each row: 2 p + 1 doubles and a
        status code a row.

    Returns
    -------
    CurveManyResult or FitManyResult
        params and stderr (rows x parameters), chi_square, status, status_code, converged; unless
        compact, also covariance, correlation, ci_lower, ci_upper, reduced_chi_square,
        chi_square_pvalue, r_squared, adjusted_r_squared, aic, bic, n_points, dof, iterations,
        evaluations, and the row's full result by indexing. 'boltzmann' and 'logistic' without
        per-row arguments and compact give the FitManyResult of the sigmoid fits.

    Raises
    ------
    ValueError, TypeError
        For invalid arguments, before any row is fitted (the message names the row of a per-row
        argument).

    Examples
    --------
    >>> import numpy as np, zel.fit
    >>> x = np.linspace(-3, 5, 41)
    >>> Y = np.array([0.2 + 3 * np.exp(-(x - c) ** 2 / 1.62) for c in (0.5, 1.0, 1.5)])
    >>> r = zel.fit.fit_many('gaussian', x, Y)
    >>> r.params.shape, bool(r.converged.all())
    ((3, 4), True)
    """
    Y_arr = np.asarray(Y)
    sigmoid = model in ("boltzmann", "logistic")
    if Y_arr.ndim != 2 or not isinstance(model, str):
        if sigmoid or not isinstance(model, str):
            return _fit_many_sigmoid(model, x, Y, p0, sigma, absolute_sigma, bounds, fixed,
                                     threads=threads, progress=progress, xtol=xtol, ftol=ftol,
                                     gtol=gtol, max_iterations=max_iterations,
                                     confidence_level=confidence_level)
        return _fit_curve_many(model, x, Y, None, None, sigma, absolute_sigma, None, None, None,
                               None, None, threads, progress, compact, True, xtol, ftol, gtol,
                               max_iterations, confidence_level)
    p0_shared, p0_rows, bounds_shared, lower_rows, upper_rows, fixed_shared, fixed_rows = \
        _many_arguments(model, Y_arr.shape[0], p0, bounds, fixed)
    per_row = p0_rows is not None or fixed_rows is not None or lower_rows is not None
    if sigmoid and not (per_row or compact):
        return _fit_many_sigmoid(model, x, Y_arr, p0, sigma, absolute_sigma, bounds, fixed,
                                 threads=threads, progress=progress, xtol=xtol, ftol=ftol,
                                 gtol=gtol, max_iterations=max_iterations,
                                 confidence_level=confidence_level)
    # The sigmoid models keep the arithmetic of fit_boltzmann and fit_logistic (no refinement).
    return _fit_curve_many(model, x, Y_arr, p0_shared, p0_rows, sigma, absolute_sigma,
                           bounds_shared, lower_rows, upper_rows, fixed_shared, fixed_rows,
                           threads, progress, compact, not sigmoid, xtol, ftol, gtol,
                           max_iterations, confidence_level)


def _parameter_count(fn, f, p0):
    if p0 is not None:
        return np.atleast_1d(p0).size
    try:
        parameters = list(inspect.signature(f).parameters.values())
    except (TypeError, ValueError):
        raise ValueError("Unable to determine number of fit parameters.") from None
    if any(p.kind in (p.VAR_POSITIONAL, p.VAR_KEYWORD) for p in parameters) or len(parameters) < 2:
        raise ValueError("Unable to determine number of fit parameters.")
    return len(parameters) - 1


def _optimize_warning():
    try:
        from scipy.optimize import OptimizeWarning
    except ImportError:  # pragma: no cover - SciPy is optional
        from . import ZelWarning as OptimizeWarning
    return OptimizeWarning


# Keyword arguments of SciPy's least-squares back ends that curve_fit takes: the step budget
# and the tolerances; the rest steer MINPACK's or TRF's internals and change nothing here.
_BUDGET = ("maxfev", "max_nfev")
_TOLERANCES = ("ftol", "xtol", "gtol")
_IGNORED = ("epsfcn", "factor", "diag", "col_deriv", "x_scale", "loss", "f_scale", "diff_step",
            "tr_solver", "tr_options", "jac_sparsity", "verbose", "kwargs")


def _feasible_start(lb, ub):
    p0 = np.ones_like(lb)
    lower = np.isfinite(lb)
    upper = np.isfinite(ub)
    both = lower & upper
    p0[both] = 0.5 * (lb[both] + ub[both])
    p0[lower & ~upper] = lb[lower & ~upper] + 1
    p0[~lower & upper] = ub[~lower & upper] - 1
    return p0


def curve_fit(f, xdata, ydata, p0=None, sigma=None, absolute_sigma=False, check_finite=True,
              bounds=(-np.inf, np.inf), method=None, jac=None, *, full_output=False,
              nan_policy=None, **kwargs):
    """Fits f(xdata, *params) to ydata by the library's Levenberg-Marquardt, as
    scipy.optimize.curve_fit.

    f is called with the whole xdata once per trial point, and once per parameter for its
    derivatives: without jac by the complex step where f computes with complex parameters (the
    derivatives are then exact to rounding), else by Richardson-extrapolated central
    differences. Box bounds are kept by the same minimiser whatever the method ('lm', 'trf',
    'dogbox' or None all name it).

    Parameters
    ----------
    f : callable
        f(xdata, p1, ..., pk), vectorised over xdata.
    xdata : array_like or object
        Passed to f as it is (converted to float64 when it is a list, tuple or array).
    ydata : array_like
        The data; broadcast to the shape of f's values.
    p0 : array_like, optional
        Start values (default all 1, or the middle of finite bounds).
    sigma : array_like, optional
        Standard deviations (1-D) or the covariance matrix (2-D) of ydata.
    absolute_sigma : bool
        True: pcov is not scaled by the reduced chi-square.
    check_finite : bool
        Reject non-finite data (ValueError).
    bounds : 2-tuple or scipy.optimize.Bounds
        Lower and upper bounds, scalars or one per parameter.
    method : {None, 'lm', 'trf', 'dogbox'}
        Accepted for compatibility; bounds with 'lm' are refused as SciPy refuses them.
    jac : callable or {'2-point', '3-point', 'cs'}, optional
        Jacobian jac(xdata, *params) of shape (n, k), or a difference scheme.
    full_output : bool
        Also return infodict (nfev, fvec, fjac, ipvt, qtf), mesg and ier.
    nan_policy : {None, 'raise', 'omit'}
        'omit' leaves out the points where xdata (1-D) or ydata is NaN; 'propagate' is refused.
    **kwargs
        maxfev / max_nfev bound the trial steps; ftol, xtol, gtol set the tolerances.

    Returns
    -------
    popt, pcov[, infodict, mesg, ier]

    Raises
    ------
    ValueError
        For invalid input, and when f returns values of the wrong size.
    RuntimeError
        When the fit does not converge ("Optimal parameters not found: ...").

    Examples
    --------
    >>> import numpy as np, zel.fit
    >>> x = np.linspace(0, 4, 50)
    >>> popt, pcov = zel.fit.curve_fit(lambda x, a, b: a * np.exp(-b * x), x, 2.5 * np.exp(-1.3 * x))
    >>> np.allclose(popt, [2.5, 1.3])
    True
    """
    fn = "curve_fit"
    if "args" in kwargs:
        raise ValueError("'args' is not a supported keyword argument.")
    unknown = set(kwargs) - set(_BUDGET + _TOLERANCES + _IGNORED)
    if unknown:
        raise TypeError(f"{fn}: unexpected keyword argument '{sorted(unknown)[0]}'")
    n = _parameter_count(fn, f, p0)
    if hasattr(bounds, "lb") and hasattr(bounds, "ub"):
        bounds = (bounds.lb, bounds.ub)
    lb, ub = (np.broadcast_to(np.asarray(b, dtype=float), (n,)).copy() for b in bounds)
    bounded = bool(np.any((lb > -np.inf) | (ub < np.inf)))
    if method not in (None, "lm", "trf", "dogbox"):
        raise ValueError(f"{fn}: method must be None, 'lm', 'trf' or 'dogbox', got {method!r}")
    if method == "lm" and bounded:
        raise ValueError("Method 'lm' only works for unconstrained problems. "
                         "Use 'trf' or 'dogbox' instead.")
    p0 = _feasible_start(lb, ub) if p0 is None else np.atleast_1d(np.asarray(p0, dtype=float))
    if nan_policy not in (None, "raise", "omit"):
        if nan_policy == "propagate":
            raise NotImplementedError(f"{fn}: nan_policy='propagate' is not supported (a fit "
                                      "never returns NaN as a result)")
        raise ValueError(f"{fn}: nan_policy must be None, 'raise' or 'omit', got {nan_policy!r}")
    ydata = np.asarray_chkfinite(ydata, float) if check_finite and nan_policy is None else \
        np.asarray(ydata, float)
    if isinstance(xdata, (list, tuple, np.ndarray)):
        xdata = np.asarray_chkfinite(xdata, float) if check_finite and nan_policy is None else \
            np.asarray(xdata, float)
    if ydata.size == 0:
        raise ValueError("`ydata` must not be empty!")
    if nan_policy == "omit":
        keep = ~np.isnan(ydata)
        if isinstance(xdata, np.ndarray) and xdata.shape == ydata.shape:
            keep &= ~np.isnan(xdata)
            xdata = xdata[keep]
        ydata = ydata[keep]
    if nan_policy in ("raise", "omit") and not np.all(np.isfinite(ydata)):
        raise ValueError(f"{fn}: ydata must be finite")
    # The residuals are f - ydata broadcast: their count comes from f at the start.
    f0 = np.asarray(f(xdata, *p0), dtype=float)
    try:
        yb = np.broadcast_to(ydata, np.broadcast_shapes(f0.shape, ydata.shape)).ravel()
    except ValueError:
        raise ValueError(f"{fn}: f returned shape {f0.shape}, which does not broadcast with "
                         f"ydata's {ydata.shape}") from None
    if yb.size != f0.size and f0.size != 1:
        raise ValueError(f"{fn}: f returned {f0.size} values where ydata has {yb.size}")
    if not np.all(np.isfinite(f0)):
        raise ValueError(f"{fn}: f returned non-finite values at the start values {list(p0)}")
    m = yb.size
    if n > m:
        raise TypeError(f"The number of func parameters={n} must not exceed the number of "
                        f"data points={m}")
    wrapped, yfit, sig = f, yb, None
    if sigma is not None:
        sigma = np.asarray(sigma, dtype=float)
        if sigma.shape == (m,):
            sig = sigma
        elif sigma.shape == (m, m):
            from scipy.linalg import LinAlgError, cholesky, solve_triangular
            try:
                L = cholesky(sigma, lower=True)
            except LinAlgError as e:
                raise ValueError("`sigma` must be positive definite.") from e
            # r = L^-1 (f - y): the model and the data in the whitened frame.
            yfit = solve_triangular(L, yb, lower=True)
            wrapped = lambda x, *a: solve_triangular(L, np.broadcast_to(f(x, *a), (m,)),
                                                     lower=True)
            if callable(jac):
                jac0 = jac
                jac = lambda x, *a: solve_triangular(L, np.asarray(jac0(x, *a)), lower=True)
        else:
            raise ValueError("`sigma` has incorrect shape.")
    budget = next((kwargs[k] for k in _BUDGET if kwargs.get(k) is not None), None)
    max_iterations = int(budget) if budget is not None else 200 * (n + 1)
    tolerances = dict(xtol=1e-10, ftol=1e-14, gtol=1e-10)
    tolerances.update({k: min(float(kwargs[k]), tolerances[k]) for k in _TOLERANCES if k in kwargs})
    result, nfev = _fit_callable(fn, wrapped, xdata, None, yfit, n, p0, sig, absolute_sigma,
                                 (lb, ub) if bounded else None, None, jac,
                                 "raise", tolerances["xtol"], tolerances["ftol"],
                                 tolerances["gtol"], max(1, max_iterations), 0.95, m == n,
                                 getattr(f, "__name__", "callable"))
    singular = result.status == "singular curvature"
    if not (result.converged or singular):
        raise RuntimeError("Optimal parameters not found: " + result.message)
    popt = result.params
    if singular or m == n:
        pcov = np.full((n, n), np.inf)
        warnings.warn("Covariance of the parameters could not be estimated",
                      category=_optimize_warning(), stacklevel=2)
    else:
        pcov = result.covariance
    if not full_output:
        return popt, pcov
    weights = 1 / sig if sig is not None else 1.0
    fvec = -result.residuals * weights
    infodict = _infodict(wrapped, xdata, popt, sig, nfev, fvec)
    ier = {"converged (relative chi-square change)": 1, "converged (relative step)": 2,
           "converged (exact fit)": 1, "converged (gradient)": 4}.get(result.status, 4)
    return popt, pcov, infodict, result.message, ier


def _infodict(f, xdata, popt, sigma, nfev, fvec):
    """nfev and fvec, and MINPACK's fjac, ipvt and qtf of the weighted Jacobian at popt (by
    central differences; the QR factorisation with column pivoting J P = Q R, fjac holding R'
    in its leading columns, ipvt the 1-based pivots, qtf = Q' fvec)."""
    from scipy.linalg import qr
    k = popt.size
    J = np.empty((fvec.size, k))
    for j in range(k):
        h = 1e-6 * max(abs(popt[j]), 1e-3)
        up, down = popt.copy(), popt.copy()
        up[j] += h
        down[j] -= h
        J[:, j] = (np.ravel(f(xdata, *up)) - np.ravel(f(xdata, *down))) / (2 * h)
    if sigma is not None:
        J /= sigma[:, None]
    q, r, piv = qr(J, mode="economic", pivoting=True)
    fjac = np.zeros((k, fvec.size))
    fjac[:, :k] = r.T
    return {"nfev": int(nfev), "fvec": fvec, "fjac": fjac, "ipvt": piv.astype(np.int32) + 1,
            "qtf": q.T @ fvec}


_fit_many = fit_many
__all__ = sorted(set(export(_zel.fit, globals()) + ["curve_fit", "fit", "fit_many",
                                                    "fit_sigmoid"]))
fit_many = _fit_many  # over the binding of the sigmoid fits, which it calls
