"""zel.signal's SciPy-compatible designs, filtering, frequency response and Savitzky-Golay
smoothing against scipy.signal, their bad-input table, and streaming properties."""

import numpy as np
import pytest
import scipy.signal as ss
from hypothesis import given, strategies as st

import zel
import zel.signal as zs

RNG = np.random.default_rng(18)
X = RNG.normal(size=(3, 400))


def rel(a, b):
    return np.max(np.abs(np.asarray(a) - np.asarray(b))) / max(np.max(np.abs(b)), 1e-300)


def root_distance(a, b):
    """Largest distance from a root of `a` to its nearest unused root of `b`."""
    b = list(np.asarray(b))
    assert len(a) == len(b)
    worst = 0.0
    for r in a:
        j = int(np.argmin([abs(r - c) for c in b]))
        worst = max(worst, abs(r - b.pop(j)))
    return worst


DESIGN_CASES = [
    (name, extra, btype, wn, order, fs)
    for name, extra in (("butter", ()), ("cheby1", (0.5,)), ("cheby1", (3.0,)), ("bessel", ()))
    for btype, wn, fs in (("lowpass", 0.13, None), ("highpass", 300.0, 1000.0),
                          ("bandpass", [0.2, 0.45], None), ("bandstop", [45.0, 55.0], 1000.0))
    for order in (1, 2, 5, 8, 13, 25)
]


@pytest.mark.parametrize("name, extra, btype, wn, order, fs", DESIGN_CASES)
def test_designs_equal_scipys_zpk_and_sections(name, extra, btype, wn, order, fs):
    z, p, k = getattr(zs, name)(order, *extra, wn, btype=btype, output="zpk", fs=fs)
    z2, p2, k2 = getattr(ss, name)(order, *extra, wn, btype=btype, output="zpk", fs=fs)
    assert root_distance(p, p2) <= 1e-10
    assert root_distance(z, z2) <= 1e-10
    assert k == pytest.approx(k2, rel=1e-10)
    sos = getattr(zs, name)(order, *extra, wn, btype=btype, output="sos", fs=fs)
    sos2 = getattr(ss, name)(order, *extra, wn, btype=btype, output="sos", fs=fs)
    assert sos.shape == sos2.shape and rel(sos, sos2) <= 1e-10


def test_transfer_functions_agree_or_are_refused_where_they_lose_the_response():
    b, a = zs.cheby1(4, 1.0, [0.1, 0.3], btype="bandpass")
    b2, a2 = ss.cheby1(4, 1.0, [0.1, 0.3], btype="bandpass")
    assert rel(b, b2) <= 1e-10 and rel(a, a2) <= 1e-10
    # SciPy returns this 24th-order polynomial although it no longer has the filter's response.
    with pytest.raises(ArithmeticError, match="use second-order sections"):
        zs.butter(12, [45, 55], btype="bandstop", fs=1000)
    sos = zs.butter(12, [45, 55], btype="bandstop", fs=1000, output="sos")
    assert abs(zs.sosfreqz(sos, worN=[0.0])[1][0]) == pytest.approx(1.0, abs=1e-12)


@pytest.mark.parametrize("pairing", ["nearest", "keep_odd"])
def test_zpk2sos_pairs_as_scipy(pairing):
    z, p, k = ss.cheby1(5, 2.0, [0.2, 0.5], btype="bandstop", output="zpk")
    for zz, pp, kk in ((z, p, k), ([0.3, -0.7], [0.8, -0.2, 0.1 + 0.6j, 0.1 - 0.6j, 0.95], 0.5)):
        assert rel(zs.zpk2sos(zz, pp, kk, pairing=pairing), ss.zpk2sos(zz, pp, kk, pairing=pairing)) <= 1e-14


