"""zel.signal's IIR designs, form conversions, analog responses, order selection and decimate
against scipy.signal over tables of cases, and the cases where zel refuses what SciPy returns."""

import numpy as np
import pytest
import scipy.signal as ss

import zel.signal as zs


def rel(a, b):
    a, b = np.asarray(a), np.asarray(b)
    assert a.shape == b.shape
    return np.max(np.abs(a - b), initial=0.0) / max(np.max(np.abs(b), initial=0.0), 1e-300)


def same_roots(a, b, tol):
    """Every root of `a` matches a distinct root of `b` within tol * max(1, |root|)."""
    a, b = list(np.atleast_1d(a)), list(np.atleast_1d(b))
    assert len(a) == len(b)
    for r in a:
        d = [abs(r - c) for c in b]
        j = int(np.argmin(d))
        assert d[j] <= tol * max(1.0, abs(r)), (r, b[j])
        b.pop(j)


def check_sections_hold_the_response(sos, z, p, k):
    """The analog sections multiply out to the response of (z, p, k)."""
    w = np.concatenate([np.logspace(-2, 2, 9), np.abs(p)])
    h = np.prod([ss.freqs(s[:3], s[3:], w)[1] for s in sos], axis=0)
    assert rel(h, ss.freqs_zpk(z, p, k, w)[1]) <= 1e-10


FAMILIES = [("butter", ()), ("cheby1", (0.5,)), ("cheby1", (3.0,)), ("cheby2", (40.0,)),
            ("ellip", (1.0, 60.0)), ("ellip", (0.1, 30.0)), ("bessel", ())]
BANDS = [("lowpass", 0.13, 1.0), ("highpass", 0.3, 1.0), ("bandpass", [0.2, 0.45], 1.0),
         ("bandstop", [0.1, 0.6], 1.0), ("lowpass", 300.0, 1000.0), ("bandstop", [45.0, 55.0], 1000.0)]
ORDERS = [0, 1, 2, 3, 5, 8, 13, 24]
DESIGNS = [(name, extra, btype, wn, fs, analog, order)
           for name, extra in FAMILIES for btype, wn, fs in BANDS for analog in (False, True)
           for order in ORDERS if not (analog and fs != 1.0)
           # SciPy's elliptic poles lose digits from about order 20 (1 - m rounds to 0).
           and not (name == "ellip" and order > 13)]


def design_args(btype, wn, fs, analog):
    """Digital corners with fs as given (None for fractions of Nyquist); analog corners in rad/s."""
    if analog:
        return np.asarray(wn) * 7.0, {}
    return wn, ({} if fs == 1.0 else {"fs": fs})


@pytest.mark.parametrize("name, extra, btype, wn, fs, analog, order", DESIGNS)
def test_designs_equal_scipys_in_every_form(name, extra, btype, wn, fs, analog, order):
    w, kw = design_args(btype, wn, fs, analog)
    call = lambda lib, output: getattr(lib, name)(order, *extra, w, btype=btype, analog=analog,
                                                  output=output, **kw)
    z, p, k = call(zs, "zpk")
    z2, p2, k2 = call(ss, "zpk")
    same_roots(p, p2, 1e-10)
    same_roots(z, z2, 1e-10)
    assert (z.dtype, p.dtype) == (np.asarray(z2).dtype, np.asarray(p2).dtype)
    assert isinstance(k, np.float64) and k == pytest.approx(k2, rel=1e-10)
    try:
        sos2 = call(ss, "sos")
    except IndexError:
        # SciPy's minimal pairing fails on odd-order analog band-pass designs with zeros.
        check_sections_hold_the_response(call(zs, "sos"), z2, p2, k2)
    else:
        assert rel(call(zs, "sos"), sos2) <= 1e-10
    b2, a2 = call(ss, "ba")
    try:
        b, a = call(zs, "ba")
    except ArithmeticError as e:
        # Refused only where SciPy's own polynomials depart from its factored response.
        assert "use second-order sections" in str(e)
        if analog:
            wc = np.concatenate([np.atleast_1d(w), np.abs(p2)])
            h1, h2 = ss.freqs(b2, a2, wc)[1], ss.freqs_zpk(z2, p2, k2, wc)[1]
        else:
            wc = np.concatenate([[0.0, np.pi], np.angle(p2[p2.imag >= 0])])
            h1, h2 = ss.freqz(b2, a2, wc)[1], ss.freqz_zpk(z2, p2, k2, wc)[1]
        assert np.max(np.abs(h1 - h2)) > 1e-7 * np.max(np.abs(h2))
    else:
        assert rel(b, b2) <= 1e-9 and rel(a, a2) <= 1e-9


