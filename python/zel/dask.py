"""zel.dask: fits of chunked Dask arrays of curves, on a dask.distributed cluster or any Dask
scheduler. Needs Debian's python3-dask (and python3-distributed for a cluster).
"""

import numpy as np

from . import fit as _fit

__all__ = ["fit_many"]

# The fields of a block's result: (name, trailing shape from p, dtype), compact ones first.
_COMPACT = (("params", 1, np.float64), ("stderr", 1, np.float64), ("chi_square", 0, np.float64),
            ("status_code", 0, np.int32), ("converged", 0, np.bool_))
_FULL = (("covariance", 2, np.float64), ("correlation", 2, np.float64),
         ("ci_lower", 1, np.float64), ("ci_upper", 1, np.float64),
         ("initial_chi_square", 0, np.float64), ("reduced_chi_square", 0, np.float64),
         ("chi_square_pvalue", 0, np.float64), ("r_squared", 0, np.float64),
         ("adjusted_r_squared", 0, np.float64), ("aic", 0, np.float64), ("bic", 0, np.float64),
         ("n_points", 0, np.int64), ("dof", 0, np.int64), ("iterations", 0, np.int64),
         ("evaluations", 0, np.int64), ("fixed", 1, np.bool_), ("message", 0, object))


def _fit_block(Yb, x, sigma, p0_rows, lower_rows, upper_rows, fixed_rows, *, model, fields,
               args):
    """One catalog fit_many over a block of rows: a dict of its fields as NumPy arrays."""
    (p0, absolute_sigma, bounds, fixed, threads, compact, refine, xtol, ftol, gtol,
     max_iterations, confidence_level) = args
    r = _fit._fit_curve_many(model, x, Yb, p0, p0_rows, sigma, absolute_sigma, bounds,
                             lower_rows, upper_rows, fixed, fixed_rows, threads, False, compact,
                             refine, xtol, ftol, gtol, max_iterations, confidence_level)
    return {name: np.array(getattr(r, name), dtype=dtype) for name, _, dtype in fields}


def _rows_of(a, chunks, da):
    """The per-row argument a (None, NumPy or Dask, rows first) as one delayed block per chunk."""
    if a is None:
        return [None] * len(chunks)
    a = da.asarray(a)
    return list(a.rechunk((chunks,) + tuple((n,) for n in a.shape[1:])).to_delayed().ravel())


