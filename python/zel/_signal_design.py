"""SciPy-compatible IIR filter design and form conversions on zel::signal: the names, signatures,
defaults and return conventions of scipy.signal.

Arguments are checked and reshaped here; the computations run in the compiled layer with the GIL
released. Parameters zel does not implement raise NotImplementedError naming the value.
"""

import numpy as np

from . import _zel
from ._signal_filtering import _int, _real, _vector

_s = _zel.signal

__all__ = ["butter", "cheby1", "cheby2", "ellip", "bessel", "iirfilter", "zpk2sos", "zpk2tf"]

_BANDS = {"band": "bandpass", "bandpass": "bandpass", "pass": "bandpass", "bp": "bandpass",
          "bs": "bandstop", "bandstop": "bandstop", "bands": "bandstop", "stop": "bandstop",
          "l": "lowpass", "low": "lowpass", "lowpass": "lowpass", "lp": "lowpass",
          "high": "highpass", "highpass": "highpass", "h": "highpass", "hp": "highpass"}


_FTYPES = {"butter": ("butter", "phase"), "butterworth": ("butter", "phase"),
           "cauer": ("ellip", "phase"), "elliptic": ("ellip", "phase"), "ellip": ("ellip", "phase"),
           "bessel": ("bessel", "phase"), "bessel_phase": ("bessel", "phase"),
           "bessel_delay": ("bessel", "delay"), "bessel_mag": ("bessel", "mag"),
           "cheby1": ("cheby1", "phase"), "chebyshev1": ("cheby1", "phase"),
           "chebyshevi": ("cheby1", "phase"), "cheby2": ("cheby2", "phase"),
           "chebyshev2": ("cheby2", "phase"), "chebyshevii": ("cheby2", "phase")}

_INT32 = 2**31 - 1


def _band(btype, fn):
    try:
        return _BANDS[btype.lower() if isinstance(btype, str) else btype]
    except (KeyError, TypeError):
        raise ValueError(f"{fn}: '{btype}' is an invalid bandtype for filter.") from None


def _design(fn, family, N, Wn, btype, analog, output, fs, rp=0.0, rs=0.0, norm="phase"):
    N = _int(N, fn, "N")
    if not 0 <= N <= _INT32:
        raise ValueError(f"{fn}: N must be a non-negative order, got {N}")
    band = _band(btype, fn)
    if output not in ("ba", "zpk", "sos"):
        raise ValueError(f"{fn}: '{output}' is not a valid output form.")
    if norm not in ("phase", "delay", "mag"):
        raise ValueError(f"{fn}: norm must be 'phase', 'delay' or 'mag', got {norm!r}")
    wn = _vector(Wn, fn, "Wn")
    if wn.ndim != 1:
        raise ValueError(f"{fn}: Wn must be a scalar or a pair, got shape {np.shape(Wn)}")
    fs = None if fs is None else _real(fs, fn, "fs")
    return _s._iirfilter(family, N, wn, band, rp, rs, norm, bool(analog), fs, output, fn)


_DESIGN_DOC = """
    Parameters
    ----------
    N : int
        Order, 0 or more.
    Wn : float or pair of floats
        Corner(s): digital, as fractions of Nyquist in (0, 1), or in the units of `fs`; analog,
        in rad/s (> 0).
    btype : {'lowpass', 'highpass', 'bandpass', 'bandstop'}
    analog : bool
        Analog design (H(s)) when True, digital (H(z), by the bilinear map) otherwise.
    output : {'ba', 'zpk', 'sos'}
    fs : float, optional
        Sample rate of a digital design.

    Returns
    -------
    b, a or z, p, k or sos
        Analog sections pair the poles 'minimal'ly (as scipy.signal.zpk2sos with analog=True).

    Raises
    ------
    ValueError
        For a bad argument, named with its value.
    ArithmeticError
        Where the design cannot be represented in double precision: a pole rounded onto the unit
        circle, a gain that is not finite, or, for 'ba', expanded polynomials that no longer
        reproduce the factored response (checked at dc, Nyquist and every pole angle, analog at
        0, the corners and every pole's modulus, to 1e-6 of the largest value). SciPy returns
        such polynomials; zel refuses them: use 'sos' or 'zpk'.
"""


def butter(N, Wn, btype="low", analog=False, output="ba", fs=None):
    return _design("butter", "butter", N, Wn, btype, analog, output, fs)


butter.__doc__ = """Butterworth filter, as scipy.signal.butter.
""" + _DESIGN_DOC + """
    Examples
    --------
    >>> import zel.signal as zs
    >>> zs.butter(8, 10, fs=1000, output='sos').shape
    (4, 6)
    >>> z, p, k = zs.butter(3, 2.0, analog=True, output='zpk')
    >>> round(k, 12)
    8.0
"""


def cheby1(N, rp, Wn, btype="low", analog=False, output="ba", fs=None):
    return _design("cheby1", "cheby1", N, Wn, btype, analog, output, fs,
                   rp=_real(rp, "cheby1", "rp"))


cheby1.__doc__ = """Chebyshev type I filter with `rp` dB (> 0) of passband ripple, as
scipy.signal.cheby1.
""" + _DESIGN_DOC + """
    Examples
    --------
    >>> import zel.signal as zs
    >>> b, a = zs.cheby1(4, 1.0, 0.3)
    >>> len(b), len(a)
    (5, 5)
"""