@pytest.mark.parametrize("ftype, rp, rs", [("butter", None, None), ("cheby1", 1, None),
                                           ("chebyshevii", None, 50), ("cauer", 0.5, 45),
                                           ("bessel_delay", None, None), ("bessel_mag", None, None)])
def test_iirfilter_takes_every_spelling_of_the_families(ftype, rp, rs):
    for analog, wn in ((False, [0.2, 0.5]), (True, [2.0, 5.0])):
        r = zs.iirfilter(5, wn, rp=rp, rs=rs, analog=analog, ftype=ftype, output="zpk")
        r2 = ss.iirfilter(5, wn, rp=rp, rs=rs, analog=analog, ftype=ftype, output="zpk")
        same_roots(r[1], r2[1], 1e-10)
        assert r[2] == pytest.approx(r2[2], rel=1e-10)


@pytest.mark.parametrize("name, extra, order, wn", [
    ("butter", (), 64, 0.2), ("butter", (), 150, [0.3, 0.4]), ("cheby1", (1.0,), 40, 0.5),
    ("cheby2", (60.0,), 48, 0.25), ("bessel", (), 30, 0.1), ("bessel", (), 31, 0.3),
    ("bessel", (), 72, [0.2, 0.3])])
def test_orders_beyond_the_designers_32_poles(name, extra, order, wn):
    btype = "bandpass" if np.ndim(wn) else "lowpass"
    z, p, k = getattr(zs, name)(order, *extra, wn, btype=btype, output="zpk")
    z2, p2, k2 = getattr(ss, name)(order, *extra, wn, btype=btype, output="zpk")
    same_roots(p, p2, 1e-9)
    assert k == pytest.approx(k2, rel=1e-8)
    sos = getattr(zs, name)(order, *extra, wn, btype=btype, output="sos")
    assert rel(sos, getattr(ss, name)(order, *extra, wn, btype=btype, output="sos")) <= 1e-8


@pytest.mark.parametrize("N", [31, 51, 72, 120])
@pytest.mark.parametrize("norm", ["phase", "delay", "mag"])
def test_bessel_prototypes_of_high_order_equal_scipys(N, norm):
    z, p, k = zs.bessel(N, 1.0, analog=True, output="zpk", norm=norm)
    z2, p2, k2 = ss.bessel(N, 1.0, analog=True, output="zpk", norm=norm)
    same_roots(p, p2, 1e-13)
    assert k == pytest.approx(k2, rel=1e-11)


def mpmath_elliptic_poles(N, rp, rs):
    """The analog elliptic poles from the same formulas in 40 digits, the modulus from theta
    functions of the nome."""
    mp = pytest.importorskip("mpmath")
    mp.mp.dps = 40
    eps2 = mp.mpf(10) ** (mp.mpf(rp) / 10) - 1
    m1 = eps2 / (mp.mpf(10) ** (mp.mpf(rs) / 10) - 1)
    q = mp.exp(-mp.pi * mp.ellipk(1 - m1) / mp.ellipk(m1) / N)
    m = (mp.jtheta(2, 0, q) / mp.jtheta(3, 0, q)) ** 4
    K = mp.ellipk(m)
    v0 = K * mp.ellipf(mp.atan(1 / mp.sqrt(eps2)), 1 - m1) / (N * mp.ellipk(m1))
    sv, cv, dv = (mp.ellipfun(f, v0, 1 - m) for f in ("sn", "cn", "dn"))
    poles = []
    for j in range(1 - N % 2, N, 2):
        s, c, d = (mp.ellipfun(f, j * K / N, m) for f in ("sn", "cn", "dn"))
        p = complex(-(c * d * sv * cv + 1j * s * dv) / (1 - (d * sv) ** 2))
        poles += [p, p.conjugate()] if j != 0 else [p.real]
    return poles


@pytest.mark.parametrize("N, rp, rs", [(5, 1.0, 40.0), (24, 0.1, 30.0), (40, 0.5, 50.0),
                                       (64, 0.5, 50.0), (10, 4.75, 8.49), (14, 2.92, 4.90)])