@pytest.mark.parametrize("axis", [0, 1, -1])
def test_filtering_along_any_axis_with_state_agrees_with_scipy(axis):
    x = np.moveaxis(X, 1, axis) if axis == 0 else X
    sos = ss.butter(6, [0.1, 0.3], btype="bandpass", output="sos")
    b, a = ss.cheby1(3, 1.0, 0.4, btype="highpass")
    zi = RNG.normal(size=(sos.shape[0],) + tuple(2 if d == axis % 2 else s for d, s in enumerate(x.shape)))
    y, zf = zs.sosfilt(sos, x, axis=axis, zi=zi)
    y2, zf2 = ss.sosfilt(sos, x, axis=axis, zi=zi)
    assert rel(y, y2) <= 1e-12 and rel(zf, zf2) <= 1e-12
    zl = RNG.normal(size=tuple(3 if d == axis % 2 else s for d, s in enumerate(x.shape)))
    y, zf = zs.lfilter(b, a, x, axis=axis, zi=zl)
    y2, zf2 = ss.lfilter(b, a, x, axis=axis, zi=zl)
    assert rel(y, y2) <= 1e-12 and rel(zf, zf2) <= 1e-12
    for pad, padlen in (("odd", None), ("even", None), ("constant", 30), (None, None)):
        assert rel(zs.sosfiltfilt(sos, x, axis=axis, padtype=pad, padlen=padlen),
                   ss.sosfiltfilt(sos, x, axis=axis, padtype=pad, padlen=padlen)) <= 1e-12
        assert rel(zs.filtfilt(b, a, x, axis=axis, padtype=pad, padlen=padlen),
                   ss.filtfilt(b, a, x, axis=axis, padtype=pad, padlen=padlen)) <= 1e-12


def test_steady_state_and_float32_follow_scipy():
    sos = ss.butter(8, 0.05, output="sos")
    assert rel(zs.sosfilt_zi(sos), ss.sosfilt_zi(sos)) <= 1e-12
    b, a = ss.butter(4, 0.2)
    assert rel(zs.lfilter_zi(b, a), ss.lfilter_zi(b, a)) <= 1e-12
    y = zs.sosfilt(sos, np.full(300, 2.5), zi=zs.sosfilt_zi(sos) * 2.5)[0]
    np.testing.assert_allclose(y, 2.5, rtol=1e-12)
    x32 = X[0].astype(np.float32)
    y32 = zs.sosfilt(sos.astype(np.float32), x32)
    assert y32.dtype == np.float32
    np.testing.assert_allclose(y32, ss.sosfilt(sos.astype(np.float32), x32), rtol=0, atol=1e-5)


def test_frequency_response_and_group_delay_agree_with_scipy():
    sos = ss.butter(16, 0.1, output="sos")
    b, a = ss.cheby1(4, 1.0, 0.3)
    for kw in ({"worN": 64}, {"worN": 33, "whole": True, "fs": 1000.0}, {"worN": [0.0, 10.0, 99.0], "fs": 250.0}):
        w, h = zs.sosfreqz(sos, **kw)
        w2, h2 = ss.sosfreqz(sos, **kw)
        assert rel(w, w2) <= 1e-15 and rel(h, h2) <= 1e-12
        w, h = zs.freqz(b, a, **kw)
        w2, h2 = ss.freqz(b, a, **kw)
        assert rel(w, w2) <= 1e-15 and rel(h, h2) <= 1e-12
    w, h = zs.freqz(b, a, worN=17, include_nyquist=True)
    assert w[-1] == np.pi
    w, gd = zs.group_delay((b, a), w=40, fs=100.0)
    w2, gd2 = ss.group_delay((b, a), w=40, fs=100.0)
    assert rel(w, w2) <= 1e-15 and rel(gd, gd2) <= 1e-12
    with pytest.warns(zel.ZelWarning, match="singular"):
        _, gd = zs.group_delay(([1.0, 1.0], [1.0]), w=[0.0, np.pi])
    assert gd[1] == 0.0


@pytest.mark.parametrize("mode", ["mirror", "constant", "nearest", "wrap", "interp"])
# SciPy keeps about 1e-9 of the weights at window 51, order 6, second derivative (zel: 7e-16 of the
# exact rational weights), so the grid stops at the first derivative there.
@pytest.mark.parametrize("window, order, deriv", [(5, 2, 0), (8, 3, 1), (25, 4, 2), (51, 6, 1)])
def test_savgol_filter_agrees_with_scipy_in_every_mode(mode, window, order, deriv):
    y = zs.savgol_filter(X, window, order, deriv=deriv, delta=0.5, axis=1, mode=mode, cval=0.3)
    y2 = ss.savgol_filter(X, window, order, deriv=deriv, delta=0.5, axis=1, mode=mode, cval=0.3)
    assert np.max(np.abs(y - y2)) <= 1e-12 * np.max(np.abs(X)) * 2.0 ** (2 * deriv)


