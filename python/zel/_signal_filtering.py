"""SciPy-compatible filtering, frequency response and Savitzky-Golay smoothing on
zel::signal: the names, signatures, defaults and return conventions of scipy.signal.

Arguments are checked and reshaped here; the computations run in the compiled layer with the GIL
released. Parameters zel does not implement raise NotImplementedError naming the value.
"""

import operator
import warnings
from math import pi

import numpy as np

from . import _zel

_s = _zel.signal

__all__ = ["sosfilt", "sosfilt_zi", "sosfiltfilt", "lfilter", "lfilter_zi", "filtfilt", "freqz",
           "sosfreqz", "group_delay", "savgol_filter", "SosFilter"]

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


def _sos(sos, fn):
    a = np.asarray(sos)
    if a.dtype.kind not in "biuf":
        if a.dtype.kind == "c":
            raise NotImplementedError(f"{fn}: complex sos is not supported")
        raise TypeError(f"{fn}: sos must be real numbers, got dtype {a.dtype}")
    a = np.atleast_2d(a)
    if a.ndim != 2:
        raise ValueError("sos array must be 2D")
    if a.shape[1] != 6:
        raise ValueError("sos array must be shape (n_sections, 6)")
    return a


def _signal(x, fn):
    a = np.asarray(x)
    if a.dtype.kind not in "biuf":
        if a.dtype.kind == "c":
            raise NotImplementedError(f"{fn}: complex x is not supported")
        raise TypeError(f"{fn}: x must be real numbers, got dtype {a.dtype}")
    if a.ndim == 0:
        raise ValueError(f"{fn}: x must have at least one dimension")
    return a


def _axis(axis, ndim, fn):
    axis = _int(axis, fn, "axis")
    if not -ndim <= axis < ndim:
        raise ValueError(f"{fn}: axis {axis} is out of bounds for an array of {ndim} dimensions")
    return axis % ndim


def _rows(x, axis):
    """x with `axis` last, as C-contiguous rows, and the shape to restore."""
    moved = np.moveaxis(x, axis, -1)
    count = int(np.prod(moved.shape[:-1], dtype=np.int64))
    return moved.reshape(count, moved.shape[-1]), moved.shape


def sosfilt(sos, x, axis=-1, zi=None):
    """Filters `x` along `axis` through second-order sections, as scipy.signal.sosfilt.

    Returns ``y``, or ``(y, zf)`` when `zi` (shape (n_sections, ..., 2, ...)) is given. float32
    throughout (sos, x and zi) filters in float32; anything else in float64.

    Examples
    --------
    >>> import numpy as np, zel.signal as zs
    >>> sos = zs.butter(4, 0.2, output='sos')
    >>> y, zf = zs.sosfilt(sos, np.ones(8), zi=zs.sosfilt_zi(sos))
    >>> bool(np.allclose(y, 1.0))
    True
    """
    fn = "sosfilt"
    sos = _sos(sos, fn)
    x = _signal(x, fn)
    axis = _axis(axis, x.ndim, fn)
    dtypes = [sos.dtype, x.dtype] + ([np.asarray(zi).dtype] if zi is not None else [])
    dtype = np.float32 if all(d == np.float32 for d in dtypes) else np.float64
    rows, shape = _rows(x.astype(dtype, copy=False), axis)
    rows = np.ascontiguousarray(rows)
    n = sos.shape[0]
    if zi is None:
        z = np.zeros((rows.shape[0], n, 2), dtype=dtype)
    else:
        zi = np.asarray(zi, dtype=dtype)
        expected = (n,) + x.shape[:axis] + (2,) + x.shape[axis + 1:]
        if zi.shape != expected:
            raise ValueError(f"Invalid zi shape. With axis={axis}, an input with shape {x.shape}, "
                             f"and an sos array with {n} sections, zi must have shape "
                             f"{expected}, got {zi.shape}.")
        z = np.ascontiguousarray(np.moveaxis(zi, [0, axis + 1], [-2, -1]).reshape(-1, n, 2))
    y, zf = _s._sosfilt_rows(np.ascontiguousarray(sos, dtype=np.float64), rows, z)
    y = np.moveaxis(y.reshape(shape), -1, axis)
    if zi is None:
        return y
    zf = zf.reshape(shape[:-1] + (n, 2))
    return y, np.moveaxis(zf, [-2, -1], [0, axis + 1])


