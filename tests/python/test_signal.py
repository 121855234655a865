"""zel.signal against SciPy, the block filter's history, and bad inputs."""

import numpy as np
import pytest
import scipy.signal as ss
from hypothesis import given, strategies as st

import zel
import zel.signal as zg

SAVGOL_CASES = [
    (w, p, d, pos, use, delta)
    for w in (3, 5, 9, 11, 25, 31, 51)
    for p in range(0, min(w, 7))
    for d in (0, 1, 2, p + 1)
    for pos in (None, 0, w - 1)
    for use in ("conv", "dot")
    for delta in (1.0, 0.25)
    if pos is None or p <= 4
]


def test_savgol_coeffs_agree_with_scipy_over_a_grid():
    # The library solves the normal equations, which lose digits as window and degree grow (a
    # centred window of 51 at degree 6 keeps about 8), one-sided windows faster: those are
    # checked to degree 4.
    for w, p, d, pos, use, delta in SAVGOL_CASES:
        z = zg.savgol_coeffs(w, p, deriv=d, delta=delta, pos=pos, use=use)
        r = ss.savgol_coeffs(w, p, deriv=d, delta=delta, pos=pos, use=use)
        scale = max(np.max(np.abs(r)), 1e-300)
        assert np.max(np.abs(z - r)) <= 1e-7 * scale, (w, p, d, pos, use, delta)


def test_savgol_even_window_with_integer_pos_and_zero_derivative_beyond_order():
    np.testing.assert_allclose(zg.savgol_coeffs(6, 2, pos=2), ss.savgol_coeffs(6, 2, pos=2),
                               atol=1e-14)
    np.testing.assert_array_equal(zg.savgol_coeffs(7, 2, deriv=3), np.zeros(7))
    np.testing.assert_allclose(zg.savgol_coeffs(5, 2, pos=2.0), ss.savgol_coeffs(5, 2), atol=1e-15)


DESIGNS = [
    ("butterworth", "butter", ()),
    ("chebyshev", "cheby1", (0.5,)),
]
BANDS = [("lowpass", 0.1), ("highpass", 0.2), ("bandpass", [0.1, 0.2]), ("bandstop", [0.05, 0.3])]


@pytest.mark.parametrize("family, scipy_name, extra", DESIGNS)
@pytest.mark.parametrize("btype, freq", BANDS)
@pytest.mark.parametrize("order", [1, 3, 6])
def test_designs_have_scipy_poles_and_unit_gain_where_normalised(family, scipy_name, extra, btype,
                                                                 freq, order):
    kw = {"rp": extra[0]} if extra else {}
    d = zg.design_filter(family, btype, freq, order, **kw)
    b, a = getattr(ss, scipy_name)(order, *extra, np.asarray(freq) * 2, btype=btype)
    np.testing.assert_allclose(d.a, a, atol=1e-11)
    # Same zeros; the library normalises at dc, Nyquist or the arithmetic band centre.
    np.testing.assert_allclose(d.b / d.b[0], b / b[0], atol=1e-9)
    gain = {"lowpass": d.dc_gain, "bandstop": d.dc_gain, "highpass": d.hf_gain,
            "bandpass": d.center_gain}[btype]
    assert gain == pytest.approx(1.0, abs=1e-9)
    _, h = ss.freqz(d.b, d.a, worN=[0.0, np.pi])
    assert abs(h[0]) == pytest.approx(d.dc_gain, abs=1e-9)
    assert abs(h[1]) == pytest.approx(d.hf_gain, abs=1e-9)


def test_worked_designs():
    cases = [
        (dict(family="butterworth", btype="highpass", freq=0.1, order=2), [0.6389455, -1.2778911, 0.6389455]),
        (dict(family="bessel", btype="lowpass", freq=0.1, order=3), [0.0349656, 0.1048967, 0.1048967, 0.0349656]),
        (dict(family="pi", btype="highpass", freq=0.1), [1.3249197, -0.6750803]),
        (dict(family="butterworth", btype="bandstop", freq=[100.0, 200.0], order=1, fs=1000.0),
         [0.7547627, -0.9329380, 0.7547627]),
    ]
    for kwargs, b in cases:
        np.testing.assert_allclose(zg.design_filter(**kwargs).b, b, atol=5e-8)
    rc = zg.rc_section(1000, 1000.0, 1000.0, 1e-6, amplification=2.0)
    np.testing.assert_array_equal(rc.ba[0], [1.5, -0.5])
    assert rc.dc_gain == 2.0
    assert zg.highpass_coeff(1000, 10.0) == pytest.approx(0.937168, abs=1e-12)