def test_savgol_filter_stays_accurate_where_scipys_solve_does_not():
    # A quadratic is reproduced exactly by any fit of order >= 2: zel's stays within rounding at
    # window 201, order 10, where SciPy's least-squares solve drifts.
    t = np.linspace(-1.0, 1.0, 400)
    x = 3.0 * t * t - t + 0.5
    assert np.max(np.abs(zs.savgol_filter(x, 201, 10) - x)) <= 1e-12
    assert np.max(np.abs(ss.savgol_filter(x, 201, 10) - x)) > 1e-9


@given(st.lists(st.integers(min_value=0, max_value=60), min_size=1, max_size=12),
       st.integers(min_value=1, max_value=6))
def test_sosfilter_in_random_blocks_equals_one_sosfilt_call(splits, channels):
    sos = zs.butter(6, 0.2, output="sos")
    x = RNG.normal(size=(sum(splits), channels))
    f = zs.SosFilter(sos, channels=channels)
    parts, at = [], 0
    for n in splits:
        parts.append(f.filter(x[at:at + n]))
        at += n
    np.testing.assert_array_equal(np.vstack(parts), zs.sosfilt(sos, x, axis=0))


BAD = [
    (lambda: zs.butter(4, 1.2), ValueError, r"butter: Wn must be in \(0, 1\), got 1.2"),
    (lambda: zs.butter(4, 600, fs=1000), ValueError, r"\(0, fs/2\) = \(0, 500\), got 600"),
    (lambda: zs.butter(-1, 0.2), ValueError, r"N must be a non-negative order, got -1"),
    (lambda: zs.butter(4.5, 0.2), TypeError, "N must be an integer"),
    (lambda: zs.butter(2, [0.5, 0.2], btype="bandstop"), ValueError, "Wn must be increasing, got"),
    (lambda: zs.butter(2, 0.2, btype="notch"), ValueError, "btype must be"),
    (lambda: zs.butter(2, 0.2, output="ss"), ValueError, "output must be .ba., .zpk. or .sos."),
    (lambda: zs.butter(2, 0.2, analog=True, fs=10.0), ValueError, "fs cannot be given"),
    (lambda: zs.cheby1(3, 0.0, 0.2), ValueError, r"rp must be > 0 \(dB\), got 0"),
    (lambda: zs.bessel(201, 0.2), ValueError, r"N must be in \[0, 200\]"),
    (lambda: zs.bessel(3, 0.2, norm="area"), ValueError, "norm must be"),
    (lambda: zs.zpk2sos([0.5 + 0.5j], [], 1.0), ValueError, "conjugate pairs"),
    (lambda: zs.zpk2sos([0.5, 0.2], [0.5], 1.0, pairing="minimal"), ValueError, "needs at least as many poles as zeros"),
    (lambda: zs.sosfilt(np.ones((2, 5)), X), ValueError, r"shape \(n_sections, 6\)"),
    (lambda: zs.sosfilt([[1, 0, 0, 2, 0, 0]], X), ValueError, r"sos\[:, 3\] should be all ones"),
    (lambda: zs.sosfilt([[1, 0, 0, 1, 0, 0]], X, zi=np.zeros((1, 2))), ValueError, "Invalid zi shape"),
    (lambda: zs.sosfilt([[1, 0, 0, 1, 0, 0]], X, axis=2), ValueError, "out of bounds"),
    (lambda: zs.sosfilt([[1, 0, 0, 1, 0, 0]], X.astype(int)), NotImplementedError, "int64"),
    (lambda: zs.sosfilt([[1, 0, 0, 1, 0, 0]], np.where(X > 0.5, np.nan, X)), ValueError,
     "x must be finite, got nan"),
    (lambda: zs.lfilter([1.0], [1.0, 0.5], X, zi=np.full((3, 1), np.inf)), ValueError,
     "zi must be finite"),
    (lambda: zs.lfilter([1.0], [1.0, -2.0], np.ones(2000)), ArithmeticError, "not finite"),
    (lambda: zs.lfilter([1j], [1.0, -2.0], np.ones(2000)), ArithmeticError, "not finite"),
    (lambda: zs.lfilter([1.0, 1.0], [1.0, 0.5], X, zi=np.zeros((1, 2))), ValueError, "zi"),
    (lambda: zs.lfilter([1.0, 1.0], [1.0], X[0], zi=[[0.0]]), ValueError, "Unexpected shape"),
    (lambda: zs.sosfilt([[1, 0, 0, 1, 0, np.nan]], X), ValueError, "sos must be finite"),
    (lambda: zs.lfilter([1.0], [0.0, 1.0], X), ValueError, r"a\[0\] must not be 0"),
    (lambda: zs.lfilter([1.0, 1.0], [1.0], X, zi=np.zeros((3, 2))), ValueError, "zi"),
    (lambda: zs.lfilter_zi([1.0], [1.0, -1.0]), ArithmeticError, "no steady state"),
    (lambda: zs.sosfiltfilt(zs.butter(4, 0.2, output="sos"), np.ones(15)), ValueError, "padlen, which is 15"),
    (lambda: zs.filtfilt([1.0], [1.0], X, padtype="zero"), ValueError, "Unknown value 'zero'"),
    (lambda: zs.filtfilt([1.0], [1.0], X, method="gus"), ValueError, "'pad' or 'gust'"),
    (lambda: zs.filtfilt([1.0], [1.0], X, padlen=-1), ValueError, "padlen must be >= 0"),
    (lambda: zs.freqz([1.0], worN=-1), ValueError, "worN must be nonnegative"),
    (lambda: zs.freqz([1.0], [0.0]), ValueError, r"a\[0\] must not be 0"),
    (lambda: zs.freqz([1.0], np.zeros((1, 2))), ValueError, r"a\[0\] must not be 0"),
    (lambda: zs.freqz([1.0], [1.0, -1.0], worN=4), ArithmeticError, "not finite at w = 0"),
    (lambda: zs.freqz([1.0], [1j, -1j], worN=[0.0]), ArithmeticError, "not finite"),
    (lambda: zs.freqz(np.ones((2, 3, 1)), [1.0, -1.0], worN=4), ArithmeticError, "not finite"),
    (lambda: zs.freqz([1.0], fs=0.0), ValueError, "fs must be positive"),
    (lambda: zs.sosfreqz(np.ones((1, 6)), worN=[np.inf]), ValueError, "w must be finite"),
    (lambda: zs.savgol_filter(X, 5, 5), ValueError, "polyorder must be less than window_length"),
    (lambda: zs.savgol_filter(X, 5, 2, mode="reflect"), ValueError, "mode must be"),
    (lambda: zs.savgol_filter(X[:, :4], 5, 2), ValueError, "window_length must be <= the size of x"),
    (lambda: zs.savgol_filter(X, 401, 200, mode="mirror"), ArithmeticError, "too ill-conditioned"),
    (lambda: zs.SosFilter(np.ones((1, 6)), channels=0), ValueError, "channels must be >= 1"),
    (lambda: zs.SosFilter(zs.butter(2, 0.2, output="sos"), channels=2).filter(np.ones(4)),
     ValueError, r"shape \(n,\) for one channel or \(n, 2\)"),
]


