"""SciPy-compatible filtering, frequency response and Savitzky-Golay smoothing on
zel::signal: the names, signatures, defaults and return conventions of scipy.signal.

Arguments are checked and reshaped here; the computations run in the compiled layer with the GIL
released. Parameters zel does not implement raise NotImplementedError naming the value.
"""

import operator
import warnings
from math import pi, prod

import numpy as np

from . import _zel

_s = _zel.signal

__all__ = ["sosfilt", "sosfilt_zi", "sosfiltfilt", "lfilter", "lfilter_zi", "filtfilt", "freqz",
           "sosfreqz", "group_delay", "savgol_filter", "savgol_coeffs", "SosFilter"]

SosFilter = _s.SosFilter


def _int(value, fn, name):
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{fn}: {name} must be an integer, got {value!r}")
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError(f"{fn}: {name} must be an integer, got {value!r}") from None


def _real(value, fn, name):
    a = np.asarray(value)
    if a.dtype.kind not in "biuf" or a.ndim != 0:
        raise TypeError(f"{fn}: {name} must be a real number, got {value!r}")
    return float(a)


def _vector(value, fn, name):
    a = np.asarray(value)
    if a.dtype.kind not in "biuf":
        if a.dtype.kind == "c":
            raise NotImplementedError(f"{fn}: complex {name} is not supported")
        raise TypeError(f"{fn}: {name} must be real numbers, got dtype {a.dtype}")
    return np.ascontiguousarray(np.atleast_1d(a), dtype=np.float64)


# --------------------------------------------------------------------------------------------
# Filtering, frequency response and smoothing.
#
# Dtypes follow SciPy: the computation type is np.result_type of the inputs; float32 filters in
# float32, float64 and longdouble in float64 (longdouble results are returned as longdouble),
# complex64, complex128 and clongdouble in complex128 (returned in the input's complex type).
# Integer or boolean input alone is refused as SciPy refuses it (NotImplementedError). zel
# refuses what SciPy silently carries through: NaN or infinity in the data or the initial state
# (ValueError), and a result that is not finite from finite input (ArithmeticError: an unstable
# filter that overflows, a pole on the unit circle at a frequency asked for).


def _index(value, fn, name):
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{fn}: {name} must be an integer, got {value!r}")
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError(f"{fn}: {name} must be an integer, got {value!r}") from None


def _scalar(value, fn, name):
    a = np.asarray(value)
    if a.dtype.kind not in "biuf" or a.ndim != 0:
        raise TypeError(f"{fn}: {name} must be a real number, got {value!r}")
    return float(a)


def _numbers(value, fn, name):
    """`value` as an array of numbers (bool, int, float or complex), at least 1-D."""
    a = np.atleast_1d(np.asarray(value))
    if a.dtype.kind not in "biufc":
        raise TypeError(f"{fn}: {name} must be numbers, got dtype {a.dtype}")
    return a


def _compute_type(fn, arrays):
    """(computation dtype, result dtype) of inputs, as SciPy's filters choose them."""
    try:
        dtype = np.result_type(*arrays)
    except TypeError:
        raise TypeError(f"{fn}: the inputs must be numbers") from None
    if dtype.char not in "fdgFDG":
        raise NotImplementedError(f"{fn}: input type '{dtype}' not supported")
    work = {"f": np.float32, "d": np.float64, "g": np.float64}.get(dtype.char, np.complex128)
    return np.dtype(work), dtype


def _finite(a, fn, name):
    """ValueError at the first NaN or infinity of the contiguous array `a`."""
    i = _s._first_nonfinite(a)
    if i >= 0:
        raise ValueError(f"{fn}: {name} must be finite, got {a.reshape(-1)[i]} at flat index {i}")


def _finite_rows(rows, fn, axis):
    """ValueError at the first NaN or infinity of the data, by its index along `axis`."""
    i = _s._first_nonfinite(rows)
    if i >= 0:
        L = rows.shape[1]
        raise ValueError(f"{fn}: x must be finite, got {rows.reshape(-1)[i]} at index {i % L} "
                         f"along axis {axis}")


def _refuse(fn, rows, z, bad, axis):
    """The error for a filtering whose output was not finite (flat index `bad` of the rows):
    ValueError for NaN or infinity in the data or the state, else ArithmeticError."""
    _finite_rows(rows, fn, axis)
    _finite(np.ascontiguousarray(z), fn, "zi")
    where = ("in the final state" if bad >= rows.size else
             f"from sample {bad % rows.shape[1]} on")
    raise ArithmeticError(f"{fn}: the output is not finite {where} (the filter is unstable or "
                          "overflows)")