def test_packing_and_normalisation_chain():
    d = zg.design_filter("butterworth", "lowpass", 0.1, 2)
    packed = zg.pack_coefficients(d.b, d.a)
    np.testing.assert_array_equal(packed, np.concatenate([d.b, d.a]))
    short = zg.normalize_coeffs_short(packed, 32767)
    assert short.dtype == np.int16
    np.testing.assert_array_equal(short, [1934, 3868, 1934, 28668, -32767, 11834])
    np.testing.assert_array_equal(zg.normalize_coeffs_int([1.0, 0.25], 10), [10, 2])
    np.testing.assert_array_equal(zg.normalize_coeffs_int([1.0, 0.75], 10), [10, 8])
    np.testing.assert_array_equal(zg.normalize_scale_coeffs_int([0.5, 2.0, -1.0], 1000), [500, 1000, -500])
    np.testing.assert_array_equal(zg.normalize_coeffs_int([0.0, 0.0], 100), [0, 0])
    np.testing.assert_array_equal(zg.pack_coefficients([1, 2, 3], [4, 5], 2, scale=9), [9, 1, 2, 4, 5])


def lowpass():
    f = zg.BlockFilter()
    f.set_lowpass("chebyshev", 4, 50.0, 1000, rp=1.0)
    return f


@given(cuts=st.lists(st.integers(0, 300), max_size=6),
       seed=st.integers(0, 2**32 - 1))
def test_filtering_in_blocks_equals_filtering_whole(cuts, seed):
    x = np.random.default_rng(seed).normal(size=300)
    whole = lowpass().apply(x)
    f = lowpass()
    pieces = [f.apply(part) for part in np.split(x, sorted(cuts))]
    np.testing.assert_array_equal(np.concatenate(pieces), whole)


def test_block_filter_matches_lfilter_and_resets():
    x = np.random.default_rng(3).normal(size=400)
    f = lowpass()
    d = zg.design_filter("chebyshev", "lowpass", 50.0, 4, rp=1.0, fs=1000)
    assert all(u.tobytes() == v.tobytes() for u, v in zip(f.ba, d.ba))
    assert zg.BlockFilter().ba == (None, None)
    np.testing.assert_allclose(f.apply(x), ss.lfilter(d.b, d.a, x), atol=1e-12)
    f.reset()
    np.testing.assert_array_equal(f.apply(x), lowpass().apply(x))


def test_block_filter_int32_path_shares_history_and_saturates():
    f = zg.BlockFilter()
    f.set_highpass("butterworth", 2, 100.0, 1000)
    ints = f.apply(np.array([1000, 1000, 1000], dtype=np.int32))
    assert ints.dtype == np.int32
    g = zg.BlockFilter()
    g.set_highpass("butterworth", 2, 100.0, 1000)
    floats = g.apply([1000.0, 1000.0, 1000.0])
    np.testing.assert_array_equal(ints, np.trunc(floats).astype(np.int32))
    # Shared history: the next block continues the same way for both sample types.
    np.testing.assert_array_equal(f.apply(np.array([7], dtype=np.int32)), np.trunc(g.apply([7.0])))
    big = zg.BlockFilter()
    big.set_lowpass("butterworth", 1, 400.0, 1000)
    out = big.apply(np.full(4, 2**31 - 1, dtype=np.int32))
    assert out.max() == 2**31 - 1


def test_block_filter_notch():
    f = zg.BlockFilter()
    f.set_bandstop("resonator", 1, 50.0, 60.0, 1000, q=20.0)
    t = np.arange(4000) / 1000
    out = f.apply(np.sin(2 * np.pi * 50 * t))
    assert np.max(np.abs(out[-500:])) < 0.01