@pytest.mark.parametrize("call, error, text", BAD)
def test_bad_inputs_raise_named_errors(call, error, text):
    with pytest.raises(error, match=text):
        call()


def test_docstring_examples_run():
    import doctest

    import zel._signal_filtering as module

    assert doctest.testmod(module).failed == 0
    finder = doctest.DocTestFinder()
    runner = doctest.DocTestRunner()
    for test in finder.find(zs.SosFilter, "SosFilter", globs={}):
        runner.run(test)
    assert runner.failures == 0


# SciPy's contract across dtypes, layouts and coefficient kinds: the same call gives SciPy's
# values (to the precision of the computation type) and SciPy's dtypes.
SOS = ss.butter(3, [0.1, 0.35], btype="bandpass", output="sos")
BA = ss.butter(4, 0.3)
TURN = np.exp(0.3j * (np.arange(6) % 3))  # turns poles and zeros: a stable complex filter
COEFFICIENTS = {
    "real": (SOS, BA),
    "complex": (SOS * TURN, (BA[0] * TURN[:1] * (1 + 0.5j) * np.exp(0.2j * np.arange(5)),
                             BA[1] * np.exp(0.2j * np.arange(5)))),
    "float32": (SOS.astype(np.float32), tuple(v.astype(np.float32) for v in BA)),
}
DTYPES = (np.float32, np.float64, np.longdouble, np.complex64, np.complex128, np.int32)
LAYOUTS = (((60,), 0), ((3, 40), 0), ((2, 3, 30), 1), ((2, 3, 30), -1))


def _signal(dtype, shape):
    x = RNG.normal(size=shape) * 4
    if np.dtype(dtype).kind == "c":
        x = x + 1j * RNG.normal(size=shape)
    return x.astype(dtype)


