"""zel.special against SciPy, its domains, broadcasting and errors."""

import numpy as np
import pytest
import scipy.special as sp

import zel.special as zs

# Relative agreement with SciPy: ln Gamma of the library carries about 1e-10, which the
# incomplete functions inherit through their prefactor exp(a ln x - x - ln Gamma(a)).
RTOL = 1e-9


def test_gamma_functions_agree_with_scipy_over_a_grid():
    a = np.geomspace(0.02, 90.0, 37)[:, None]
    x = np.concatenate([[0.0], np.geomspace(2e-3, 250.0, 53)])[None, :]
    np.testing.assert_allclose(zs.gammaincc(a, x), sp.gammaincc(a, x), rtol=RTOL, atol=1e-300)
    np.testing.assert_allclose(zs.gammainc(a, x), sp.gammainc(a, x), rtol=RTOL, atol=1e-300)


def test_betainc_agrees_with_scipy_over_a_grid():
    a = np.geomspace(0.07, 40.0, 19)[:, None, None]
    b = np.geomspace(0.07, 40.0, 17)[None, :, None]
    x = np.linspace(0.0, 1.0, 23)[None, None, :]
    np.testing.assert_allclose(zs.betainc(a, b, x), sp.betainc(a, b, x), rtol=RTOL, atol=1e-300)


def test_gammaln_agrees_with_scipy_on_both_sides_of_zero():
    x = np.concatenate([np.geomspace(1e-6, 1e6, 101), -np.linspace(0.013, 30.7, 89)])
    expected = sp.gammaln(x)
    np.testing.assert_allclose(zs.gammaln(x), expected, rtol=1e-10, atol=1e-10)


@pytest.mark.parametrize(
    "call, expected",
    [
        (lambda: zs.gammaincc(-1.0, 1.0), np.nan),
        (lambda: zs.gammaincc(1.0, -1e-300), np.nan),
        (lambda: zs.gammaincc(0.0, 0.0), np.nan),
        (lambda: zs.gammaincc(0.0, 2.0), 0.0),
        (lambda: zs.gammaincc(np.nan, 2.0), np.nan),
        (lambda: zs.gammaincc(2.0, np.inf), 0.0),
        (lambda: zs.gammaincc(np.inf, 2.0), 1.0),
        (lambda: zs.gammaincc(3.0, 0.0), 1.0),
        (lambda: zs.gammainc(0.0, 2.0), 1.0),
        (lambda: zs.gammainc(2.0, np.inf), 1.0),
        (lambda: zs.betainc(0.0, 1.0, 0.5), np.nan),
        (lambda: zs.betainc(1.0, -2.0, 0.5), np.nan),
        (lambda: zs.betainc(1.0, 1.0, 1.5), np.nan),
        (lambda: zs.betainc(1.0, 1.0, np.nan), np.nan),
        (lambda: zs.betainc(np.inf, 1.0, 0.5), np.nan),
        (lambda: zs.betainc(2.0, 3.0, 0.0), 0.0),
        (lambda: zs.betainc(2.0, 3.0, 1.0), 1.0),
        (lambda: zs.gammaln(0.0), np.inf),
        (lambda: zs.gammaln(-3.0), np.inf),
        (lambda: zs.gammaln(np.inf), np.inf),
    ],
)
def test_domain_edges_give_scipy_values(call, expected):
    value = call()
    assert isinstance(value, np.float64)
    np.testing.assert_equal(value, expected)


def test_broadcasting_shapes_and_out():
    a = np.array([0.5, 1.0, 2.0])
    x = np.array([[0.1], [1.0]])
    assert zs.gammaincc(a, x).shape == (2, 3)
    assert zs.betainc(a, 2.0, x).shape == (2, 3)
    np.testing.assert_array_equal(zs.gammaincc(a, x), zs.gammaincc(np.broadcast_to(a, (2, 3)),
                                                                   np.broadcast_to(x, (2, 3))))
    out = np.empty((2, 3))
    assert zs.gammaincc(a, x, out=out) is out
    np.testing.assert_array_equal(out, zs.gammaincc(a, x))
    # Non-contiguous and integer input are converted.
    np.testing.assert_array_equal(zs.gammaln(np.arange(1, 9)[::2]), zs.gammaln([1.0, 3.0, 5.0, 7.0]))


@pytest.mark.parametrize(
    "call, error, text",
    [
        (lambda: zs.gammaincc("a", 1.0), TypeError, "gammaincc: a must be"),
        (lambda: zs.gammaln(np.array([1 + 2j])), TypeError, "gammaln: x must hold real numbers"),
        (lambda: zs.betainc([1.0, 2.0], [1.0, 2.0, 3.0], 0.5), ValueError, "broadcast"),
        (lambda: zs.gammaincc(1.0, [1.0, 2.0], out=np.empty(3)), ValueError, "out must be"),
        (lambda: zs.gammaincc(1.0, [1.0, 2.0], out=np.empty(2, np.float32)), ValueError, "out must"),
        (lambda: zs.gammaincc(139.0, [1.0, 139.0]), ArithmeticError,
         "gammaincc: a too large, ITMAX too small in routine gser at a=139, x=139"),
    ],
)
def test_bad_input(call, error, text):
    with pytest.raises(error, match=text.replace("(", r"\(")):
        call()


def test_empty_arrays_give_empty_results():
    assert zs.gammaincc([], []).shape == (0,)
    assert zs.gammaln(np.empty((0, 3))).shape == (0, 3)


def test_large_arrays_split_over_threads_give_the_same_bits_and_the_first_failure():
    rng = np.random.default_rng(2)
    a = rng.uniform(0.5, 40.0, 300_000)
    x = a * rng.uniform(0.0, 2.0, a.size)
    whole = zs.gammaincc(a, x)
    pieces = np.concatenate([zs.gammaincc(a[i:i + 5000], x[i:i + 5000])
                             for i in range(0, a.size, 5000)])
    assert whole.tobytes() == pieces.tobytes()
    a[[150_000, 290_000]] = [139.0, 150.0]
    x[[150_000, 290_000]] = [139.0, 150.0]
    with pytest.raises(ArithmeticError, match="at a=139, x=139$"):
        zs.gammaincc(a, x)