def _check_output(y, rows, fn, axis):
    """For a computation in which NaN or infinity in the data reaches the output: ValueError for
    such data, ArithmeticError for a non-finite output from finite data."""
    i = _s._first_nonfinite(y)
    if i >= 0:
        _refuse(fn, rows, np.zeros(0), i, axis)


def _check_ends(y, rows, fn, axis):
    """_check_output for forward-backward filtering with state: a non-finite value anywhere
    leaves the forward pass's final state non-finite, which starts the backward pass, so every
    output is then non-finite and the first and last of each row tell."""
    if y.size and _s._first_nonfinite(np.ascontiguousarray(y[:, [0, -1]])) >= 0:
        _refuse(fn, rows, np.zeros(0), 0, axis)


def _finite_result(a, fn):
    i = _s._first_nonfinite(a)
    if i >= 0:
        raise ArithmeticError(f"{fn}: the output is not finite from sample {i} on (the filter is "
                              "unstable or overflows)")


def _sos(sos, fn):
    a = np.asarray(sos)
    if a.dtype.kind not in "biufc":
        raise TypeError(f"{fn}: sos must be numbers, got dtype {a.dtype}")
    a = np.atleast_2d(a)
    if a.ndim != 2:
        raise ValueError("sos array must be 2D")
    if a.shape[1] != 6:
        raise ValueError("sos array must be shape (n_sections, 6)")
    return a


def _signal(x, fn):
    a = np.asarray(x)
    if a.dtype.kind not in "biufc":
        raise TypeError(f"{fn}: x must be numbers, got dtype {a.dtype}")
    if a.ndim == 0:
        raise ValueError(f"{fn}: x must be at least 1-D")
    return a


def _axis(axis, ndim, fn):
    axis = _index(axis, fn, "axis")
    if not -ndim <= axis < ndim:
        raise ValueError(f"{fn}: axis {axis} is out of bounds for an array of {ndim} dimensions")
    return axis % ndim


def _rows(x, axis, dtype):
    """x with `axis` last, as C-contiguous rows of `dtype`, and the shape to restore."""
    moved = x if axis == x.ndim - 1 else np.moveaxis(x, axis, -1)
    shape = moved.shape
    return np.ascontiguousarray(moved.reshape(prod(shape[:-1]), shape[-1]), dtype=dtype), shape


def _restore(rows, shape, axis, out_dtype):
    y = rows.reshape(shape)
    if axis != len(shape) - 1:
        y = np.moveaxis(y, -1, axis)
    return y if y.dtype == out_dtype else y.astype(out_dtype)


def _sections(sos, work):
    if work.kind == "c":
        return np.ascontiguousarray(sos, dtype=np.complex128)
    return np.ascontiguousarray(sos, dtype=np.float64)


def sosfilt(sos, x, axis=-1, zi=None):
    """Filters `x` along `axis` through second-order sections, as scipy.signal.sosfilt.

    Returns ``y``, or ``(y, zf)`` when `zi` (shape (n_sections, ..., 2, ...)) is given. The
    computation type is that of SciPy (float32 when every input is float32; complex where any
    is complex). NaN or infinity in `x` or `zi` raises ValueError, an output that is not finite
    ArithmeticError (SciPy returns them).

    Examples
    --------
    >>> import numpy as np, zel.signal as zs
    >>> sos = zs.butter(4, 0.2, output='sos')
    >>> y, zf = zs.sosfilt(sos, np.ones(8), zi=zs.sosfilt_zi(sos))
    >>> bool(np.allclose(y, 1.0))
    True
    """
    fn = "sosfilt"
    x = _signal(x, fn)
    sos = _sos(sos, fn)
    if any(v != 1 for v in sos[:, 3].tolist()):
        raise ValueError(f"{fn}: sos[:, 3] should be all ones, got {sos[:, 3]}")
    axis = _axis(axis, x.ndim, fn)
    n = sos.shape[0]
    zi_arr = None if zi is None else _numbers(zi, fn, "zi")
    work, out = _compute_type(fn, [sos, x] + ([zi_arr] if zi_arr is not None else []))
    if zi_arr is not None:
        expected = (n,) + x.shape[:axis] + (2,) + x.shape[axis + 1:]
        if zi_arr.shape != expected:
            raise ValueError(f"Invalid zi shape. With axis={axis}, an input with shape {x.shape}, "
                             f"and an sos array with {n} sections, zi must have shape "
                             f"{expected}, got {zi_arr.shape}.")
    rows, shape = _rows(x, axis, work)
    if zi is None:
        z = np.zeros((rows.shape[0], 2 * n), dtype=work)
    else:
        z = np.ascontiguousarray(np.moveaxis(zi_arr, [0, axis + 1], [-2, -1])
                                 .reshape(rows.shape[0], 2 * n), dtype=work)
    if work.kind == "c":  # checked here, so that an error names the index along axis
        _finite_rows(rows, fn, axis)
    f = _s._sosfilt_rows_c if work.kind == "c" else _s._sosfilt_rows
    y, zf, bad = f(_sections(sos, work), rows, z)
    if bad >= 0:
        _refuse(fn, rows, z, bad, axis)
    y = _restore(y, shape, axis, out)
    if zi is None:
        return y
    zf = zf.reshape(shape[:-1] + (n, 2))
    zf = np.moveaxis(zf, [-2, -1], [0, axis + 1])
    return y, zf if zf.dtype == out else zf.astype(out)