def _ba(b, a, fn):
    b = _vector(b, fn, "b")
    a = _vector(a, fn, "a")
    if b.ndim != 1 or a.ndim != 1:
        raise ValueError(f"{fn}: b and a must be one-dimensional")
    return b, a


def lfilter(b, a, x, axis=-1, zi=None):
    """Filters `x` along `axis` by b(z) / a(z) in direct form II transposed, as
    scipy.signal.lfilter. Returns ``y`` or, with `zi`, ``(y, zf)``.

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
    dtype = np.float32 if (x.dtype == np.float32 and np.asarray(a).dtype == np.float32) else np.float64
    rows, shape = _rows(x.astype(dtype, copy=False), axis)
    rows = np.ascontiguousarray(rows)
    K = max(len(a), len(b)) - 1
    if zi is None:
        z = np.zeros((rows.shape[0], K), dtype=dtype)
    else:
        zi = np.asarray(zi, dtype=dtype)
        expected = x.shape[:axis] + (K,) + x.shape[axis + 1:]
        if zi.shape != expected and not (x.ndim == 1 and zi.size == K):
            raise ValueError(f"Unexpected shape for zi: expected {expected}, found {zi.shape}.")
        z = np.ascontiguousarray(np.moveaxis(zi.reshape(expected), axis, -1).reshape(-1, K))
    y, zf = _s._lfilter_rows(b, a, rows, z)
    y = np.moveaxis(y.reshape(shape), -1, axis)
    if zi is None:
        return y
    return y, np.moveaxis(zf.reshape(shape[:-1] + (K,)), -1, axis)


def sosfilt_zi(sos):
    """Initial state of sosfilt for a unit step's steady state, shape (n_sections, 2), as
    scipy.signal.sosfilt_zi.

    Examples
    --------
    >>> import zel.signal as zs
    >>> zs.sosfilt_zi(zs.butter(2, 0.5, output='sos')).shape
    (1, 2)
    """
    sos = _sos(sos, "sosfilt_zi")
    return _s._sosfilt_zi(np.ascontiguousarray(sos, dtype=np.float64)).reshape(-1, 2)


def lfilter_zi(b, a):
    """Initial state of lfilter for a unit step's steady state, as scipy.signal.lfilter_zi.

    Examples
    --------
    >>> import zel.signal as zs
    >>> zs.lfilter_zi([0.5, 0.5], [1.0, -0.5])
    array([1.5])
    """
    b, a = _ba(b, a, "lfilter_zi")
    return _s._lfilter_zi(b, a)


def _padtype(padtype, padlen, fn):
    if padtype not in ("even", "odd", "constant", None):
        raise ValueError(f"Unknown value '{padtype}' given to padtype.  padtype must be 'even', "
                         "'odd', 'constant', or None.")
    if padlen is not None:
        padlen = _int(padlen, fn, "padlen")
        if padlen < 0:
            raise ValueError(f"{fn}: padlen must be >= 0, got {padlen}")
    return padlen


def sosfiltfilt(sos, x, axis=-1, padtype="odd", padlen=None):
    """Zero-phase forward-backward filtering through second-order sections, as
    scipy.signal.sosfiltfilt.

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
    rows, shape = _rows(x.astype(np.float64, copy=False), axis)
    y = _s._filtfilt_rows(np.ascontiguousarray(sos, dtype=np.float64), None, None,
                          np.ascontiguousarray(rows), padtype, padlen)
    return np.moveaxis(y.reshape(shape), -1, axis)


def filtfilt(b, a, x, axis=-1, padtype="odd", padlen=None, method="pad", irlen=None):
    """Zero-phase forward-backward filtering by b(z) / a(z), as scipy.signal.filtfilt
    (method='pad'; 'gust' raises NotImplementedError).

    Examples
    --------
    >>> import numpy as np, zel.signal as zs
    >>> b, a = zs.butter(3, 0.2)
    >>> bool(np.allclose(zs.filtfilt(b, a, np.full(50, 2.0)), 2.0))
    True
    """
    fn = "filtfilt"
    if method == "gust":
        raise NotImplementedError("filtfilt: method='gust' is not supported")
    if method != "pad":
        raise ValueError("method must be 'pad' or 'gust'.")
    b, a = _ba(b, a, fn)
    x = _signal(x, fn)
    axis = _axis(axis, x.ndim, fn)
    padlen = _padtype(padtype, padlen, fn)
    rows, shape = _rows(x.astype(np.float64, copy=False), axis)
    y = _s._filtfilt_rows(None, b, a, np.ascontiguousarray(rows), padtype, padlen)
    return np.moveaxis(y.reshape(shape), -1, axis)