def cheby2(N, rs, Wn, btype="low", analog=False, output="ba", fs=None):
    return _design("cheby2", "cheby2", N, Wn, btype, analog, output, fs,
                   rs=_real(rs, "cheby2", "rs"))


cheby2.__doc__ = """Chebyshev type II filter with the stopband `rs` dB (> 0) down, as
scipy.signal.cheby2; `Wn` is where the stopband starts.
""" + _DESIGN_DOC + """
    Examples
    --------
    >>> import zel.signal as zs
    >>> zs.cheby2(6, 40, [0.2, 0.4], btype='bandstop', output='sos').shape
    (6, 6)
"""


def ellip(N, rp, rs, Wn, btype="low", analog=False, output="ba", fs=None):
    return _design("ellip", "ellip", N, Wn, btype, analog, output, fs,
                   rp=_real(rp, "ellip", "rp"), rs=_real(rs, "ellip", "rs"))


ellip.__doc__ = """Elliptic (Cauer) filter with `rp` dB of passband ripple and the stopband `rs`
dB down (rs > rp > 0), as scipy.signal.ellip.
""" + _DESIGN_DOC + """
    Examples
    --------
    >>> import zel.signal as zs
    >>> z, p, k = zs.ellip(4, 1, 40, 0.3, output='zpk')
    >>> len(z), len(p)
    (4, 4)
"""


def bessel(N, Wn, btype="low", analog=False, output="ba", norm="phase", fs=None):
    return _design("bessel", "bessel", N, Wn, btype, analog, output, fs, norm=norm)


bessel.__doc__ = """Bessel filter (orders 0 to 30), as scipy.signal.bessel; `norm` is 'phase',
'delay' or 'mag'.
""" + _DESIGN_DOC + """
    Examples
    --------
    >>> import zel.signal as zs
    >>> z, p, k = zs.bessel(5, 0.2, output='zpk', norm='mag')
    >>> len(p)
    5
"""


def iirfilter(N, Wn, rp=None, rs=None, btype="band", analog=False, ftype="butter", output="ba",
              fs=None):
    fn = "iirfilter"
    try:
        family, norm = _FTYPES[ftype.lower()]
    except (KeyError, AttributeError):
        raise ValueError(f"'{ftype}' is not a valid basic IIR filter.") from None
    if rp is not None:
        rp = _real(rp, fn, "rp")
        if rp < 0:
            raise ValueError("passband ripple (rp) must be positive")
    if rs is not None:
        rs = _real(rs, fn, "rs")
        if rs < 0:
            raise ValueError("stopband attenuation (rs) must be positive")
    if family == "cheby1" and rp is None:
        raise ValueError("passband ripple (rp) must be provided to design a Chebyshev I filter.")
    if family == "cheby2" and rs is None:
        raise ValueError("stopband attenuation (rs) must be provided to design an Chebyshev II "
                         "filter.")
    if family == "ellip" and (rp is None or rs is None):
        raise ValueError("Both rp and rs must be provided to design an elliptic filter.")
    if not isinstance(output, str):
        raise ValueError(f"{fn}: '{output}' is not a valid output form.")
    return _design(fn, family, N, Wn, btype, analog, output.lower(), fs,
                   rp=0.0 if rp is None else rp, rs=0.0 if rs is None else rs, norm=norm)


iirfilter.__doc__ = """IIR filter of the family `ftype` ('butter', 'cheby1', 'cheby2', 'ellip',
'bessel', 'bessel_delay', 'bessel_mag' and SciPy's other spellings of them), as
scipy.signal.iirfilter; `rp` and `rs` as the families take them.
""" + _DESIGN_DOC + """
    Examples
    --------
    >>> import zel.signal as zs
    >>> zs.iirfilter(17, [50, 200], rs=60, btype='band', ftype='cheby2', fs=2000,
    ...              output='sos').shape
    (17, 6)
"""


def _roots(value, fn, name):
    a = np.atleast_1d(np.asarray(value))
    if a.dtype.kind not in "biufc":
        raise TypeError(f"{fn}: {name} must be numbers, got dtype {a.dtype}")
    return np.ascontiguousarray(a.ravel(), dtype=np.complex128)


def zpk2sos(z, p, k, pairing=None, *, analog=False):
    """Second-order sections from zeros, poles and gain, as scipy.signal.zpk2sos: the same
    sections in the same order for every pairing ('nearest', 'keep_odd', 'minimal'; the default
    is 'minimal' for analog systems, which take no other).

    Examples
    --------
    >>> import zel.signal as zs
    >>> zs.zpk2sos([], [], 2.0)
    array([[2., 0., 0., 1., 0., 0.]])
    >>> zs.zpk2sos([], [-1.0], 1.0, analog=True)
    array([[0., 0., 1., 0., 1., 1.]])
    """
    if pairing is None:
        pairing = "minimal" if analog else "nearest"
    if pairing not in ("nearest", "keep_odd", "minimal"):
        raise ValueError(f"pairing must be one of ['nearest', 'keep_odd', 'minimal'], not "
                         f"{pairing}")
    if analog and pairing != "minimal":
        raise ValueError('for analog zpk2sos conversion, pairing must be "minimal"')
    if np.iscomplexobj(k) and np.imag(k) != 0:
        raise ValueError("k must be real")
    return _s._zpk2sos(_roots(z, "zpk2sos", "z"), _roots(p, "zpk2sos", "p"),
                       _real(np.real(k), "zpk2sos", "k"), pairing, bool(analog))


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