def _ba(b, a, fn):
    b = _numbers(b, fn, "b")
    a = _numbers(a, fn, "a")
    if b.ndim != 1 or a.ndim != 1:
        raise ValueError(f"{fn}: b and a must be one-dimensional")
    return b, a


def _coefficients(v, work):
    return np.ascontiguousarray(v, dtype=np.complex128 if work.kind == "c" else np.float64)


def _lfilter_state(zi, x_shape, axis, K, fn):
    """zi broadcast to x's shape with `axis` of length K: dimensions other than `axis` may be 1."""
    zi = np.asarray(zi)
    expected = x_shape[:axis] + (K,) + x_shape[axis + 1:]
    if zi.shape == expected:
        return zi
    if zi.ndim != len(x_shape) or any(
            z != e and (k == axis or z != 1) for k, (z, e) in enumerate(zip(zi.shape, expected))):
        raise ValueError(f"Unexpected shape for zi: expected {expected}, found {zi.shape}.")
    return np.broadcast_to(zi, expected)


def lfilter(b, a, x, axis=-1, zi=None):
    """Filters `x` along `axis` by b(z) / a(z) in direct form II transposed, as
    scipy.signal.lfilter. Returns ``y`` or, with `zi`, ``(y, zf)``.

    `zi` has the shape of `x` with `axis` of length max(len(a), len(b)) - 1; its other
    dimensions may be 1 (broadcast). Dtypes as SciPy's (see `sosfilt`). NaN or infinity in `x`
    or `zi` raises ValueError, an output that is not finite ArithmeticError; a[0] == 0 raises
    ValueError.

    Examples
    --------
    >>> import numpy as np, zel.signal as zs
    >>> zs.lfilter([1.0, 1.0], [1.0], np.array([1.0, 2.0, 3.0]))
    array([1., 3., 5.])
    """
    fn = "lfilter"
    b, a = _ba(b, a, fn)
    x = _signal(x, fn)
    axis = _axis(axis, x.ndim, fn)
    zi_arr = None if zi is None else _numbers(zi, fn, "zi")
    work, out = _compute_type(fn, [b, a, x] + ([zi_arr] if zi_arr is not None else []))
    rows, shape = _rows(x, axis, work)
    K = max(len(a), len(b)) - 1
    count = rows.shape[0]
    if zi is None:
        z = np.zeros((count, K), dtype=work)
    else:
        zb = _lfilter_state(zi, x.shape, axis, K, fn)
        z = np.ascontiguousarray(np.moveaxis(zb, axis, -1).reshape(count, K), dtype=work)
    if work.kind == "c":  # checked here, so that an error names the index along axis
        _finite_rows(rows, fn, axis)
    f = _s._lfilter_rows_c if work.kind == "c" else _s._lfilter_rows
    y, zf, bad = f(_coefficients(b, work), _coefficients(a, work), rows, z)
    if bad >= 0:
        _refuse(fn, rows, z, bad, axis)
    y = _restore(y, shape, axis, out)
    if zi is None:
        return y
    return y, _restore(zf, shape[:-1] + (K,), axis, out)


def _zi_type(dtype):
    """The dtype of a steady state computed from coefficients of `dtype` (ints give float64)."""
    return np.dtype(np.float64) if dtype.kind in "biu" else dtype


def sosfilt_zi(sos):
    """Initial state of sosfilt for a unit step's steady state, shape (n_sections, 2), as
    scipy.signal.sosfilt_zi (of the dtype of `sos`; integers give float64).

    Examples
    --------
    >>> import zel.signal as zs
    >>> zs.sosfilt_zi(zs.butter(2, 0.5, output='sos')).shape
    (1, 2)
    """
    fn = "sosfilt_zi"
    sos = np.asarray(sos)
    if sos.ndim != 2 or sos.shape[1] != 6:
        raise ValueError("sos must be shape (n_sections, 6)")
    sos = _sos(sos, fn)
    out = _zi_type(sos.dtype)
    if sos.dtype.kind == "c":
        zi = _s._sosfilt_zi_c(np.ascontiguousarray(sos, dtype=np.complex128))
    else:
        zi = _s._sosfilt_zi(np.ascontiguousarray(sos, dtype=np.float64))
    zi = zi.reshape(-1, 2)
    return zi if zi.dtype == out else zi.astype(out)