def _same(actual, expected, work):
    """Equal dtypes and shapes, values to the precision of `work` (SciPy and zel may round
    single-precision intermediates differently)."""
    actual = actual if isinstance(actual, tuple) else (actual,)
    expected = expected if isinstance(expected, tuple) else (expected,)
    tol = 1e-4 if np.dtype(work) in (np.float32, np.complex64) else 1e-10
    for a, e in zip(actual, expected):
        assert a.dtype == e.dtype and a.shape == e.shape
        assert e.size == 0 or rel(a, e) <= tol


def _state_shape(shape, axis, k):
    """`shape` with `axis` of length k."""
    shape = list(shape)
    shape[axis] = k
    return tuple(shape)


FILTER_CALLS = {
    "sosfilt": lambda m, sos, ba, x, axis: m.sosfilt(sos, x, axis=axis),
    "sosfilt zi": lambda m, sos, ba, x, axis: m.sosfilt(
        sos, x, axis=axis, zi=np.ones((len(sos),) + _state_shape(x.shape, axis, 2))),
    "lfilter": lambda m, sos, ba, x, axis: m.lfilter(*ba, x, axis=axis),
    "lfilter zi": lambda m, sos, ba, x, axis: m.lfilter(
        *ba, x, axis=axis, zi=np.full(_state_shape(x.shape, axis, 4), 0.5)),
    "filtfilt": lambda m, sos, ba, x, axis: m.filtfilt(*ba, x, axis=axis, padlen=9),
    "filtfilt gust": lambda m, sos, ba, x, axis: m.filtfilt(*ba, x, axis=axis, method="gust"),
    "sosfiltfilt": lambda m, sos, ba, x, axis: m.sosfiltfilt(sos, x, axis=axis, padlen=9),
}


@pytest.mark.filterwarnings("ignore::numpy.ComplexWarning")
@pytest.mark.parametrize("call", FILTER_CALLS)
@pytest.mark.parametrize("kind", COEFFICIENTS)
@pytest.mark.parametrize("dtype", DTYPES)
def test_filters_give_scipys_values_and_dtypes(call, kind, dtype):
    sos, ba = COEFFICIENTS[kind]
    for shape, axis in LAYOUTS:
        x = _signal(dtype, shape)
        try:
            expected = FILTER_CALLS[call](ss, sos, ba, x, axis)
        except (NotImplementedError, ValueError) as e:  # integers alone; x shorter than padlen
            with pytest.raises(type(e)):
                FILTER_CALLS[call](zs, sos, ba, x, axis)
            continue
        single = x.dtype in (np.float32, np.complex64) or kind == "float32"
        _same(FILTER_CALLS[call](zs, sos, ba, x, axis), expected,
              np.float32 if single else np.float64)


def test_zi_broadcasts_over_singleton_dimensions_and_may_be_empty():
    b, a = BA
    x = _signal(np.float64, (3, 4, 20))
    for zi in (RNG.normal(size=(1, 4, 4)), RNG.normal(size=(3, 1, 4)), RNG.normal(size=(1, 1, 4))):
        _same(zs.lfilter(b, a, x, axis=2, zi=zi), ss.lfilter(b, a, x, axis=2, zi=zi), np.float64)
    with pytest.raises(ValueError, match="Unexpected shape for zi"):
        zs.lfilter(b, a, x, axis=2, zi=np.zeros((2, 4, 4)))
    y, zf = zs.lfilter([2.0], [1.0], x[0, 0], zi=[])
    assert zf.shape == (0,) and np.array_equal(y, 2 * x[0, 0])


@pytest.mark.parametrize("kind", COEFFICIENTS)
def test_steady_states_keep_scipys_dtypes(kind):
    sos, (b, a) = COEFFICIENTS[kind]
    _same(zs.sosfilt_zi(sos), ss.sosfilt_zi(sos), zs.sosfilt_zi(sos).dtype.type)
    _same(zs.lfilter_zi(b, a), ss.lfilter_zi(b, a), zs.lfilter_zi(b, a).dtype.type)
    assert zs.lfilter_zi([1, 2], [2, 1]).dtype == np.float64  # integers give float64
    scaled = sos * np.array([[3.0], [0.5], [2.0]])  # sections with a0 != 1
    _same(zs.sosfilt_zi(scaled), ss.sosfilt_zi(scaled), zs.sosfilt_zi(scaled).dtype.type)


