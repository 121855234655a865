"""SciPy-compatible IIR filter design and form conversions on zel::signal: the names, signatures,
defaults and return conventions of scipy.signal.

Arguments are checked and reshaped here; the computations run in the compiled layer with the GIL
released. Parameters zel does not implement raise NotImplementedError naming the value.
"""

import warnings

import numpy as np

from . import _zel
from ._signal_filtering import _int, _real, _vector

_s = _zel.signal

__all__ = ["BadCoefficients", "butter", "cheby1", "cheby2", "ellip", "bessel", "iirfilter", "iirdesign", "iirnotch",
           "iirpeak", "iircomb", "buttord", "cheb1ord", "cheb2ord", "ellipord", "zpk2sos", "zpk2tf",
           "tf2zpk", "tf2sos", "sos2tf", "sos2zpk", "freqs", "freqs_zpk", "decimate"]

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


class BadCoefficients(UserWarning):
    """Warning: leading numerator coefficients of a transfer function are so small against the
    denominator's leading one (at most 1e-14 of it) that they were taken as zeros."""


BadCoefficients.__module__ = "zel.signal"  # its public home, where pickle finds it

# Leading numerator coefficients at most this fraction of a[0] count as zero.
_NEGLIGIBLE = 1e-14


def _number(value, fn, name):
    """_real with a fast path for plain Python numbers."""
    t = type(value)
    return float(value) if t is float or t is int else _real(value, fn, name)


def _band(btype, fn):
    try:
        return _BANDS[btype.lower() if isinstance(btype, str) else btype]
    except (KeyError, TypeError):
        raise ValueError(f"{fn}: btype must be 'lowpass', 'highpass', 'bandpass' or 'bandstop' "
                         f"(or an abbreviation), got {btype!r}") from None


def _design(fn, family, N, Wn, btype, analog, output, fs, rp=0.0, rs=0.0, norm="phase"):
    if type(N) is not int:
        N = _int(N, fn, "N")
    if not 0 <= N <= _INT32:
        raise ValueError(f"{fn}: N must be a non-negative order, got {N}")
    band = _BANDS.get(btype) if type(btype) is str else None
    if band is None:
        band = _band(btype, fn)
    if output not in ("ba", "zpk", "sos"):
        raise ValueError(f"{fn}: output must be 'ba', 'zpk' or 'sos', got {output!r}")
    if norm not in ("phase", "delay", "mag"):
        raise ValueError(f"{fn}: norm must be 'phase', 'delay' or 'mag', got {norm!r}")
    tw = type(Wn)
    if tw is int or isinstance(Wn, float):
        wn = (float(Wn),)
    elif ((tw is list or tw is tuple) and len(Wn) == 2 and type(Wn[0]) is float
          and type(Wn[1]) is float):
        wn = Wn
    else:
        wn = _vector(Wn, fn, "Wn")
        if wn.ndim != 1:
            raise ValueError(f"{fn}: Wn must be a scalar or a pair, got shape {np.shape(Wn)}")
        wn = wn.tolist()
    fs = None if fs is None else _number(fs, fn, "fs")
    r = _s._iirfilter(family, N, wn, band, rp, rs, norm, bool(analog), fs, output, fn)
    if output != "zpk":
        return r
    # SciPy's dtypes: the band transforms make both complex; low- and high-pass keep the
    # prototype's (real zeros for the families without finite ones, real poles for the
    # first-order elliptic prototype and the empty Chebyshev and elliptic ones of order 0).
    z, p = r[0], r[1]
    if band in ("lowpass", "highpass"):
        if family in ("butter", "cheby1", "bessel") or N <= (1 if family == "ellip" else 0):
            z = z.real.copy()
        if (family == "ellip" and N <= 1) or (family in ("cheby1", "cheby2") and N == 0):
            p = p.real.copy()
    return z, p, np.float64(r[2])


def _real_if_real(a):
    """float64 when no element has an imaginary part, as numpy.roots returns real roots."""
    return a if a.imag.any() else a.real.copy()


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
                   rp=_number(rp, "cheby1", "rp"))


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
                   rs=_number(rs, "cheby2", "rs"))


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
                   rp=_number(rp, "ellip", "rp"), rs=_number(rs, "ellip", "rs"))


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