def test_elliptic_poles_stay_exact_at_high_orders(N, rp, rs):
    # SciPy's are off by 3e-5 at order 40 and 88 % at order 64, and by 0.2 % and 56 % for the
    # narrow specifications of orders 10 and 14 (a nome near 1 in its seven-term series).
    p = zs.ellip(N, rp, rs, 1.0, analog=True, output="zpk")[1]
    same_roots(p, mpmath_elliptic_poles(N, rp, rs), 4e-15)


def test_high_orders_keep_a_finite_gain_where_scipy_fails():
    # SciPy overflows in wo^600 of the low-pass transform.
    with pytest.raises(OverflowError):
        ss.butter(600, 0.5, output="zpk")
    z, p, k = zs.butter(600, 0.5, output="zpk")
    assert np.isfinite(k) and k > 0
    assert k * np.prod(np.abs(1 - z) / np.abs(1 - p)) == pytest.approx(1.0, rel=1e-9)
    sos = zs.butter(600, 0.5, output="sos")
    assert abs(ss.sosfreqz(sos, worN=[0.0])[1][0]) == pytest.approx(1.0, rel=1e-9)


SYSTEMS = {
    "digital ellip bandstop": ss.ellip(5, 1, 40, [0.2, 0.5], "bandstop", output="zpk"),
    "odd real poles": ([0.3, -0.7], [0.8, -0.2, 0.1 + 0.6j, 0.1 - 0.6j, 0.95], 0.5),
    "analog cheby2 lowpass": ss.cheby2(7, 40, 3.0, analog=True, output="zpk"),
    "analog ellip bandpass": ss.ellip(4, 1, 50, [1.0, 3.0], "bandpass", analog=True, output="zpk"),
    "analog butter highpass": ss.butter(5, 2.0, "highpass", analog=True, output="zpk"),
    "poles only": ([], [-1.0, -2.0 + 1j, -2.0 - 1j], 3.0),
    "empty": ([], [], 2.5),
}


@pytest.mark.parametrize("system", list(SYSTEMS))
@pytest.mark.parametrize("pairing, analog", [(None, False), ("nearest", False),
                                             ("keep_odd", False), ("minimal", False),
                                             (None, True), ("minimal", True)])
def test_zpk2sos_pairs_as_scipy(system, pairing, analog):
    z, p, k = SYSTEMS[system]
    expected = ss.zpk2sos(z, p, k, pairing=pairing, analog=analog)
    assert rel(zs.zpk2sos(z, p, k, pairing=pairing, analog=analog), expected) <= 1e-13


def test_minimal_pairing_gives_a_lone_real_zero_its_own_section_where_scipy_fails():
    z, p, k = ss.ellip(3, 1, 40, [1.0, 4.0], "bandpass", analog=True, output="zpk")
    with pytest.raises(IndexError):
        ss.zpk2sos(z, p, k, analog=True)
    check_sections_hold_the_response(zs.zpk2sos(z, p, k, analog=True), z, p, k)


RNG = np.random.default_rng(7)
POLYNOMIALS = [([2, 16, 44, 56, 32], [3, 3, -15, 18, -12]),
               ([1, -3, 11, -27, 18], [16, 12, 2, -4, -1]),
               ([0.0, 0.0, 1.0, 0.5], [1.0, 0.0, -1.01, 0.0, 0.01]),
               (list(RNG.normal(size=9)), list(RNG.normal(size=12))),
               (ss.cheby2(8, 40, 0.3)[0], ss.cheby2(8, 40, 0.3)[1])]


@pytest.mark.parametrize("b, a", POLYNOMIALS)
def test_conversions_agree_with_scipy(b, a):
    z, p, k = zs.tf2zpk(b, a)
    z2, p2, k2 = ss.tf2zpk(b, a)
    assert (z.dtype, p.dtype) == (z2.dtype, p2.dtype)
    same_roots(z, z2, 1e-9)
    same_roots(p, p2, 1e-9)
    assert k == pytest.approx(k2, rel=1e-14)
    if len(z) <= len(p):
        sos = zs.tf2sos(b, a)
        # Sections of an odd count of poles carry one more at the origin.
        assert rel(np.trim_zeros(zs.sos2tf(sos)[1], "b"), np.trim_zeros(np.asarray(a) / a[0], "b")) <= 1e-9
        zz, pp, kk = zs.sos2zpk(sos)
        zz2, pp2, kk2 = ss.sos2zpk(sos)
        same_roots(zz, zz2, 1e-9)
        same_roots(pp, pp2, 1e-9)
        assert kk == pytest.approx(kk2, rel=1e-13)
    bz, az = zs.zpk2tf(z, p, k)
    assert rel(bz, np.trim_zeros(np.asarray(b, float), "f") / a[0]) <= 1e-9


