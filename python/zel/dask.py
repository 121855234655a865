"""zel.dask: fits of chunked Dask arrays of curves, on a dask.distributed cluster or any Dask
scheduler. Needs Debian's python3-dask (and python3-distributed for a cluster).
"""

import functools

import numpy as np

from . import fit as _fit

__all__ = ["fit_many"]

# Columns of the packed block result.
_PARAMS = slice(0, 4)
_STDERR = slice(4, 8)
_CHI2 = 8
_R2 = 9
_ITER = 10
_STATUS = 11
_WIDTH = 12


def _fit_block(Yb, *rest, model, shared_x, shared_sigma, options):
    """One zel.fit.fit_many over a block of rows; rest holds the block's x and/or sigma."""
    rest = list(rest)
    x = shared_x if shared_x is not None else rest.pop(0)
    sigma = shared_sigma if not rest else rest.pop(0)
    r = _fit.fit_many(model, x, Yb, sigma=sigma, **options)
    out = np.empty((Yb.shape[0], _WIDTH))
    out[:, _PARAMS] = r.params
    out[:, _STDERR] = r.stderr
    out[:, _CHI2] = r.chi_square
    out[:, _R2] = r.r_squared
    out[:, _ITER] = r.iterations
    out[:, _STATUS] = r.status_code
    return out


def fit_many(model, x, Y, p0=None, sigma=None, absolute_sigma=False, bounds=None, fixed=None, *,
             threads=1, xtol=None, ftol=None, gtol=None, max_iterations=None,
             confidence_level=0.95):
    """Fits every row of a chunked 2-D Dask array of curves, one zel.fit.fit_many per block.

    Each block of rows is fitted where it lives (a worker of a dask.distributed cluster, or the
    local scheduler); every row gives the bits of the serial zel.fit.fit_many, whatever the
    chunking or the workers. Rows are split as Y is chunked; the point axis is joined into one
    chunk.

    Parameters
    ----------
    model : {'boltzmann', 'logistic'}
    x : array_like or dask array
        1-D of Y.shape[1] values (shared), or Y's shape (one x per row).
    Y : dask array or array_like
        2-D, curves x points; NaN marks missing points.
    p0, absolute_sigma, bounds, fixed, xtol, ftol, gtol, max_iterations, confidence_level
        As zel.fit.fit_many.
    sigma : array_like or dask array, optional
        1-D (shared) or Y's shape.
    threads : int
        Threads per block on its worker (1 suits a cluster with one thread per core).

    Returns
    -------
    dict of dask arrays
        'params' and 'stderr' (rows x 4), 'chi_square', 'r_squared', 'iterations', 'status_code'
        (index into zel.fit.FIT_STATUS), all lazy; compute them with dask.compute.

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
    import dask.array as da

    Y = da.asarray(Y)
    if Y.ndim != 2:
        raise ValueError(f"zel.dask.fit_many: Y must be two-dimensional, got {Y.ndim} dimensions")
    Y = Y.rechunk({1: -1})
    options = {"p0": p0, "absolute_sigma": absolute_sigma, "bounds": bounds, "fixed": fixed,
               "threads": threads, "confidence_level": confidence_level}
    for name, value in (("xtol", xtol), ("ftol", ftol), ("gtol", gtol),
                        ("max_iterations", max_iterations)):
        if value is not None:
            options[name] = value
    blocks = [Y]
    shared_x = None
    if np.ndim(x) == 1:
        shared_x = np.asarray(x, dtype=np.float64)
        if shared_x.shape[0] != Y.shape[1]:
            raise ValueError(f"zel.dask.fit_many: x must hold Y.shape[1] = {Y.shape[1]} values, "
                             f"got {shared_x.shape[0]}")
    else:
        xs = da.asarray(x)
        if xs.shape != Y.shape:
            raise ValueError("zel.dask.fit_many: x must be 1-D or have Y's shape")
        blocks.append(xs.rechunk(Y.chunks))
    shared_sigma = None
    if sigma is not None and np.ndim(sigma) == 1:
        shared_sigma = np.asarray(sigma, dtype=np.float64)
    elif sigma is not None:
        s = da.asarray(sigma)
        if s.shape != Y.shape:
            raise ValueError("zel.dask.fit_many: sigma must be 1-D or have Y's shape")
        blocks.append(s.rechunk(Y.chunks))
    body = functools.partial(_fit_block, model=model, shared_x=shared_x,
                             shared_sigma=shared_sigma, options=options)
    packed = da.map_blocks(body, *blocks, chunks=(Y.chunks[0], (_WIDTH,)), dtype=np.float64)
    return {
        "params": packed[:, _PARAMS],
        "stderr": packed[:, _STDERR],
        "chi_square": packed[:, _CHI2],
        "r_squared": packed[:, _R2],
        "iterations": packed[:, _ITER].astype(np.int64),
        "status_code": packed[:, _STATUS].astype(np.int32),
    }