def lfilter_zi(b, a):
    """Initial state of lfilter for a unit step's steady state, as scipy.signal.lfilter_zi (in
    the type of b and a; integers give float64).

    Examples
    --------
    >>> import zel.signal as zs
    >>> zs.lfilter_zi([0.5, 0.5], [1.0, -0.5])
    array([1.5])
    """
    fn = "lfilter_zi"
    b = _numbers(b, fn, "b")
    if b.ndim != 1:
        raise ValueError("Numerator b must be 1-D.")
    a = _numbers(a, fn, "a")
    if a.ndim != 1:
        raise ValueError("Denominator a must be 1-D.")
    out = _zi_type(b.dtype if b.dtype == a.dtype else np.result_type(b, a))
    if out.kind == "c":
        zi = _s._lfilter_zi_c(np.ascontiguousarray(b, dtype=np.complex128),
                              np.ascontiguousarray(a, dtype=np.complex128))
    else:
        zi = _s._lfilter_zi(np.ascontiguousarray(b, dtype=np.float64),
                            np.ascontiguousarray(a, dtype=np.float64))
    return zi if zi.dtype == out else zi.astype(out)


def _padtype(padtype, padlen, fn):
    if padtype not in ("even", "odd", "constant", None):
        raise ValueError(f"Unknown value '{padtype}' given to padtype.  padtype must be 'even', "
                         "'odd', 'constant', or None.")
    if padlen is not None:
        padlen = _index(padlen, fn, "padlen")
        if padlen < 0:
            raise ValueError(f"{fn}: padlen must be >= 0, got {padlen}")
    return padlen


def _extend(x, axis, padtype, padlen, ntaps, fn):
    """x extended by `edge` samples at each end along `axis`, and edge."""
    edge = 0 if padtype is None else ntaps * 3 if padlen is None else padlen
    n = x.shape[axis]
    if n <= edge:
        raise ValueError(f"{fn}: the length of x must be greater than padlen, which is {edge}, "
                         f"got {n}")
    if edge == 0:
        return x, 0
    take = lambda s: x[(slice(None),) * axis + (s,)]  # noqa: E731
    first, last = take(slice(0, 1)), take(slice(n - 1, n))
    head = take(slice(edge, 0, -1))
    tail = take(slice(n - 2, n - 2 - edge if n - 2 - edge >= 0 else None, -1))
    if padtype == "odd":
        head, tail = 2 * first - head, 2 * last - tail
    elif padtype == "constant":
        head = np.repeat(first, edge, axis=axis)
        tail = np.repeat(last, edge, axis=axis)
    return np.concatenate((head, x, tail), axis=axis), edge


def _forward_backward(run, zi, ext, axis, edge):
    """Forward from zi times the first sample, backward from zi times the last output."""
    take = lambda v, s: v[(slice(None),) * axis + (s,)]  # noqa: E731
    y, _ = run(ext, zi * take(ext, slice(0, 1)))
    y = np.flip(y, axis)
    y, _ = run(y, zi * take(y, slice(0, 1)))
    y = np.flip(y, axis)
    return take(y, slice(edge, y.shape[axis] - edge)) if edge > 0 else y


def sosfiltfilt(sos, x, axis=-1, padtype="odd", padlen=None):
    """Zero-phase forward-backward filtering through second-order sections, as
    scipy.signal.sosfiltfilt (dtypes as `sosfilt`; NaN or infinity in `x` raises ValueError).

    Examples
    --------
    >>> import numpy as np, zel.signal as zs
    >>> y = zs.sosfiltfilt(zs.butter(4, 0.1, output='sos'), np.ones(100))
    >>> bool(np.allclose(y, 1.0))
    True
    """
    fn = "sosfiltfilt"
    sos = _sos(sos, fn)
    x = _signal(x, fn)
    axis = _axis(axis, x.ndim, fn)
    padlen = _padtype(padtype, padlen, fn)
    work, out = _compute_type(fn, [sos, x, np.empty(0, _zi_type(sos.dtype))])
    if work != np.float32:
        rows, shape = _rows(x, axis, work)
        if work.kind == "c":
            _finite_rows(rows, fn, axis)
            y = _s._filtfilt_rows_c(_sections(sos, work), None, None, rows, padtype, padlen)
        else:
            y = _s._filtfilt_rows(_sections(sos, work), None, None, rows, padtype, padlen)
        _check_ends(y.reshape(rows.shape), rows, fn, axis)
        return _restore(y, shape, axis, out)
    n = sos.shape[0]
    ntaps = 2 * n + 1 - min(int((sos[:, 2] == 0).sum()), int((sos[:, 5] == 0).sum()))
    ext, edge = _extend(x, axis, padtype, padlen, ntaps, fn)
    zi = sosfilt_zi(sos).reshape((n,) + (1,) * axis + (2,) + (1,) * (x.ndim - axis - 1))
    return _forward_backward(lambda v, z: sosfilt(sos, v, axis=axis, zi=z), zi, ext, axis, edge)