# Numerators whose leading coefficients are at most 1e-14 of a[0]: dropped (one kept at least)
# with a BadCoefficients warning, as SciPy drops them.
NEGLIGIBLE_LEADS = [([1e-15], [1.0, 1.0], 0),
                    ([1e-15, 1e-16, 1.0, 2.0], [1.0, 1.0], 2),
                    ([1e-15, 1e-16], [2.0, 1.0], 1),
                    ([3e-14, 1.0, 2.0], [0.0, 4.0, 1.0], 1),
                    ([-2e-14, 1.0, 0.5], [2.0, 1.0, 0.25], 1)]


@pytest.mark.parametrize("b, a, dropped", NEGLIGIBLE_LEADS)
def test_tf2zpk_drops_negligible_leading_coefficients_with_a_warning(b, a, dropped):
    with pytest.warns(zs.BadCoefficients, match=f"{dropped} leading coefficient"):
        z, p, k = zs.tf2zpk(b, a)
    with pytest.warns(ss.BadCoefficients):
        z2, p2, k2 = ss.tf2zpk(b, a)
    same_roots(z, z2, 1e-12)
    same_roots(p, p2, 1e-12)
    assert k == pytest.approx(k2, rel=1e-14)
    if len(z) <= len(p):
        with pytest.warns(zs.BadCoefficients, match="tf2sos"):
            sos = zs.tf2sos(b, a)
        with pytest.warns(ss.BadCoefficients):
            assert rel(sos, ss.tf2sos(b, a)) <= 1e-12


def test_tf2zpk_keeps_leading_coefficients_above_the_threshold_silently():
    assert issubclass(zs.BadCoefficients, UserWarning)
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        z, p, k = zs.tf2zpk([2e-14, 1.0], [1.0, 1.0])
    assert k == 2e-14 and z == pytest.approx([-5e13])


def test_sos2zpk_keeps_the_zeros_of_a_section_of_tiny_gain_where_scipy_drops_them():
    sos = ss.butter(12, [5.0, 30.0], "bandpass", fs=1200.0, output="sos")
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        z, p, k = zs.sos2zpk(sos)
    w = np.linspace(0.01, 0.1, 7) * np.pi
    h = ss.sosfreqz(sos, w)[1]
    assert rel(ss.freqz_zpk(z, p, k, w)[1], h) <= 1e-9
    with pytest.warns(ss.BadCoefficients):
        z2, p2, k2 = ss.sos2zpk(sos)
    assert rel(ss.freqz_zpk(z2, p2, k2, w)[1], h) > 0.5


CRNG = np.random.default_rng(11)
COMPLEX_POLYNOMIALS = [(CRNG.normal(size=m) + 1j * CRNG.normal(size=m),
                        CRNG.normal(size=n) + 1j * CRNG.normal(size=n))
                       for m, n in ((1, 2), (2, 3), (3, 3), (6, 8), (10, 11))]
COMPLEX_POLYNOMIALS += [(np.array([1.0, 2j]), np.array([1.0, 0.5])),  # complex b, real a
                        (np.poly([0.5, -0.5]).astype(complex), np.poly([0.7j, -0.7j]))]