WORN = (0, 7, 8, np.int16(9), None, np.linspace(0, 3, 9), [0.5],
        np.linspace(0, 3, 6).reshape(2, 3), np.array([1.0 + 0j, 2.0]))


@pytest.mark.parametrize("kind", ("real", "complex"))
@pytest.mark.parametrize("worN", WORN, ids=lambda w: repr(w)[:24])
def test_frequency_responses_take_every_worn_form(kind, worN):
    sos, (b, a) = COEFFICIENTS[kind]
    for whole, fs in ((False, 2 * np.pi), (True, 100.0)):
        _same(zs.freqz(b, a, worN=worN, whole=whole, fs=fs),
              ss.freqz(b, a, worN=worN, whole=whole, fs=fs), np.float64)
        _same(zs.sosfreqz(sos, worN=worN, whole=whole, fs=fs),
              ss.sosfreqz(sos, worN=worN, whole=whole, fs=fs), np.float64)
    # (Not whole: the grid would reach pi, where these filters have a zero on the unit circle
    # and the delay is undefined; zel gives 0 there, SciPy rounding noise.)
    _same(zs.group_delay((b, a), w=worN), ss.group_delay((b, a), w=worN), np.float64)
    _same(zs.group_delay((b, a), w=worN, fs=50.0), ss.group_delay((b, a), w=worN, fs=50.0),
          np.float64)


def test_freqz_broadcasts_nd_coefficients_and_includes_nyquist_at_the_returned_w():
    b = RNG.random((3, 5, 1))
    a = RNG.random((2, 1)) + 1
    for worN in (16, 17, np.linspace(0, 1, 10), np.array([])):
        _same(zs.freqz(b, a, worN=worN), ss.freqz(b, a, worN=worN), np.float64)
    # h is the response at each returned w, the endpoint pi included (SciPy's FFT path for a
    # scalar a returns it on the grid without the endpoint).
    w, h = zs.freqz([1.0, 2.0], 3.0, worN=8, include_nyquist=True)
    assert w[-1] == np.pi
    assert np.allclose(h, (1 + 2 * np.exp(-1j * w)) / 3, rtol=1e-14, atol=1e-15)
    seen = []
    zs.freqz([1.0], worN=4, plot=lambda w, h: seen.append((w.size, h.size)))
    assert seen == [(4, 4)]


NONFINITE_CALLS = {
    "sosfilt": lambda x: zs.sosfilt(SOS, x),
    "sosfilt gains": lambda x: zs.sosfilt([[2.0, 0, 0, 1, 0, 0]], x),
    "lfilter FIR": lambda x: zs.lfilter([0.5, 0.0, 0.5], [1.0], x),
    "lfilter gain": lambda x: zs.lfilter([2.0], [1.0], x),
    "lfilter complex": lambda x: zs.lfilter(*COEFFICIENTS["complex"][1], x),
    "filtfilt": lambda x: zs.filtfilt(*BA, x),
    "filtfilt gain": lambda x: zs.filtfilt([2.0], [1.0], x),
    "sosfiltfilt complex": lambda x: zs.sosfiltfilt(COEFFICIENTS["complex"][0], x),
    "savgol_filter": lambda x: zs.savgol_filter(x, 7, 2),
}


# NaN or infinity in the data is refused wherever it sits (SciPy carries it into the output);
# the longest signal spans several of the stretches the output is checked by.
@pytest.mark.parametrize("call", NONFINITE_CALLS)
def test_nonfinite_data_is_refused_wherever_it_sits(call):
    for n, at in ((40, 0), (40, 17), (40, 39), (20000, 12345), (20000, 19999)):
        for bad in (np.nan, np.inf, -np.inf):
            x = np.tile(RNG.normal(size=n), (2, 1))
            x[1, at] = bad
            text = f"x must be finite, got .*{bad}.* at index {at} along axis 1"
            with pytest.raises(ValueError, match=text):
                NONFINITE_CALLS[call](x)
    NONFINITE_CALLS[call](np.ones((2, 40)))


@pytest.mark.parametrize("args", [(4, 2), (6, 3, 1), (8, 2, 0, 1.0, 3.5), (6, 2, 2, 0.5, None, "dot"),
                                  (10, 4, 1, 2.0, 0.25)])
def test_savgol_coeffs_centred_between_samples_equal_scipys(args):
    assert np.allclose(zs.savgol_coeffs(*args), ss.savgol_coeffs(*args), rtol=0, atol=1e-13)