def _filtfilt_gust(b, a, x, axis, irlen):
    """Gustafsson's forward-backward filtering: the initial states of the forward and the
    backward pass chosen by least squares so that filtering forward-then-backward and
    backward-then-forward agree; with `irlen`, only the first and last irlen samples of that
    difference are matched."""
    order = max(len(b), len(a)) - 1
    if order == 0:
        return (b[0] / a[0]) ** 2 * x
    x = np.moveaxis(x, axis, -1)
    n = x.shape[-1]
    m = n if irlen is None or n <= 2 * irlen else irlen
    # Response of the first m outputs to a unit state in each position: column k of `obs` is the
    # zero-input response from state e_k (a shifted copy of column 0).
    obs = np.zeros((m, order))
    e0 = np.zeros(order)
    e0[0] = 1.0
    obs[:, 0] = lfilter(b, a, np.zeros(m), zi=e0)[0]
    for k in range(1, order):
        obs[k:, k] = obs[:-k, 0]
    obs_r = obs[::-1]
    s = lfilter(b, a, obs_r, axis=0)  # the forward pass of the backward pass's free response
    s_r = s[::-1]
    y_f = lfilter(b, a, x)
    y_fb = np.flip(lfilter(b, a, np.flip(y_f, -1)), -1)
    y_b = np.flip(lfilter(b, a, np.flip(x, -1)), -1)
    y_bf = lfilter(b, a, y_b)
    delta = y_bf - y_fb
    if m == n:
        M = np.hstack((s_r - obs, obs_r - s))
        W = np.hstack((s_r, obs_r))
    else:
        M = np.zeros((2 * m, 2 * order))
        M[:m, :order] = s_r - obs
        M[m:, order:] = obs_r - s
        W = np.zeros((2 * m, 2 * order))
        W[:m, :order] = s_r
        W[m:, order:] = obs_r
        delta = np.concatenate((delta[..., :m], delta[..., -m:]), axis=-1)
    flat = delta.reshape(-1, delta.shape[-1]).T
    flat = flat.astype(np.complex128 if flat.dtype.kind == "c" else np.float64, copy=False)
    ic = np.linalg.lstsq(M, flat, rcond=None)[0].T.reshape(delta.shape[:-1] + (2 * order,))
    correction = ic @ W.T
    y = y_fb.copy()
    if m == n:
        y += correction
    else:
        y[..., :m] += correction[..., :m]
        y[..., -m:] += correction[..., -m:]
    return np.moveaxis(y, -1, axis)


def filtfilt(b, a, x, axis=-1, padtype="odd", padlen=None, method="pad", irlen=None):
    """Zero-phase forward-backward filtering by b(z) / a(z), as scipy.signal.filtfilt
    (method 'pad' or 'gust'; dtypes as `lfilter`; NaN or infinity in `x` raises ValueError).

    Examples
    --------
    >>> import numpy as np, zel.signal as zs
    >>> b, a = zs.butter(3, 0.2)
    >>> bool(np.allclose(zs.filtfilt(b, a, np.full(50, 2.0)), 2.0))
    True
    """
    fn = "filtfilt"
    b, a = _ba(b, a, fn)
    x = _signal(x, fn)
    if method not in ("pad", "gust"):
        raise ValueError("method must be 'pad' or 'gust'.")
    axis = _axis(axis, x.ndim, fn)
    if method == "gust":
        if irlen is not None:
            irlen = _index(irlen, fn, "irlen")
            if irlen < 0:
                raise ValueError(f"{fn}: irlen must be >= 0, got {irlen}")
        y = _filtfilt_gust(b, a, x, axis, irlen)
        _finite_result(np.ascontiguousarray(y), fn)
        return y
    padlen = _padtype(padtype, padlen, fn)
    work, out = _compute_type(fn, [b, a, x, np.empty(0, _zi_type(np.result_type(b, a)))])
    if work != np.float32:
        rows, shape = _rows(x, axis, work)
        if work.kind == "c":
            _finite_rows(rows, fn, axis)
        f = _s._filtfilt_rows_c if work.kind == "c" else _s._filtfilt_rows
        y = f(None, _coefficients(b, work), _coefficients(a, work), rows, padtype, padlen)
        check = _check_ends if max(len(a), len(b)) > 1 else _check_output
        check(y.reshape(rows.shape), rows, fn, axis)
        return _restore(y, shape, axis, out)
    ext, edge = _extend(x, axis, padtype, padlen, max(len(a), len(b)), fn)
    zi = lfilter_zi(b, a)
    zi = zi.reshape((1,) * axis + (zi.size,) + (1,) * (x.ndim - axis - 1))
    return _forward_backward(lambda v, z: lfilter(b, a, v, axis=axis, zi=z), zi, ext, axis, edge)