@pytest.mark.parametrize("b, a", COMPLEX_POLYNOMIALS)
def test_complex_conversions_agree_with_scipy_in_values_and_dtypes(b, a):
    z, p, k = zs.tf2zpk(b, a)
    z2, p2, k2 = ss.tf2zpk(b, a)
    assert (z.dtype, p.dtype, type(k)) == (z2.dtype, p2.dtype, type(k2))
    assert type(k) is np.complex128
    same_roots(z, z2, 1e-9)
    same_roots(p, p2, 1e-9)
    assert abs(k - k2) <= 1e-14 * abs(k2)
    bz, az = zs.zpk2tf(z, p, k)
    bz2, az2 = ss.zpk2tf(z2, p2, k2)
    if not (k.imag and len(z) == 0):  # SciPy drops the gain's imaginary part there
        assert (bz.dtype, az.dtype) == (bz2.dtype, az2.dtype)
    assert rel(bz, b / a[0]) <= 1e-9 and rel(az, a / a[0]) <= 1e-9
    if len(b) <= 3 and len(a) <= 3:
        sos = np.concatenate([np.pad(b, (3 - len(b), 0)), np.pad(a, (3 - len(a), 0))])[None, :]
        tb, ta = zs.sos2tf(sos)
        assert tb.dtype == ta.dtype == np.complex128
        # SciPy drops leading zeros of the product; zel keeps the sections' length.
        assert np.array_equal(np.trim_zeros(tb, "f"), ss.sos2tf(sos)[0])
        assert np.array_equal(np.trim_zeros(ta, "f"), ss.sos2tf(sos)[1])
        zz, pp, kk = zs.sos2zpk(sos)
        zz2, pp2, kk2 = ss.sos2zpk(sos)
        same_roots(zz, zz2, 1e-12)
        same_roots(pp, pp2, 1e-12)
        assert type(kk) is np.complex128 and abs(kk - kk2) <= 1e-14 * abs(kk2)


@pytest.mark.parametrize("z, p, k", [([1j], [0.5], 2.0), ([1j, -1j], [0.5], 2.0),
                                     ([1j, -1j], [0.5 + 1j], 2.0), ([0.5], [1j, 2], 1.5),
                                     ([], [], 3.0), ([1j, -1j], [0.5, 0.2], 2.0 + 0j)])
def test_zpk2tf_is_real_where_the_roots_pair_as_scipy(z, p, k):
    b, a = zs.zpk2tf(z, p, k)
    b2, a2 = ss.zpk2tf(z, p, k)
    assert (b.dtype, a.dtype) == (b2.dtype, a2.dtype)
    assert rel(b, b2) <= 1e-15 and rel(a, a2) <= 1e-15


def test_zpk2tf_keeps_a_complex_gain_and_tf2sos_refuses_one():
    b, a = zs.zpk2tf([1j, -1j], [0.5], 2j)  # SciPy drops the gain's imaginary part here
    assert b.dtype == np.complex128 and np.allclose(b, [2j, 0, 2j]) and a.dtype == np.float64
    with pytest.raises(ValueError, match=r"tf2sos: sections hold a real gain, got b\[0\] / a\[0\] = 0 \+ 2j"):
        zs.tf2sos([2j, 0, 2j], [1, -0.5, 0])
    with pytest.raises(ValueError, match="conjugate pairs"):
        zs.tf2sos([1, 1j], [1, 0.5])
    for dt in (np.complex64, np.complex128):
        b, a = np.array([1, -1], dt), np.array([0.5, -0.5], dt)
        sos = zs.tf2sos(b, a)
        assert sos.dtype == np.float64 and np.array_equal(sos, ss.tf2sos(b, a))


def test_sos2tf_multiplies_the_sections_exactly():
    sos = [[1, 1, 1, 1, 0, -1], [-2, 3, 1, 1, 10, 1]]
    b, a = zs.sos2tf(sos)
    assert np.array_equal(b, ss.sos2tf(sos)[0]) and np.array_equal(a, ss.sos2tf(sos)[1])


ANALOG = {"ba cheby1": ss.cheby1(5, 1, 2.0, analog=True),
          "ba with zeros": ss.ellip(6, 1, 50, [2.0, 5.0], "bandstop", analog=True),
          "ba no poles": ([1.0, 2.0], [3.0])}


@pytest.mark.parametrize("system", list(ANALOG))
@pytest.mark.parametrize("worN", [None, 1, 37, [0.0, 0.5, 2.0, 10.0], np.logspace(-2, 3, 11)])
def test_analog_responses_agree_with_scipy(system, worN):
    b, a = ANALOG[system]
    w, h = zs.freqs(b, a, worN=worN)
    w2, h2 = ss.freqs(b, a, worN=worN)
    assert rel(w, w2) <= 1e-15 and rel(h, h2) <= 1e-12
    z, p, k = ss.tf2zpk(b, a)
    w, h = zs.freqs_zpk(z, p, k, worN=worN)
    w2, h2 = ss.freqs_zpk(z, p, k, worN=worN)
    assert rel(w, w2) <= 1e-15 and rel(h, h2) <= 1e-12


def test_freqs_calls_plot_and_refuses_a_pole_on_the_axis():
    seen = []
    zs.freqs([1.0], [1.0, 1.0], worN=4, plot=lambda w, h: seen.append(len(w)))
    assert seen == [4]
    with pytest.raises(ArithmeticError, match="not finite"):
        zs.freqs([1.0], [1.0, 0.0, 1.0], worN=[1.0])


