"""SciPy-compatible IIR filter design and form conversions on zel::signal: the names, signatures,
defaults and return conventions of scipy.signal.

Arguments are checked and reshaped here; the computations run in the compiled layer with the GIL
released. Parameters zel does not implement raise NotImplementedError naming the value.
"""

import numpy as np

from . import _zel
from ._signal_filtering import _int, _real, _vector

_s = _zel.signal

__all__ = ["butter", "cheby1", "bessel", "zpk2sos", "zpk2tf"]

_BANDS = {"band": "bandpass", "bandpass": "bandpass", "pass": "bandpass", "bp": "bandpass",
          "bs": "bandstop", "bandstop": "bandstop", "bands": "bandstop", "stop": "bandstop",
          "l": "lowpass", "low": "lowpass", "lowpass": "lowpass", "lp": "lowpass",
          "high": "highpass", "highpass": "highpass", "h": "highpass", "hp": "highpass"}


def _design(fn, family, N, Wn, btype, analog, output, fs, rp=0.0, norm="phase"):
    if analog:
        raise NotImplementedError(f"{fn}: analog=True is not supported")
    N = _int(N, fn, "N")
    try:
        band = _BANDS[btype]
    except (KeyError, TypeError):
        raise ValueError(f"{fn}: '{btype}' is an invalid bandtype for filter.") from None
    if output not in ("ba", "zpk", "sos"):
        raise ValueError(f"{fn}: '{output}' is not a valid output form.")
    if norm not in ("phase", "delay", "mag"):
        raise ValueError(f"{fn}: norm must be 'phase', 'delay' or 'mag', got {norm!r}")
    wn = _vector(Wn, fn, "Wn")
    if wn.ndim != 1:
        raise ValueError(f"{fn}: Wn must be a scalar or a pair, got shape {np.shape(Wn)}")
    fs = None if fs is None else _real(fs, fn, "fs")
    if output == "ba":
        return _s._iir_design_ba(family, N, wn, band, rp, norm, fs)
    z, p, k = _s._iir_design(family, N, wn, band, rp, norm, fs)
    if output == "zpk":
        return z, p, k
    return _s._zpk2sos(z, p, k, "nearest")


def butter(N, Wn, btype="low", analog=False, output="ba", fs=None):
    """Butterworth digital filter, as scipy.signal.butter.

    Parameters
    ----------
    N : int
        Order, 1 to 32.
    Wn : float or pair of floats
        Corner(s) as fractions of Nyquist in (0, 1), or in the units of `fs`.
    btype : {'lowpass', 'highpass', 'bandpass', 'bandstop'}
    analog : bool
        Only False is supported (NotImplementedError otherwise).
    output : {'ba', 'zpk', 'sos'}
    fs : float, optional
        Sample rate.

    Returns
    -------
    b, a or z, p, k or sos

    Raises
    ------
    ValueError
        For a bad argument, named with its value.
    ArithmeticError
        Where the design cannot be represented in double precision (for 'ba': where the
        expanded polynomials lose the response; use 'sos').

    Examples
    --------
    >>> import zel.signal as zs
    >>> zs.butter(8, 10, fs=1000, output='sos').shape
    (4, 6)
    """
    return _design("butter", "butter", N, Wn, btype, analog, output, fs)


def cheby1(N, rp, Wn, btype="low", analog=False, output="ba", fs=None):
    """Chebyshev type I digital filter with `rp` dB of passband ripple, as scipy.signal.cheby1.

    Parameters, returns and errors as `butter`; `rp` must be > 0.

    Examples
    --------
    >>> import zel.signal as zs
    >>> b, a = zs.cheby1(4, 1.0, 0.3)
    >>> len(b), len(a)
    (5, 5)
    """
    return _design("cheby1", "cheby1", N, Wn, btype, analog, output, fs, rp=_real(rp, "cheby1", "rp"))


def bessel(N, Wn, btype="low", analog=False, output="ba", norm="phase", fs=None):
    """Bessel digital filter (orders 1 to 30), as scipy.signal.bessel.

    Parameters, returns and errors as `butter`; `norm` is 'phase', 'delay' or 'mag'.

    Examples
    --------
    >>> import zel.signal as zs
    >>> z, p, k = zs.bessel(5, 0.2, output='zpk', norm='mag')
    >>> len(p)
    5
    """
    return _design("bessel", "bessel", N, Wn, btype, analog, output, fs, norm=norm)


def _roots(value, fn, name):
    a = np.atleast_1d(np.asarray(value))
    if a.dtype.kind not in "biufc":
        raise TypeError(f"{fn}: {name} must be numbers, got dtype {a.dtype}")
    return np.ascontiguousarray(a.ravel(), dtype=np.complex128)


def zpk2sos(z, p, k, pairing=None, *, analog=False):
    """Second-order sections from zeros, poles and gain, as scipy.signal.zpk2sos ('nearest' and
    'keep_odd' pairing; the same sections in the same order).

    Examples
    --------
    >>> import zel.signal as zs
    >>> zs.zpk2sos([], [], 2.0)
    array([[2., 0., 0., 1., 0., 0.]])
    """
    if analog:
        raise NotImplementedError("zpk2sos: analog=True is not supported")
    if pairing is None:
        pairing = "nearest"
    if pairing == "minimal":
        raise NotImplementedError("zpk2sos: pairing='minimal' is not supported")
    if pairing not in ("nearest", "keep_odd"):
        raise ValueError(f"zpk2sos: pairing must be one of ['nearest', 'keep_odd', 'minimal'], "
                         f"got {pairing!r}")
    if np.iscomplexobj(k) and np.imag(k) != 0:
        raise ValueError("k must be real")
    return _s._zpk2sos(_roots(z, "zpk2sos", "z"), _roots(p, "zpk2sos", "p"),
                       _real(np.real(k), "zpk2sos", "k"), pairing)


def zpk2tf(z, p, k):
    """Numerator and denominator from zeros, poles and gain (conjugate pairs), as
    scipy.signal.zpk2tf.

    Examples
    --------
    >>> import zel.signal as zs
    >>> zs.zpk2tf([-1.0], [0.5], 2.0)
    (array([2., 2.]), array([ 1. , -0.5]))
    """
    return _s._zpk2tf(_roots(z, "zpk2tf", "z"), _roots(p, "zpk2tf", "p"), _real(k, "zpk2tf", "k"))