bessel.__doc__ = """Bessel filter (orders 0 to 200), as scipy.signal.bessel; `norm` is 'phase',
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
        raise ValueError(f"{fn}: ftype must be 'butter', 'cheby1', 'cheby2', 'ellip' or "
                         f"'bessel' (or another spelling of them), got {ftype!r}") from None
    if rp is not None:
        rp = _real(rp, fn, "rp")
        if rp < 0:
            raise ValueError(f"{fn}: rp must be >= 0 (dB), got {rp}")
    if rs is not None:
        rs = _real(rs, fn, "rs")
        if rs < 0:
            raise ValueError(f"{fn}: rs must be >= 0 (dB), got {rs}")
    if family == "cheby1" and rp is None:
        raise ValueError(f"{fn}: rp must be given for ftype={ftype!r}")
    if family == "cheby2" and rs is None:
        raise ValueError(f"{fn}: rs must be given for ftype={ftype!r}")
    if family == "ellip" and (rp is None or rs is None):
        raise ValueError(f"{fn}: rp and rs must both be given for ftype={ftype!r}, got rp={rp}, "
                         f"rs={rs}")
    if not isinstance(output, str):
        raise ValueError(f"{fn}: output must be 'ba', 'zpk' or 'sos', got {output!r}")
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


def _pairing(pairing, analog, fn):
    if pairing is None:
        return "minimal" if analog else "nearest"
    if pairing not in ("nearest", "keep_odd", "minimal"):
        raise ValueError(f"{fn}: pairing must be 'nearest', 'keep_odd' or 'minimal', got "
                         f"{pairing!r}")
    if analog and pairing != "minimal":
        raise ValueError(f"{fn}: an analog system must be paired 'minimal', got {pairing!r}")
    return pairing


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
    pairing = _pairing(pairing, analog, "zpk2sos")
    if np.iscomplexobj(k) and np.imag(k) != 0:
        raise ValueError(f"zpk2sos: k must be real, got {k}")
    return _s._zpk2sos(_roots(z, "zpk2sos", "z"), _roots(p, "zpk2sos", "p"),
                       _real(np.real(k), "zpk2sos", "k"), pairing, bool(analog))


def zpk2tf(z, p, k):
    """Numerator and denominator from zeros, poles and gain, as scipy.signal.zpk2tf: each of b
    and a is float64 where its roots come in conjugate pairs (to 100 eps, pairs averaged) and
    the gain is real, complex128 otherwise. A complex gain keeps its imaginary part (SciPy
    drops it where the zeros are paired).

    Examples
    --------
    >>> import zel.signal as zs
    >>> zs.zpk2tf([-1.0], [0.5], 2.0)
    (array([2., 2.]), array([ 1. , -0.5]))
    """
    fn = "zpk2tf"
    z = _roots(z, fn, "z")
    p = _roots(p, fn, "p")
    ka = np.asarray(k)
    if ka.dtype.kind == "c" and ka.size == 1 and ka.imag.any():
        k = complex(ka.reshape(()))
    else:
        k = _real(np.real(k) if ka.dtype.kind == "c" else k, fn, "k")
    none = np.empty(0, np.complex128)
    # Each polynomial is real where its roots come in conjugate pairs (and the gain is real).
    if isinstance(k, float) and _s._conjugate_paired(z) and _s._conjugate_paired(p):
        return _s._zpk2tf(z, p, k)
    b = (_s._zpk2tf(z, none, k)[0] if isinstance(k, float) and _s._conjugate_paired(z)
         else _s._zpk2tf_c(z, none, k)[0])
    a = _s._zpk2tf(p, none, 1.0)[0] if _s._conjugate_paired(p) else _s._zpk2tf_c(p, none, 1.0)[0]
    return b, a


def _sos_array(sos, fn):
    """sos as C-contiguous float64, or complex128 where it is complex."""
    a = np.asarray(sos)
    if a.dtype.kind not in "biufc":
        raise TypeError(f"{fn}: sos must be numbers, got dtype {a.dtype}")
    a = np.atleast_2d(a)
    if a.ndim != 2 or a.shape[1] != 6:
        raise ValueError(f"{fn}: sos must have shape (n_sections, 6), got {np.shape(sos)}")
    return np.ascontiguousarray(a, dtype=np.complex128 if a.dtype.kind == "c" else np.float64)


def _coefficients(c, fn, name, complex_ok=False):
    a = np.asarray(c)
    if a.dtype.kind == "c":
        if not complex_ok:
            raise NotImplementedError(f"{fn}: complex {name} is not supported")
        if a.ndim != 1:
            raise ValueError(f"{fn}: {name} must be one-dimensional, got shape {np.shape(c)}")
        return np.ascontiguousarray(a, dtype=np.complex128)
    a = _vector(a, fn, name)
    if a.ndim != 1:
        raise ValueError(f"{fn}: {name} must be one-dimensional, got shape {np.shape(c)}")
    return a


def _roots_of(r, c):
    """Roots in numpy.roots' dtype: complex for a complex polynomial, float64 for a real one
    whose roots are all real, and for none."""
    if r.size == 0 or c.dtype.kind != "c":
        return _real_if_real(r)
    return r


def _pair(b, a, fn):
    """b and a, both complex128 where either is complex."""
    b = _coefficients(b, fn, "b", True)
    a = _coefficients(a, fn, "a", True)
    if b.dtype.kind == "c" or a.dtype.kind == "c":
        return b.astype(np.complex128), a.astype(np.complex128), True
    return b, a, False


def _trimmed_numerator(b, a, fn):
    """b without its leading zeros and its leading coefficients of at most 1e-14 |a0| (a0 the
    first non-zero of a), keeping one at least; warns BadCoefficients when a non-zero one is
    that small."""
    nz = np.flatnonzero(a)
    if b.size == 0 or nz.size == 0 or not np.all(np.isfinite(b)):
        return b  # the compiled layer names the fault
    b = b[np.argmax(b != 0):] if b.any() else b[-1:]  # exact zeros: nothing lost, no warning
    small = np.abs(b) <= _NEGLIGIBLE * abs(a[nz[0]])
    if not small[0] or b[0] == 0:
        return b
    lead = int(np.argmin(small)) if not small.all() else b.size - 1
    warnings.warn(f"{fn}: the leading numerator coefficient {b[0]!r} is at most 1e-14 of "
                  f"a[0] = {a[nz[0]]!r}; {lead} leading coefficient(s) dropped, the result may "
                  f"be meaningless", BadCoefficients, stacklevel=3)
    return b[lead:]


def tf2zpk(b, a):
    """Zeros, poles and gain of b / a, as scipy.signal.tf2zpk (leading zeros of b and a
    dropped; roots by the Aberth-Ehrlich iteration, real polynomials giving exact conjugate
    pairs). Returns ``(z, p, k)``: float64 roots where all are real, else complex128, and a
    float64 gain; complex b or a give complex128 roots and gain, as SciPy's.

    Non-zero leading coefficients of b of at most 1e-14 times a's leading coefficient are
    dropped (one kept at least) with a `BadCoefficients` warning: the roots they would give are
    not determined by double-precision coefficients. Exact leading zeros go without a warning
    (SciPy warns for them too).

    Examples
    --------
    >>> import zel.signal as zs
    >>> zs.tf2zpk([2.0, 2.0], [1.0, -0.5])
    (array([-1.]), array([0.5]), 2.0)
    """
    fn = "tf2zpk"
    b0 = _coefficients(b, fn, "b", True)
    a0 = _coefficients(a, fn, "a", True)
    b, a, cplx = _pair(b0, a0, fn)
    if cplx:
        z, p, k = _s._tf2zpk_c(_trimmed_numerator(b, a, fn), a)
        return _roots_of(z, b0), _roots_of(p, a0), np.complex128(k)
    z, p, k = _s._tf2zpk(_trimmed_numerator(b, a, fn), a)
    return _real_if_real(z), _real_if_real(p), np.float64(k)


def tf2sos(b, a, pairing=None, *, analog=False):
    """Second-order sections of b / a, as scipy.signal.tf2sos: ``zpk2sos(*tf2zpk(b, a))``.
    Complex b and a are taken where the system is real (a real gain, conjugate roots); the
    sections are float64.

    Examples
    --------
    >>> import numpy as np, zel.signal as zs
    >>> b, a = zs.cheby2(4, 40, 0.2)
    >>> bool(np.allclose(zs.tf2sos(b, a), zs.cheby2(4, 40, 0.2, output='sos')))
    True
    """
    fn = "tf2sos"
    pairing = _pairing(pairing, analog, fn)
    b, a, cplx = _pair(b, a, fn)
    f = _s._tf2sos_c if cplx else _s._tf2sos
    return f(_trimmed_numerator(b, a, fn), a, pairing, bool(analog))


def sos2tf(sos):
    """One transfer function from second-order sections, as scipy.signal.sos2tf.

    Examples
    --------
    >>> import zel.signal as zs
    >>> zs.sos2tf([[1, 1, 0, 1, -0.5, 0], [1, 0, 0, 1, 0.25, 0]])
    (array([1., 1., 0., 0., 0.]), array([ 1.   , -0.25 , -0.125,  0.   ,  0.   ]))
    """
    a = _sos_array(sos, "sos2tf")
    return _s._sos2tf_c(a) if a.dtype.kind == "c" else _s._sos2tf(a)


def sos2zpk(sos):
    """Zeros, poles and gain of second-order sections, as scipy.signal.sos2zpk (two zeros and
    two poles per section; a first-order section's missing ones at 0).

    Each section's zeros come from its own numerator, whatever its scale: a section of tiny
    gain (all of b below 1e-14 of a0) keeps its zeros, where SciPy drops them with a
    BadCoefficients warning and returns a different response.

    Examples
    --------
    >>> import zel.signal as zs
    >>> z, p, k = zs.sos2zpk([[2, 2, 0, 1, -0.5, 0]])
    >>> z.real, p.real, k
    (array([-1.,  0.]), array([0.5, 0. ]), 2.0)
    """
    a = _sos_array(sos, "sos2zpk")
    if a.dtype.kind == "c":
        z, p, k = _s._sos2zpk_c(a)
        return z, p, np.complex128(k)
    z, p, k = _s._sos2zpk(a)
    return z, p, np.float64(k)


def _worN_analog(worN, fn):
    if worN is None:
        return 200, None
    if np.ndim(worN) == 0 and np.asarray(worN).dtype.kind in "iu":
        n = int(worN)
        if n < 0:
            raise ValueError(f"{fn}: worN must be >= 0, got {n}")
        return n, None
    w = np.asarray(worN)
    if w.dtype.kind == "c" and not np.any(w.imag):
        w = w.real
    return None, _vector(w, fn, "worN").ravel()


def freqs(b, a, worN=200, plot=None):
    """Frequency response H(j w) of the analog filter b(s) / a(s), as scipy.signal.freqs.

    `worN` is a count of frequencies (chosen from the roots of b and a, logarithmically spaced)
    or the frequencies themselves in rad/s. Returns ``(w, h)``; `plot`, when given, is called
    with them. Raises ArithmeticError where H is not finite (a pole on the imaginary axis),
    where SciPy returns inf or nan.

    Examples
    --------
    >>> import numpy as np, zel.signal as zs
    >>> w, h = zs.freqs([1.0], [1.0, 1.0], worN=[1.0])
    >>> bool(np.isclose(abs(h[0]), 2 ** -0.5))
    True
    """
    fn = "freqs"
    b = _coefficients(b, fn, "b")
    a = _coefficients(a, fn, "a")
    n, w = _worN_analog(worN, fn)
    w, h = _s._freqs_n(b, a, n) if n is not None else _s._freqs_w(b, a, w)
    if plot is not None:
        plot(w, h)
    return w, h


def freqs_zpk(z, p, k, worN=200):
    """Frequency response H(j w) = k prod(j w - z) / prod(j w - p) of an analog system, as
    scipy.signal.freqs_zpk. Returns ``(w, h)``.

    Examples
    --------
    >>> import numpy as np, zel.signal as zs
    >>> z, p, k = zs.butter(5, 2.0, analog=True, output='zpk')
    >>> w, h = zs.freqs_zpk(z, p, k, worN=[2.0])
    >>> bool(np.isclose(abs(h[0]), 2 ** -0.5))
    True
    """
    fn = "freqs_zpk"
    if np.size(k) > 1:
        raise ValueError(f"{fn}: k must be a scalar gain, got shape {np.shape(k)}")
    z = _roots(z, fn, "z")
    p = _roots(p, fn, "p")
    k = _real(np.asarray(k).reshape(()), fn, "k")
    n, w = _worN_analog(worN, fn)
    return _s._freqs_zpk_n(z, p, k, n) if n is not None else _s._freqs_zpk_w(z, p, k, w)


def iirnotch(w0, Q, fs=2.0):
    """Second-order notch at `w0` with quality factor `Q`, as scipy.signal.iirnotch. Returns
    ``(b, a)``.

    Examples
    --------
    >>> import zel.signal as zs
    >>> b, a = zs.iirnotch(60.0, 30.0, fs=1000.0)
    >>> round(float(sum(b) / sum(a)), 12)
    1.0
    """
    return _s._iirnotch(float(w0), float(Q), float(fs))


def iirpeak(w0, Q, fs=2.0):
    """Second-order peak (resonator) at `w0` with quality factor `Q`, as scipy.signal.iirpeak.
    Returns ``(b, a)``.

    Examples
    --------
    >>> import zel.signal as zs
    >>> b, a = zs.iirpeak(0.3, 10.0)
    >>> len(b), len(a)
    (3, 3)
    """
    return _s._iirpeak(float(w0), float(Q), float(fs))


def iircomb(w0, Q, ftype="notch", fs=2.0, *, pass_zero=False):
    """Comb filter of notches (``ftype='notch'``) or peaks (``'peak'``) at the multiples of
    `w0` (fs must be a multiple of w0), as scipy.signal.iircomb. Returns ``(b, a)``.

    Examples
    --------
    >>> import zel.signal as zs
    >>> b, a = zs.iircomb(20.0, 30.0, fs=200.0)
    >>> len(b)
    11
    """
    w0, Q, fs = float(w0), float(Q), float(fs)
    if not isinstance(ftype, str) or ftype.lower() not in ("notch", "peak"):
        raise ValueError(f"iircomb: ftype must be 'notch' or 'peak', got {ftype!r}")
    return _s._iircomb(w0, Q, ftype.lower(), fs, bool(pass_zero))


def _validate_gpass_gstop(gpass, gstop, fn):
    gpass = _number(gpass, fn, "gpass")
    gstop = _number(gstop, fn, "gstop")
    if gpass <= 0.0:
        raise ValueError(f"{fn}: gpass must be > 0 (dB), got {gpass}")
    if gstop <= 0.0:
        raise ValueError(f"{fn}: gstop must be > 0 (dB), got {gstop}")
    if gpass > gstop:
        raise ValueError(f"{fn}: gpass must not exceed gstop, got gpass={gpass}, gstop={gstop}")
    return gpass, gstop


def _edges(w, fn, name):
    """Band edges as a tuple of floats: plain numbers without NumPy, anything else through it."""
    t = type(w)
    if t is int or isinstance(w, float):
        return (float(w),)
    if (t is list or t is tuple) and 1 <= len(w) <= 2 and all(type(v) is float for v in w):
        return tuple(w)
    return tuple(_vector(w, fn, name).ravel().tolist())


def _order(fn, kind, wp, ws, gpass, gstop, analog, fs):
    gpass, gstop = _validate_gpass_gstop(gpass, gstop, fn)
    wp = _edges(wp, fn, "wp")
    ws = _edges(ws, fn, "ws")
    fs = None if fs is None else _number(fs, fn, "fs")
    if analog and fs is not None:
        raise ValueError(f"{fn}: fs cannot be given for an analog filter, got fs={fs}")
    N, wn, btype = _s._order(kind, wp, ws, gpass, gstop, bool(analog), fs)
    if N == 0:
        warnings.warn(f"{fn}: the order is zero for wp={list(wp)}, ws={list(ws)}, gpass={gpass}, "
                      f"gstop={gstop} (an edge at 0, or gpass equal to gstop): a constant gain "
                      f"meets no stopband; check the edges", RuntimeWarning, stacklevel=3)
    return N, (np.float64(wn[0]) if len(wn) == 1 else np.array(wn)), btype


_ORDER_DOC = """
    Parameters
    ----------
    wp, ws : float or pair of floats
        Passband and stopband edges: digital as fractions of Nyquist (or in the units of `fs`),
        analog in rad/s. One each for low-pass (wp < ws) and high-pass; two each for band-pass
        (passband inside the stopband) and band-stop.
    gpass : float
        Largest loss in the passband, dB.
    gstop : float
        Least attenuation in the stopband, dB.
    analog : bool
    fs : float, optional

    Returns
    -------
    ord : int
    wn : float or ndarray

    Warns
    -----
    RuntimeWarning
        Where the order is zero: a passband edge at 0 for a low-pass, a stopband edge at 0 for
        a high-pass, or gpass equal to gstop. `wn` is then the passband edge, as SciPy gives it
        (cheb2ord raises ValueError instead: order 0 has no stopband corner).

    Raises
    ------
    ValueError
        For bad arguments, also edges that are not nested or lie outside [0, 1] (digital; [0,
        fs/2] with `fs`), where SciPy returns an order computed from a tangent past Nyquist.
        Edges at 0 and at Nyquist are taken.
    ArithmeticError
        Where the order is not finite (edges that coincide).
"""


def buttord(wp, ws, gpass, gstop, analog=False, fs=None):
    return _order("buttord", "butter", wp, ws, gpass, gstop, analog, fs)[:2]


buttord.__doc__ = """Lowest Butterworth order and its 3 dB corners, as scipy.signal.buttord.
""" + _ORDER_DOC + """
    Examples
    --------
    >>> import zel.signal as zs
    >>> N, wn = zs.buttord(0.2, 0.3, 3, 40)
    >>> N
    11
"""


def cheb1ord(wp, ws, gpass, gstop, analog=False, fs=None):
    return _order("cheb1ord", "cheby1", wp, ws, gpass, gstop, analog, fs)[:2]


cheb1ord.__doc__ = """Lowest Chebyshev I order and its corners, as scipy.signal.cheb1ord.
""" + _ORDER_DOC + """
    Examples
    --------
    >>> import zel.signal as zs
    >>> zs.cheb1ord(0.2, 0.3, 3, 40)[0]
    6
"""


def cheb2ord(wp, ws, gpass, gstop, analog=False, fs=None):
    return _order("cheb2ord", "cheby2", wp, ws, gpass, gstop, analog, fs)[:2]


cheb2ord.__doc__ = """Lowest Chebyshev II order and its stopband corners, as
scipy.signal.cheb2ord.
""" + _ORDER_DOC + """
    Examples
    --------
    >>> import zel.signal as zs
    >>> zs.cheb2ord(0.2, 0.3, 3, 40)[0]
    6
"""


def ellipord(wp, ws, gpass, gstop, analog=False, fs=None):
    return _order("ellipord", "ellip", wp, ws, gpass, gstop, analog, fs)[:2]


ellipord.__doc__ = """Lowest elliptic order and its corners, as scipy.signal.ellipord.
""" + _ORDER_DOC + """
    Examples
    --------
    >>> import zel.signal as zs
    >>> zs.ellipord(0.2, 0.3, 3, 40)[0]
    4
"""

_ORDER_KINDS = {"butter": "butter", "cheby1": "cheby1", "cheby2": "cheby2", "ellip": "ellip"}


def iirdesign(wp, ws, gpass, gstop, analog=False, ftype="ellip", output="ba", fs=None):
    """IIR filter of the lowest order that meets the given pass- and stopband requirements, as scipy.signal.iirdesign:
    the order selection of `ftype` and its design with rp = gpass and rs = gstop.

    Parameters as `buttord`; `ftype` as `iirfilter` (not Bessel), `output` as `butter`.

    Examples
    --------
    >>> import zel.signal as zs
    >>> zs.iirdesign(0.2, 0.3, 1, 40, output='sos').shape
    (2, 6)
    """
    fn = "iirdesign"
    if not isinstance(ftype, str) or ftype not in _FTYPES:
        raise ValueError(f"{fn}: ftype must be 'butter', 'cheby1', 'cheby2' or 'ellip' (or "
                         f"another spelling of them), got {ftype!r}")
    family, _ = _FTYPES[ftype]
    if family == "bessel":
        raise ValueError(f"{fn}: ftype={ftype!r} has no order selection (design it with "
                         f"iirfilter)")
    gpass, gstop = _validate_gpass_gstop(gpass, gstop, fn)
    wpa = _edges(wp, fn, "wp")
    wsa = _edges(ws, fn, "ws")
    if len(wpa) != len(wsa) or len(wpa) not in (1, 2) or np.ndim(wp) > 1:
        raise ValueError(f"{fn}: wp and ws must hold one or two frequencies each, of the same "
                         f"shape, got shapes {np.shape(wp)} and {np.shape(ws)}")
    if min(wpa) <= 0 or min(wsa) <= 0:
        raise ValueError(f"{fn}: wp and ws must be > 0, got wp={list(wpa)}, ws={list(wsa)}")
    if not analog:
        if fs is None:
            if max(wpa) >= 1 or max(wsa) >= 1:
                raise ValueError(f"{fn}: wp and ws must be < 1 (fractions of Nyquist), got "
                                 f"wp={list(wpa)}, ws={list(wsa)}")
        elif max(wpa) >= fs / 2 or max(wsa) >= fs / 2:
            raise ValueError(f"{fn}: wp and ws must be < fs/2 = {fs / 2}, got wp={list(wpa)}, "
                             f"ws={list(wsa)}")
    if len(wpa) == 2:
        if not ((wsa[0] < wpa[0] and wpa[1] < wsa[1]) or (wpa[0] < wsa[0] and wsa[1] < wpa[1])):
            raise ValueError(f"{fn}: the passband must lie strictly inside the stopband or "
                             f"enclose it, got wp={list(wpa)}, ws={list(wsa)}")
    N, wn, btype = _order(fn, _ORDER_KINDS[family], wpa, wsa, gpass, gstop, analog, fs)
    return _design(fn, family, N, wn, btype, analog, output, fs, rp=gpass, rs=gstop)


def decimate(x, q, n=None, ftype="iir", axis=-1, zero_phase=True):
    """Downsamples `x` by the integer factor `q` after an anti-aliasing filter, as
    scipy.signal.decimate with ``ftype='iir'``: a Chebyshev I low-pass of order `n` (default 8),
    0.05 dB ripple and corner 0.8 / q, run forward and backward (`zero_phase`) or forward only;
    or, with a dlti system as `ftype`, that system as sections. An FIR `ftype` raises
    NotImplementedError. float32 input gives float32 output (computed in float64); integers give
    float64.

    Examples
    --------
    >>> import numpy as np, zel.signal as zs
    >>> zs.decimate(np.ones(100), 4).shape
    (25,)
    """
    fn = "decimate"
    if isinstance(ftype, str) and ftype == "fir":
        raise NotImplementedError("decimate: ftype='fir' is not supported")
    system = None
    if not (isinstance(ftype, str) and ftype == "iir"):
        if not hasattr(ftype, "_as_zpk"):
            raise ValueError(f"{fn}: ftype must be 'iir', 'fir' or a dlti system, got "
                             f"{type(ftype).__name__}")
        system = ftype._as_zpk()
    q = _int(q, fn, "q")
    if n is not None:
        n = _int(n, fn, "n")
    for name, v in (("q", q), ("n", n)):
        if v is not None and not 1 <= v <= _INT32:
            raise ValueError(f"{fn}: {name} must be >= 1, got {v}")
    a = np.asarray(x)
    if a.dtype.kind not in "biuf":
        if a.dtype.kind == "c":
            raise NotImplementedError(f"{fn}: complex x is not supported")
        raise TypeError(f"{fn}: x must be real numbers, got dtype {a.dtype}")
    if a.ndim == 0:
        raise ValueError(f"{fn}: x must have at least one dimension")
    axis = _int(axis, fn, "axis")
    if not -a.ndim <= axis < a.ndim:
        raise ValueError(f"{fn}: axis {axis} is out of bounds for an array of {a.ndim} dimensions")
    if system is not None:
        from ._signal_filtering import sosfilt, sosfiltfilt
        sos = zpk2sos(system.zeros, system.poles, system.gain)
        y = (sosfiltfilt if zero_phase else sosfilt)(sos, a.astype(np.float64), axis=axis)
        y = y[(slice(None),) * (axis % a.ndim) + (slice(None, None, q),)]
        return y.astype(np.float32) if a.dtype == np.float32 else y
    moved = np.moveaxis(a, axis, -1)
    rows = np.ascontiguousarray(moved.reshape(-1, moved.shape[-1]), dtype=np.float64)
    y = _s._decimate_rows(rows, q, n, bool(zero_phase))
    y = np.moveaxis(y.reshape(moved.shape[:-1] + (y.shape[-1],)), -1, axis)
    return y.astype(np.float32) if a.dtype == np.float32 else y