@pytest.mark.parametrize("fn, args, kw", [
    ("iirnotch", (0.3, 30.0), {}), ("iirnotch", (60.0, 35.0), {"fs": 1000.0}),
    ("iirnotch", (0.999, 2.0), {}), ("iirpeak", (0.1, 10.0), {}),
    ("iirpeak", (1500.0, 30.0), {"fs": 10000.0}), ("iircomb", (20.0, 30.0), {"fs": 200.0}),
    ("iircomb", (1000.0, 30.0, "peak", 48000.0), {"pass_zero": True}),
    ("iircomb", (0.25, 10.0, "notch"), {"pass_zero": True}), ("iircomb", (50.0, 5.0, "peak", 1000.0), {})])
def test_notch_peak_and_comb_equal_scipys(fn, args, kw):
    b, a = getattr(zs, fn)(*args, **kw)
    b2, a2 = getattr(ss, fn)(*args, **kw)
    assert rel(b, b2) <= 1e-15 and rel(a, a2) <= 1e-15


SPECS = [((0.2, 0.3, 3, 40), {}), ((0.3, 0.2, 1, 60), {}), (([0.2, 0.5], [0.1, 0.6], 3, 40), {}),
         (([0.1, 0.6], [0.2, 0.5], 3, 40), {}), ((2.0, 3.0, 1, 30, True), {}),
         (([20, 50], [14, 60], 3, 40), {"fs": 200.0}), (([1.0, 5.0], [2.0, 4.0], 0.5, 45, True), {}),
         ((0.05, 0.0625, 0.1, 80), {}), (([0.44, 0.46], [0.4, 0.5], 0.2, 70), {})]


@pytest.mark.parametrize("fn", ["buttord", "cheb1ord", "cheb2ord", "ellipord"])
@pytest.mark.parametrize("args, kw", SPECS)
def test_order_selection_equals_scipys(fn, args, kw):
    N, wn = getattr(zs, fn)(*args, **kw)
    N2, wn2 = getattr(ss, fn)(*args, **kw)
    assert N == N2 and np.shape(wn) == np.shape(wn2)
    # The band-stop edges come from a bounded minimisation to 1e-5; the rest are closed forms.
    assert rel(wn, wn2) <= (1e-6 if len(np.atleast_1d(args[0])) == 2 and args[0][0] < args[1][0]
                            else 1e-13)


# Edges on the ends of the band (0 and Nyquist), as SciPy takes them; order 0 warns.
EDGE_SPECS = [((0.2, 1.0, 3, 60), {}, False), ((1.0, 0.5, 3, 60), {}, False),
              ((0.0, 0.5, 3, 60), {}, True), ((0.5, 0.0, 3, 60), {}, True),
              ((1.0, 0.0, 3, 60), {}, True), ((0.0, 1.0, 3, 60, True), {}, True),
              (([0.2, 0.5], [0.1, 1.0], 3, 60), {}, False),
              (([0.2, 0.5], [0.0, 0.6], 3, 60), {}, False),
              (([0.0, 0.5], [0.1, 0.4], 3, 60), {}, False),
              (([0, 500], [100, 400], 3, 60), {"fs": 1000.0}, False),
              ((0.2, 0.3, 3, 3), {}, True)]


@pytest.mark.parametrize("fn", ["buttord", "cheb1ord", "cheb2ord", "ellipord"])
@pytest.mark.parametrize("args, kw, zero", EDGE_SPECS)
def test_order_selection_takes_edges_at_0_and_nyquist_as_scipy(fn, args, kw, zero):
    import warnings
    if zero and fn == "cheb2ord":  # SciPy divides by the order
        with pytest.raises(ValueError, match="cheb2ord: these band edges give order 0"):
            zs.cheb2ord(*args, **kw)
        return
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        N, wn = getattr(zs, fn)(*args, **kw)
    assert [w.category for w in seen] == ([RuntimeWarning] if zero else [])
    if zero:
        assert "order is zero" in str(seen[0].message)
    with np.errstate(all="ignore"), warnings.catch_warnings():
        warnings.simplefilter("ignore")
        N2, wn2 = getattr(ss, fn)(*args, **kw)
    assert N == N2 and np.shape(wn) == np.shape(wn2)
    assert rel(wn, wn2) <= (1e-6 if len(np.atleast_1d(args[0])) == 2 else 1e-13)