def _fs(fs, fn):
    fs = _scalar(fs, fn, "fs")
    return None if fs == 2 * pi else fs


def _is_count(worN):
    if type(worN) is int:
        return True
    if np.ndim(worN) != 0:
        return False
    try:
        operator.index(worN)
    except TypeError:
        return False
    return not isinstance(worN, (bool, np.bool_))


def _polyval(x, c):
    """sum_k c[k] x^k, c of shape (n, ...) broadcast against x (the coefficient axis first)."""
    acc = c[-1] + x * 0
    for k in range(len(c) - 2, -1, -1):
        acc = acc * x + c[k]
    return acc


def _response(b, a, w, fn):
    """freqz at radian frequencies `w` (any shape, real or complex) for coefficient arrays b, a
    of any dimension (coefficients along axis 0)."""
    _check_coefficients(b, fn, "b")
    _check_coefficients(a, fn, "a")
    if np.any(a[0] == 0):
        raise ValueError(f"{fn}: a[0] must not be 0, got 0")
    zm1 = np.exp(-1j * w)
    h = _polyval(zm1, b) / _polyval(zm1, a)
    h = np.asarray(h, dtype=np.complex128)
    if not np.all(np.isfinite(h)):
        raise ArithmeticError(f"{fn}: the response is not finite at some frequency (a pole on "
                              "the unit circle there)")
    return h


def _check_coefficients(v, fn, name):
    if not np.all(np.isfinite(v)):
        raise ValueError(f"{fn}: {name} must be finite")


def freqz(b, a=1, worN=512, whole=False, plot=None, fs=2 * pi, include_nyquist=False):
    """Frequency response of b(z) / a(z), as scipy.signal.freqz. Returns ``(w, h)``.

    `b` and `a` may be N-d (coefficients along axis 0, the other axes broadcast, giving h of
    shape b.shape[1:] + w.shape); `worN` is a count (0 included) or frequencies of any shape,
    real or complex, in the units of `fs`. a[0] == 0 raises ValueError, a response that is not
    finite (a pole on the unit circle at one of the frequencies) ArithmeticError; SciPy returns
    inf or nan there. With `include_nyquist`, h is the response at the returned w (SciPy's
    FFT path, taken for a count of fast FFT length and a scalar `a`, returns it on the grid
    without the endpoint).

    Examples
    --------
    >>> import numpy as np, zel.signal as zs
    >>> w, h = zs.freqz([1.0, 1.0], worN=3)
    >>> bool(np.allclose(abs(h[0]), 2.0))
    True
    """
    fn = "freqz"
    b = _numbers(b, fn, "b")
    a = _numbers(a, fn, "a")
    fsv = _fs(fs, fn)
    if worN is None:
        worN = 512
    one_d = b.ndim == 1 and a.ndim == 1
    cplx = b.dtype.kind == "c" or a.dtype.kind == "c"
    if _is_count(worN):
        n = operator.index(worN)
        if n < 0:
            raise ValueError(f"worN must be nonnegative, got {n}")
        if one_d:
            f = _s._freqz_n_c if cplx else _s._freqz_n
            w, h = f(_coefficients(b, np.dtype("D" if cplx else "d")),
                     _coefficients(a, np.dtype("D" if cplx else "d")), n, bool(whole), fsv,
                     bool(include_nyquist))
        else:
            last = 2 * pi if whole else pi
            wr = np.linspace(0, last, n, endpoint=bool(include_nyquist) and not whole)
            h = _response(b, a, wr, fn)
            w = wr if fsv is None else wr * fsv / (2 * pi)
    else:
        wv = np.atleast_1d(np.asarray(worN))
        if wv.dtype.kind not in "biufc":
            raise TypeError(f"{fn}: worN must be a count or frequencies, got dtype {wv.dtype}")
        if not np.all(np.isfinite(wv)):
            raise ValueError(f"{fn}: w must be finite")
        if one_d and wv.ndim == 1 and wv.dtype.kind != "c":
            f = _s._freqz_w_c if cplx else _s._freqz_w
            w, h = f(_coefficients(b, np.dtype("D" if cplx else "d")),
                     _coefficients(a, np.dtype("D" if cplx else "d")),
                     np.ascontiguousarray(wv, dtype=np.float64), fsv)
        else:
            scale = 1.0 if fsv is None else 2 * pi / fsv
            wr = wv * scale
            h = _response(b, a, wr, fn)
            w = wr if fsv is None else wr * fsv / (2 * pi)
    if plot is not None:
        plot(w, h)
    return w, h