@pytest.mark.parametrize(
    "call, error, text",
    [
        (lambda: zg.savgol_coeffs(4, 2, pos=4.5), ValueError, "pos must be nonnegative"),
        (lambda: zg.savgol_coeffs(4, 4), ValueError, "polyorder must be less"),
        (lambda: zg.savgol_coeffs(5, 5), ValueError, "polyorder must be less than window_length"),
        (lambda: zg.savgol_coeffs(5, 2, pos=5), ValueError, "pos must be nonnegative"),
        (lambda: zg.savgol_coeffs(5, 2, pos=-1), ValueError, "pos must be nonnegative"),
        (lambda: zg.savgol_coeffs(5, 2, use="full"), ValueError, "`use` must be"),
        (lambda: zg.savgol_coeffs(0, 0), ValueError, "window_length"),
        (lambda: zg.savgol_coeffs(5.0, 2), TypeError, "window_length must be an integer"),
        (lambda: zg.savgol_coeffs(5, -1), ValueError, "polyorder"),
        (lambda: zg.savgol_coeffs(2**40, 2), ValueError, "window_length"),
        (lambda: zg.savgol_coeffs(5, 2, deriv=1, delta=0.0), ValueError, "delta"),
        (lambda: zg.savgol_coeffs(5, 2, pos="2"), TypeError, "pos must be a real number"),
        (lambda: zg.design_filter("butter", "lowpass", 0.1, 2), ValueError, "family must be"),
        (lambda: zg.design_filter("butterworth", "lp", 0.1, 2), ValueError, "btype must be"),
        (lambda: zg.design_filter("butterworth", "lowpass", 0.5, 2), ValueError, "Nyquist"),
        (lambda: zg.design_filter("butterworth", "lowpass", 0.0, 2), ValueError, "Nyquist"),
        (lambda: zg.design_filter("butterworth", "lowpass", np.nan, 2), ValueError, "Nyquist"),
        (lambda: zg.design_filter("butterworth", "lowpass", 100.0, 2, fs=150.0), ValueError, "75"),
        (lambda: zg.design_filter("butterworth", "bandpass", 0.1, 2), ValueError, "pair"),
        (lambda: zg.design_filter("butterworth", "bandpass", [0.2, 0.1], 2), ValueError, "increasing"),
        (lambda: zg.design_filter("butterworth", "lowpass", 0.1), ValueError, "order is required"),
        (lambda: zg.design_filter("butterworth", "lowpass", 0.1, 0), ValueError, "order"),
        (lambda: zg.design_filter("butterworth", "lowpass", 0.1, 33), ValueError, "order"),
        (lambda: zg.design_filter("butterworth", "bandstop", [0.1, 0.2], 17), ValueError, "order"),
        (lambda: zg.design_filter("bessel", "lowpass", 0.1, 11), ValueError, "order"),
        (lambda: zg.design_filter("chebyshev", "lowpass", 0.1, 3), ValueError, "rp is required"),
        (lambda: zg.design_filter("chebyshev", "lowpass", 0.1, 3, rp=-0.5), ValueError, "rp"),
        (lambda: zg.design_filter("chebyshev", "lowpass", 0.1, 3, rp="1"), TypeError, "rp must be"),
        (lambda: zg.design_filter("butterworth", "lowpass", 0.1, 3, rp=0.5), ValueError, "rp applies"),
        (lambda: zg.design_filter("resonator", "lowpass", 0.1), ValueError, "resonator is a"),
        (lambda: zg.design_filter("butterworth", "allpass", 0.1, 2), ValueError, "allpass"),
        (lambda: zg.design_filter("pi", "lowpass", 0.1), ValueError, "pi"),
        (lambda: zg.design_filter("resonator", "bandpass", 0.1), ValueError, "q is required"),
        (lambda: zg.design_filter("resonator", "bandstop", 0.1, q=0.0), ValueError, "q must be positive"),
        (lambda: zg.BlockFilter().set_bandstop("resonator", 1, 50.0, 60.0, 1000), ValueError, "q must be"),
        (lambda: zg.design_filter("resonator", "bandstop", 0.1, 2, q=5.0), ValueError, "order does not"),
        (lambda: zg.rc_section(0, 1.0, 1.0, 1e-6), ValueError, "fs"),
        (lambda: zg.rc_section(1000, 1.0, -1.0, 1e-6), ValueError, "r2"),
        (lambda: zg.pack_coefficients([], []), ValueError, "n must be in"),
        (lambda: zg.pack_coefficients([1.0, 2.0], [1.0]), ValueError, "same length"),
        (lambda: zg.pack_coefficients([1.0, 2.0], [1.0], 2), ValueError, "n must be in \\[1, 1\\]"),
        (lambda: zg.normalize_coeffs_int([], 100), ValueError, "at least 1"),
        (lambda: zg.normalize_coeffs_int([np.nan], 100), ValueError, "finite"),
        (lambda: zg.normalize_coeffs_short([1.0], 40000), ValueError, "maxvalue"),
        (lambda: zg.BlockFilter().apply([1.0]), RuntimeError, "no filter has been set up"),
        (lambda: lowpass().apply(np.ones(3, dtype=np.int64)), TypeError, "int32"),
        (lambda: lowpass().apply(np.ones((2, 2))), ValueError, "one-dimensional"),
        (lambda: lowpass().apply([1.0, np.inf]), ValueError, "finite"),
        (lambda: zg.BlockFilter().set_lowpass("resonator", 2, 50.0, 1000), ValueError, "family"),
        (lambda: zg.BlockFilter().set_lowpass("chebyshev", 2, 50.0, 1000), ValueError, "rp"),
        (lambda: zg.BlockFilter().set_lowpass("butterworth", 2, 600.0, 1000), ValueError, "Nyquist"),
        (lambda: zg.BlockFilter().set_lowpass("butterworth", 2, 50.0, 1000.5), TypeError, "fs"),
        (lambda: zg.BlockFilter().set_bandstop("butterworth", 2, 60.0, 50.0, 1000), ValueError, "high"),
    ],
)
def test_bad_input(call, error, text):
    with pytest.raises(error, match=text):
        call()