def test_order_selection_refuses_edges_past_nyquist_and_keeps_the_nyquist_band_stop_corner():
    # SciPy computes an order from tan past pi/2 here.
    with pytest.raises(ValueError, match=r"buttord: ws must be in \[0, 1\], got 1.5"):
        zs.buttord(0.2, 1.5, 3, 60)
    with pytest.raises(ValueError, match=r"ellipord: wp must be in \[0, fs/2\] = \[0, 50\], got 60"):
        zs.ellipord(60.0, 40.0, 3, 60, fs=100.0)
    with pytest.raises(ValueError, match=r"cheb1ord: ws must be >= 0 and finite \(rad/s\), got -1"):
        zs.cheb1ord(2.0, -1.0, 3, 60, analog=True)
    # Band-stop with the upper passband edge at Nyquist: the lower 3 dB corner lies just above
    # the passband edge 0.2 (SciPy's quadratic formula cancels and puts it inside the stopband).
    N, wn = zs.buttord([0.2, 1.0], [0.3, 0.6], 3, 60)
    sos = zs.butter(N, [wn[0], 0.999], "bandstop", output="sos")
    w, h = ss.sosfreqz(sos, [0.2 * np.pi, 0.3 * np.pi, 0.6 * np.pi])
    db = 20 * np.log10(np.abs(h))
    assert 0.2 < wn[0] < 0.3 and db[0] >= -3.01 and db[1] <= -60 and db[2] <= -60


@pytest.mark.parametrize("ftype", ["butter", "cheby1", "cheby2", "ellip"])
@pytest.mark.parametrize("args, kw", SPECS[:3] + SPECS[4:6])
def test_iirdesign_equals_scipys(ftype, args, kw):
    sos = zs.iirdesign(*args[:4], analog=args[4] if len(args) > 4 else False, ftype=ftype,
                       output="sos", **kw)
    sos2 = ss.iirdesign(*args[:4], analog=args[4] if len(args) > 4 else False, ftype=ftype,
                        output="sos", **kw)
    assert rel(sos, sos2) <= 1e-9


X = np.random.default_rng(3).normal(size=(3, 1000))


@pytest.mark.parametrize("q, n, zero_phase", [(2, None, True), (5, None, False), (10, 4, True),
                                              (3, 12, False), (1, None, True)])
def test_decimate_equals_scipys(q, n, zero_phase):
    assert rel(zs.decimate(X, q, n, zero_phase=zero_phase),
               ss.decimate(X, q, n, zero_phase=zero_phase)) <= 1e-12
    y = zs.decimate(X.T.astype(np.float32), q, n, axis=0, zero_phase=zero_phase)
    assert y.dtype == np.float32
    assert rel(y, ss.decimate(X.T, q, n, axis=0, zero_phase=zero_phase)) <= 1e-5


@pytest.mark.parametrize("zero_phase", [True, False])
def test_decimate_through_a_dlti_system_equals_scipys(zero_phase):
    system = ss.dlti(*ss.ellip(6, 0.5, 60, 0.3, output="zpk"))
    assert rel(zs.decimate(X, 3, ftype=system, zero_phase=zero_phase),
               ss.decimate(X, 3, ftype=system, zero_phase=zero_phase)) <= 1e-12


def test_zpk2tf_refuses_coefficients_that_overflow():
    with np.errstate(all="ignore"):
        b, _ = ss.zpk2tf(np.linspace(-2.0, 2.0, 1100) * 10, [], 1.0)
    assert not np.all(np.isfinite(b))
    with pytest.raises(ArithmeticError, match="not finite"):
        zs.zpk2tf(np.linspace(-2.0, 2.0, 1100) * 10, [], 1.0)