def sosfreqz(sos, worN=512, whole=False, fs=2 * pi):
    """Frequency response of second-order sections, as scipy.signal.sosfreqz. Returns ``(w, h)``
    (worN as `freqz`; a response that is not finite raises ArithmeticError).

    Examples
    --------
    >>> import zel.signal as zs
    >>> w, h = zs.sosfreqz(zs.butter(4, 0.2, output='sos'), worN=8)
    >>> round(abs(h[0]), 12)
    1.0
    """
    fn = "sosfreqz"
    sos = _sos(sos, fn)
    if sos.shape[0] == 0:
        raise ValueError("Cannot compute frequencies with no sections")
    if any(v != 1 for v in sos[:, 3].tolist()):
        raise ValueError(f"{fn}: sos[:, 3] should be all ones, got {sos[:, 3]}")
    fsv = _fs(fs, fn)
    if worN is None:
        worN = 512
    cplx = sos.dtype.kind == "c"
    if _is_count(worN):
        n = operator.index(worN)
        if n < 0:
            raise ValueError(f"worN must be nonnegative, got {n}")
        f = _s._sosfreqz_n_c if cplx else _s._sosfreqz_n
        return f(_sections(sos, sos.dtype), n, bool(whole), fsv)
    wv = np.atleast_1d(np.asarray(worN))
    if wv.dtype.kind not in "biufc":
        raise TypeError(f"{fn}: worN must be a count or frequencies, got dtype {wv.dtype}")
    if not np.all(np.isfinite(wv)):
        raise ValueError(f"{fn}: w must be finite")
    if wv.ndim == 1 and wv.dtype.kind != "c":
        f = _s._sosfreqz_w_c if cplx else _s._sosfreqz_w
        return f(_sections(sos, sos.dtype), np.ascontiguousarray(wv, dtype=np.float64), fsv)
    h = 1.0
    for row in sos:
        w, hr = freqz(row[:3], row[3:], worN=wv, whole=whole, fs=fs)
        h = h * hr
    return w, h


def _group_delay_at(b, a, w, fsv):
    """group_delay at complex frequencies w (in the units of fs): Re(sum k c[k] z^k /
    sum c[k] z^k) - (len(a) - 1) with c = b * reversed(a) and z = e^{-j w}; 0, with a
    zel.ZelWarning, where it is not finite."""
    wr = w if fsv is None else 2 * pi * w / fsv
    c = np.convolve(b, a[::-1])
    z = np.exp(-1j * wr)
    num = _polyval(z, c * np.arange(c.size))
    den = _polyval(z, c)
    with np.errstate(divide="ignore", invalid="ignore"):
        gd = np.real(num / den) - a.size + 1
    singular = ~np.isfinite(gd)
    if np.any(singular):
        gd[singular] = 0
        warnings.warn(f"The group delay is singular at frequencies {w[singular]}, setting to 0",
                      _zel.ZelWarning, stacklevel=3)
    return w, gd


def group_delay(system, w=512, whole=False, fs=2 * pi):
    """Group delay of ``system = (b, a)`` in samples, as scipy.signal.group_delay. Where it is
    undefined or cannot be trusted (a zero on or within rounding of the unit circle) it is set to
    0 with a zel.ZelWarning (SciPy returns the rounding noise there with a warning).

    Examples
    --------
    >>> import zel.signal as zs
    >>> w, gd = zs.group_delay(([1.0, 1.0], [1.0]), w=4)
    >>> [round(v, 12) for v in gd]
    [0.5, 0.5, 0.5, 0.5]
    """
    fn = "group_delay"
    b, a = _ba(*system, fn)
    fsv = _fs(fs, fn)
    if w is None:
        w = 512
    cplx = b.dtype.kind == "c" or a.dtype.kind == "c"
    kind = np.dtype("D" if cplx else "d")
    f = _s._group_delay_c if cplx else _s._group_delay
    if _is_count(w):
        n = operator.index(w)
        if n < 0:
            raise ValueError(f"{fn}: w must be nonnegative, got {n}")
        ww, gd, singular = f(_coefficients(b, kind), _coefficients(a, kind), n, None, bool(whole),
                             fsv)
    else:
        wv = np.atleast_1d(np.asarray(w))
        if wv.dtype.kind not in "biufc":
            raise TypeError(f"{fn}: w must be a count or frequencies, got dtype {wv.dtype}")
        if not np.all(np.isfinite(wv)):
            raise ValueError(f"{fn}: w must be finite")
        if wv.dtype.kind == "c":  # complex frequencies, as SciPy evaluates them
            return _group_delay_at(b, a, wv, fsv)
        ww, gd, singular = f(_coefficients(b, kind), _coefficients(a, kind), None,
                             np.ascontiguousarray(wv.ravel(), dtype=np.float64), bool(whole), fsv)
        ww, gd = ww.reshape(wv.shape), gd.reshape(wv.shape)
    if singular.size:
        warnings.warn(f"The group delay is singular at frequencies "
                      f"{ww.reshape(-1)[singular.astype(int)]}, setting to 0",
                      _zel.ZelWarning, stacklevel=2)
    return ww, gd