def fit_many(model, x, Y, p0=None, sigma=None, absolute_sigma=False, bounds=None, fixed=None, *,
             threads=1, compact=False, xtol=1e-10, ftol=1e-14, gtol=1e-10, max_iterations=200,
             confidence_level=0.95):
    """Fits a catalog model to every row of a chunked 2-D Dask array of curves, one
    zel.fit.fit_many per block.

    Each block of rows is fitted where it lives (a worker of a dask.distributed cluster, or the
    local scheduler); every row gives the bits of the serial zel.fit.fit_many, whatever the
    chunking or the workers. Rows are split as Y is chunked; the point axis is joined into one
    chunk.

    Parameters
    ----------
    model : str
        A name of zel.fit.curve_models().
    x : array_like or dask array
        1-D of Y.shape[1] values (shared), or Y's shape (one x per row).
    Y : dask array or array_like
        2-D, curves x points; NaN marks missing points.
    p0, bounds, fixed : optional
        As zel.fit.fit_many: one value per parameter for every row, or (rows, parameters) arrays
        (NumPy or Dask) for each row's own.
    sigma : array_like or dask array, optional
        1-D (shared) or Y's shape.
    absolute_sigma, compact, xtol, ftol, gtol, max_iterations, confidence_level
        As zel.fit.fit_many.
    threads : int
        Threads per block on its worker (1 suits a cluster with one thread per core).

    Returns
    -------
    dict of dask arrays
        Every field of zel.fit.fit_many's result, all lazy (compute them together with
        dask.compute, which fits each block once): 'params' and 'stderr' (rows x parameters),
        'chi_square', 'status_code' (index into zel.fit.FIT_STATUS), 'converged'; unless compact
        also 'covariance' and 'correlation' (rows x parameters x parameters), 'ci_lower',
        'ci_upper', 'fixed', 'initial_chi_square', 'reduced_chi_square', 'chi_square_pvalue',
        'r_squared', 'adjusted_r_squared', 'aic', 'bic', 'n_points', 'dof', 'iterations',
        'evaluations' and 'message' (object).

    Examples
    --------
    >>> import numpy as np, dask, dask.array as da, zel.dask
    >>> x = np.linspace(-4, 4, 21)
    >>> Y = da.from_array(np.array([1 + 4 / (1 + np.exp(-(x - c) / 0.8)) for c in (0.0, 1.0)]),
    ...                   chunks=(1, 21))
    >>> out = zel.dask.fit_many('boltzmann', x, Y)
    >>> dask.compute(out['params'])[0].shape
    (2, 4)
    """
    import dask
    import dask.array as da

    fn = "zel.dask.fit_many"
    Y = da.asarray(Y)
    if Y.ndim != 2:
        raise ValueError(f"{fn}: Y must be two-dimensional, got {Y.ndim} dimensions")
    Y = Y.rechunk({1: -1})
    chunks = Y.chunks[0]
    p = len(_fit.parameter_names(model))
    p0, p0_rows, bounds, lower_rows, upper_rows, fixed, fixed_rows = _fit._many_arguments(
        model, Y.shape[0], p0, bounds, fixed)
    # Shapes are checked here, before any block is fitted.
    for name, a in (("x", x), ("sigma", sigma)):
        if a is None or np.ndim(a) == 1 and np.shape(a)[0] == Y.shape[1]:
            continue
        if np.shape(a) != Y.shape:
            raise ValueError(f"{fn}: {name} must have shape ({Y.shape[1]},) or Y's shape "
                             f"{Y.shape}, got {np.shape(a)}")
    shared = lambda a: a is None or np.ndim(a) == 1
    xs = [np.asarray(x, dtype=np.float64)] * len(chunks) if shared(x) else _rows_of(x, chunks, da)
    ss = [None if sigma is None else np.asarray(sigma, dtype=np.float64)] * len(chunks) \
        if shared(sigma) else _rows_of(sigma, chunks, da)
    sigmoid = model in ("boltzmann", "logistic")
    args = (p0, absolute_sigma, bounds, fixed, threads, compact, not sigmoid, xtol, ftol, gtol,
            max_iterations, confidence_level)
    fields = _COMPACT if compact else _COMPACT + _FULL
    # Every row's options are checked on the caller's side before any block runs: a fit of no
    # rows with the whole per-row arrays' first row is cheap and rejects what a block would.
    _fit._fit_curve_many(model, np.zeros(Y.shape[1]), np.zeros((0, Y.shape[1])), p0, None,
                         None, absolute_sigma, bounds, None, None, fixed, None, 1, False, True,
                         not sigmoid, xtol, ftol, gtol, max_iterations, confidence_level)
    blocks = [dask.delayed(_fit_block, pure=True)(
        yb, xb, sb, pb, lb, ub, fb, model=model, fields=fields, args=args)
        for yb, xb, sb, pb, lb, ub, fb in zip(
            Y.to_delayed().ravel(), xs, ss, _rows_of(p0_rows, chunks, da),
            _rows_of(lower_rows, chunks, da), _rows_of(upper_rows, chunks, da),
            _rows_of(fixed_rows, chunks, da))]
    out = {}
    for name, width, dtype in fields:
        tail = (p,) * width
        out[name] = da.concatenate([
            da.from_delayed(b[name], shape=(n,) + tail, dtype=dtype)
            for b, n in zip(blocks, chunks)], axis=0)
    return out