BAD = [
    (lambda: zs.butter(3, 2.0, analog=True, fs=10.0), ValueError, "fs cannot be given"),
    (lambda: zs.butter(3, 0.0, analog=True), ValueError, "Wn must be positive and finite"),
    (lambda: zs.butter(3, [0.5, 0.5], "bandpass"), ValueError, "Wn must be increasing, got"),
    (lambda: zs.butter(100001, 0.2), ValueError, r"N must be in \[0, 100000\]"),
    (lambda: zs.cheby2(3, 0.0, 0.2), ValueError, r"rs must be > 0 \(dB\), got 0"),
    (lambda: zs.ellip(4, 3.0, 2.0, 0.2), ValueError, "rs must be greater than rp"),
    (lambda: zs.iirfilter(3, 0.2, ftype="cheby1"), ValueError, r"iirfilter: rp must be given for ftype='cheby1'"),
    (lambda: zs.iirfilter(3, 0.2, ftype="chebyshev3"), ValueError, r"iirfilter: ftype must be .*, got 'chebyshev3'"),
    (lambda: zs.iirfilter(3, 0.2, btype="low", output="ss"), ValueError, r"iirfilter: output must be 'ba', 'zpk' or 'sos', got 'ss'"),
    (lambda: zs.zpk2sos([1], [2], 1, pairing="keep_odd", analog=True), ValueError, r"zpk2sos: an analog system must be paired 'minimal', got 'keep_odd'"),
    (lambda: zs.zpk2sos([1], [2], 1, pairing="odd"), ValueError, r"zpk2sos: pairing must be .*, got 'odd'"),
    (lambda: zs.tf2zpk([1.0], [0.0, 0.0]), ValueError, "a must have a non-zero coefficient"),
    (lambda: zs.tf2zpk([np.nan], [1.0]), ValueError, "b must be finite"),
    (lambda: zs.freqs([1.0], [1.0], worN=-1), ValueError, "worN must be >= 0"),
    (lambda: zs.freqs_zpk([], [-1.0], [1.0, 2.0]), ValueError, r"freqs_zpk: k must be a scalar gain, got shape \(2,\)"),
    (lambda: zs.iirnotch(2.0, 30.0), ValueError, r"w0 must be in \[0, fs/2\]"),
    (lambda: zs.iirpeak(0.3, 0.0), ValueError, "Q must be positive"),
    (lambda: zs.iircomb(120.0, 30.0, fs=1000.0), ValueError, "fs must be divisible by w0"),
    (lambda: zs.iircomb(500.0, 30.0, fs=1000.0), ValueError, r"w0 must be in \(0, fs/2\) = \(0, 500\), got 500"),
    (lambda: zs.iircomb(1e-9, 30.0, fs=1000.0), ValueError, "fs / w0 must be at most"),
    (lambda: zs.buttord(0.2, 0.3, 3, 2), ValueError, "buttord: gpass must not exceed gstop, got gpass=3.0, gstop=2.0"),
    (lambda: zs.buttord(0.2, 0.2, 3, 40), ValueError, "wp and ws must differ"),
    (lambda: zs.cheb1ord([0.2, 0.5], [0.3, 0.6], 3, 40), ValueError, "strictly inside"),
    (lambda: zs.ellipord(2.0, 3.0, 1, 40, analog=True, fs=10.0), ValueError, "ellipord: fs cannot be given for an analog filter, got fs=10.0"),
    (lambda: zs.iirdesign(0.2, 0.3, 1, 40, ftype="bessel"), ValueError, r"iirdesign: ftype='bessel' has no order selection"),
    (lambda: zs.decimate(X, 2, ftype="fir"), NotImplementedError, "ftype='fir'"),
    (lambda: zs.decimate(X, 0), ValueError, "q must be >= 1"),
    (lambda: zs.decimate(X, 2, ftype=3), ValueError, "decimate: ftype must be 'iir', 'fir' or a dlti"),
    (lambda: zs.butter(2, 0.2, btype="notch"), ValueError, r"butter: btype must be .*, got 'notch'"),
    (lambda: zs.iircomb(20.0, 30.0, ftype="comb", fs=200.0), ValueError, r"iircomb: ftype must be 'notch' or 'peak', got 'comb'"),
    (lambda: zs.iirdesign([0.2, 0.5], [0.3, 0.6], 1, 40), ValueError, r"iirdesign: the passband must lie strictly inside"),
    (lambda: zs.iirdesign(0.2, 1.2, 1, 40), ValueError, r"iirdesign: wp and ws must be < 1"),
    (lambda: zs.sos2tf(np.ones((2, 5))), ValueError, r"sos2tf: sos must have shape \(n_sections, 6\), got \(2, 5\)"),
    (lambda: zs.decimate(X, 2.5), TypeError, "q must be an integer"),
]


@pytest.mark.parametrize("call, error, text", BAD)
def test_bad_inputs_raise_named_errors(call, error, text):
    with pytest.raises(error, match=text):
        call()