_savgol_coeffs_samples = _s.savgol_coeffs


def savgol_coeffs(window_length, polyorder, deriv=0, delta=1.0, pos=None, use="conv"):
    """Savitzky-Golay filter coefficients, as scipy.signal.savgol_coeffs.

    Windows centred on a sample (odd `window_length` with pos=None, or an integer `pos`) give
    the weights of zel's Savitzky-Golay routine, bit for bit; a centre between two samples (even
    `window_length` with pos=None) or a fractional `pos` gives weights from an orthogonal
    factorisation of the window's basis (ArithmeticError where even that cannot be trusted).

    Examples
    --------
    >>> import zel.signal as zs
    >>> zs.savgol_coeffs(5, 2).round(6)
    array([-0.085714,  0.342857,  0.485714,  0.342857, -0.085714])
    >>> zs.savgol_coeffs(4, 2).round(4)
    array([-0.0625,  0.5625,  0.5625, -0.0625])
    """
    fn = "savgol_coeffs"
    centred = (pos is None and _index(window_length, fn, "window_length") % 2 == 1) or (
        pos is not None and not isinstance(pos, (bool, np.bool_))
        and np.ndim(pos) == 0 and np.asarray(pos).dtype.kind in "biuf"
        and float(pos) == int(float(pos)))
    if centred:
        return _savgol_coeffs_samples(window_length, polyorder, deriv, delta, pos, use)
    if use not in ("conv", "dot"):
        raise ValueError("`use` must be 'conv' or 'dot'")
    window_length = _index(window_length, fn, "window_length")
    polyorder = _index(polyorder, fn, "polyorder")
    deriv = _index(deriv, fn, "deriv")
    for name, v in (("window_length", window_length), ("polyorder", polyorder), ("deriv", deriv)):
        if not -2**31 <= v < 2**31:
            raise ValueError(f"{fn}: {name} is out of range, got {v}")
    if polyorder >= window_length:
        raise ValueError("polyorder must be less than window_length.")
    p = None if pos is None else _scalar(pos, fn, "pos")
    if p is not None and not 0 <= p < window_length:
        raise ValueError("pos must be nonnegative and less than window_length.")
    return _s._savgol_coeffs_modern(window_length, polyorder, deriv, _scalar(delta, fn, "delta"),
                                    p, use == "dot")


def savgol_filter(x, window_length, polyorder, deriv=0, delta=1.0, axis=-1, mode="interp",
                  cval=0.0):
    """Savitzky-Golay filter along `axis`, as scipy.signal.savgol_filter, on weights from an
    orthogonal factorisation (ArithmeticError where even that cannot be trusted). float32 input
    gives float32, anything else float64 (complex input raises TypeError; SciPy drops the
    imaginary part). NaN or infinity in `x` raises ValueError.

    Examples
    --------
    >>> import numpy as np, zel.signal as zs
    >>> bool(np.allclose(zs.savgol_filter(np.arange(10.0) ** 2, 5, 2), np.arange(10.0) ** 2))
    True
    """
    fn = "savgol_filter"
    if mode not in ("mirror", "constant", "nearest", "interp", "wrap"):
        raise ValueError("mode must be 'mirror', 'constant', 'nearest' 'wrap' or 'interp'.")
    x = _signal(x, fn)
    if x.dtype.kind == "c":
        raise TypeError(f"{fn}: x must be real numbers, got dtype {x.dtype}")
    axis = _axis(axis, x.ndim, fn)
    window_length = _index(window_length, fn, "window_length")
    polyorder = _index(polyorder, fn, "polyorder")
    deriv = _index(deriv, fn, "deriv")
    for name, v in (("window_length", window_length), ("polyorder", polyorder), ("deriv", deriv)):
        if not -2**31 <= v < 2**31:
            raise ValueError(f"{fn}: {name} is out of range, got {v}")
    rows, shape = _rows(x, axis, np.float64)
    y = _s._savgol_rows(rows, window_length, polyorder, deriv, _scalar(delta, fn, "delta"), mode,
                        _scalar(cval, fn, "cval"))
    _check_output(y, rows, fn, axis)
    y = np.moveaxis(y.reshape(shape), -1, axis)
    return y.astype(np.float32) if x.dtype == np.float32 else y