def _fs(fs, fn):
    fs = _real(fs, fn, "fs")
    return None if fs == 2 * pi else fs


def _worN(worN, fn):
    if worN is None:
        return 512, None
    if np.ndim(worN) == 0 and np.asarray(worN).dtype.kind in "iu":
        n = int(worN)
        if n < 1:
            raise ValueError(f"{fn}: worN must be positive, got {n}")
        return n, None
    return None, _vector(worN, fn, "worN")


def freqz(b, a=1, worN=512, whole=False, plot=None, fs=2 * pi, include_nyquist=False):
    """Frequency response of b(z) / a(z), as scipy.signal.freqz. Returns ``(w, h)``.

    Examples
    --------
    >>> import numpy as np, zel.signal as zs
    >>> w, h = zs.freqz([1.0, 1.0], worN=3)
    >>> bool(np.allclose(abs(h[0]), 2.0))
    True
    """
    fn = "freqz"
    if plot is not None:
        raise NotImplementedError("freqz: plot is not supported")
    b, a = _ba(b, a, fn)
    fsv = _fs(fs, fn)
    n, w = _worN(worN, fn)
    if n is not None:
        return _s._freqz_n(b, a, n, bool(whole), fsv, bool(include_nyquist))
    return _s._freqz_w(b, a, w, fsv)


def sosfreqz(sos, worN=512, whole=False, fs=2 * pi):
    """Frequency response of second-order sections, as scipy.signal.sosfreqz. Returns ``(w, h)``.

    Examples
    --------
    >>> import zel.signal as zs
    >>> w, h = zs.sosfreqz(zs.butter(4, 0.2, output='sos'), worN=8)
    >>> round(abs(h[0]), 12)
    1.0
    """
    fn = "sosfreqz"
    sos = np.ascontiguousarray(_sos(sos, fn), dtype=np.float64)
    fsv = _fs(fs, fn)
    n, w = _worN(worN, fn)
    if n is not None:
        return _s._sosfreqz_n(sos, n, bool(whole), fsv)
    return _s._sosfreqz_w(sos, w, fsv)


def group_delay(system, w=512, whole=False, fs=2 * pi):
    """Group delay of ``system = (b, a)`` in samples, as scipy.signal.group_delay. Where it is
    undefined (a zero on the unit circle) it is set to 0 with a zel.ZelWarning.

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
    n, wv = _worN(w, fn)
    ww, gd, singular = _s._group_delay(b, a, n, wv, bool(whole), fsv)
    if singular.size:
        warnings.warn(f"The group delay is singular at frequencies {ww[singular.astype(int)]}, "
                      "setting to 0", _zel.ZelWarning, stacklevel=2)
    return ww, gd


def savgol_filter(x, window_length, polyorder, deriv=0, delta=1.0, axis=-1, mode="interp",
                  cval=0.0):
    """Savitzky-Golay filter along `axis`, as scipy.signal.savgol_filter, on weights from an
    orthogonal factorisation (ArithmeticError where even that cannot be trusted).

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
    axis = _axis(axis, x.ndim, fn)
    window_length = _int(window_length, fn, "window_length")
    polyorder = _int(polyorder, fn, "polyorder")
    deriv = _int(deriv, fn, "deriv")
    for name, v in (("window_length", window_length), ("polyorder", polyorder), ("deriv", deriv)):
        if not -2**31 <= v < 2**31:
            raise ValueError(f"{fn}: {name} is out of range, got {v}")
    rows, shape = _rows(x.astype(np.float64, copy=False), axis)
    y = _s._savgol_rows(np.ascontiguousarray(rows), window_length, polyorder, deriv,
                        _real(delta, fn, "delta"), mode, _real(cval, fn, "cval"))
    y = np.moveaxis(y.reshape(shape), -1, axis)
    return y.astype(np.float32) if x.dtype == np.float32 else y