def test_failed_set_up_keeps_the_filter():
    f = lowpass()
    x = np.linspace(-1, 1, 50)
    before = f.ba
    with pytest.raises(ValueError):
        f.set_lowpass("butterworth", 2, 5000.0, 1000)
    # A ripple this small makes the Chebyshev design 0/0: refused before the object changes.
    with pytest.raises(ArithmeticError, match="non-finite coefficient; the filter is unchanged"):
        f.set_lowpass("chebyshev", 1, 1.0, 3, rp=4.4e-16)
    assert all(np.array_equal(u, v) for u, v in zip(f.ba, before))
    np.testing.assert_array_equal(f.apply(x), lowpass().apply(x))


def test_designer_lines_become_warnings():
    with pytest.warns(zel.ZelWarning, match="^mkfilter: warning: failed to converge$"):
        d = zg.design_filter("resonator", "bandpass", 0.01, q=0.1)
    assert d.b.size == 3


def test_block_filter_set_up_lines_become_warnings():
    f = zg.BlockFilter()
    with pytest.warns(zel.ZelWarning, match="failed to converge"):
        f.set_bandstop("resonator", 1, 10.0, 20.0, 1000, q=0.1)
    assert f.configured


def test_designs_beyond_double_precision_are_refused():
    # 32 poles crowded at dc: the real coefficients no longer give gain 1 there.
    with pytest.warns(zel.ZelWarning, match="coeff of z"):
        with pytest.raises(ArithmeticError, match=r"double precision: .* \(dc\) is 1\.0000047"):
            zg.design_filter("butterworth", "lowpass", 0.001, 32)
    f = lowpass()
    with pytest.warns(zel.ZelWarning), pytest.raises(ArithmeticError, match="double precision"):
        f.set_lowpass("butterworth", 32, 1.0, 1000)
    assert f.ba[1].size == 5
