"""zel.special: the SciPy-named ufuncs (their NumPy behaviour and SciPy's edge conventions) and
the specified routines under their own names (gammp, gammq, betai, gammln)."""

import pickle
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest
import scipy.special as sp

import zel.special as zs

UFUNCS = ["gammainc", "gammaincc", "gammaincinv", "gammainccinv", "gammaln", "betainc",
          "betaincinv"]


# ---- The SciPy-named ufuncs ---------------------------------------------------------------------

@pytest.mark.parametrize("name", UFUNCS)
def test_ufuncs_have_scipys_loops_and_pickle_by_reference(name):
    ours, theirs = getattr(zs, name), getattr(sp, name)
    assert isinstance(ours, np.ufunc)
    assert (ours.nin, ours.nout, ours.types) == (theirs.nin, theirs.nout, theirs.types)
    assert pickle.loads(pickle.dumps(ours)) is ours


@pytest.mark.parametrize("name", UFUNCS)
@pytest.mark.parametrize("dtype", [np.float32, np.float64, np.int8, np.int64, np.uint16, bool])
def test_result_types_follow_scipy(name, dtype):
    args = {"gammaln": [3], "betainc": [2, 3, 0], "betaincinv": [2, 3, 1]}.get(name, [2, 1])
    ours, theirs = getattr(zs, name), getattr(sp, name)
    scalars = [np.array(v).astype(dtype)[()] for v in args]
    arrays = [np.full((2, 1), v).astype(dtype) for v in args]
    for inputs in (scalars, arrays, args):
        got, want = ours(*inputs), theirs(*inputs)
        assert type(got) is type(want) and np.asarray(got).dtype == np.asarray(want).dtype
        np.testing.assert_allclose(got, want, rtol=1e-6)


def test_broadcasting_out_where_and_float32_rounding():
    a = np.array([0.5, 1.0, 2.0])
    x = np.array([[0.1], [1.0]])
    assert zs.gammaincc(a, x).shape == (2, 3)
    assert zs.betainc(a, 2.0, x).shape == (2, 3)
    out = np.full((2, 3), -1.0)
    assert zs.gammaincc(a, x, out=out) is out
    np.testing.assert_array_equal(out, zs.gammaincc(a, x))
    masked = np.full((2, 3), -1.0)
    zs.gammainc(a, x, out=masked, where=a > 0.7)
    np.testing.assert_array_equal(masked[:, 0], [-1.0, -1.0])
    np.testing.assert_array_equal(masked[:, 1:], zs.gammainc(a, x)[:, 1:])
    # float32 is computed in double and rounded once.
    a32 = np.geomspace(0.01, 300, 50, dtype=np.float32)
    got = zs.gammaincc(a32, a32 * np.float32(1.1))
    assert got.dtype == np.float32
    np.testing.assert_array_equal(got, zs.gammaincc(a32.astype(float), (a32 * np.float32(1.1)).astype(float)).astype(np.float32))
    # Strided and reversed views.
    v = np.linspace(0.5, 30.0, 40)
    np.testing.assert_array_equal(zs.gammaln(v[::-3]), zs.gammaln(v[::-3].copy()))
    assert zs.gammainc([], []).shape == (0,)


def test_thread_pool_over_slices_gives_the_one_thread_bits():
    rng = np.random.default_rng(3)
    a = rng.uniform(0.5, 500.0, 40_000)
    x = a * rng.uniform(0.5, 1.5, a.size)
    whole = zs.gammaincc(a, x)
    with ThreadPoolExecutor(4) as pool:
        parts = list(pool.map(lambda i: zs.gammaincc(a[i:i + 5000], x[i:i + 5000]),
                              range(0, a.size, 5000)))
    assert np.concatenate(parts).tobytes() == whole.tobytes()


INF, NAN = np.inf, np.nan
EDGES = [
    ("gammainc", (0, 0)), ("gammainc", (0, 1)), ("gammainc", (-1, 1)), ("gammainc", (1, -1)),
    ("gammainc", (INF, 1)), ("gammainc", (INF, INF)), ("gammainc", (1, INF)), ("gammainc", (3, 0)),
    ("gammainc", (NAN, 1)), ("gammainc", (-0.0, 1)), ("gammainc", (1e300, 1e300)),
    ("gammaincc", (0, 1)), ("gammaincc", (INF, 0)), ("gammaincc", (0, INF)), ("gammaincc", (2, INF)),
    ("gammaincc", (INF, 2)), ("gammaincc", (3, 0)), ("gammaincc", (0, 0)),
    ("gammaincinv", (1, 0)), ("gammaincinv", (1, 1)), ("gammaincinv", (0, 0.5)),
    ("gammaincinv", (0, 1)), ("gammaincinv", (INF, 0)), ("gammaincinv", (INF, 1)),
    ("gammaincinv", (-1, 0)), ("gammaincinv", (1, 1.5)), ("gammaincinv", (1, NAN)),
    ("gammainccinv", (1, 0)), ("gammainccinv", (1, 1)), ("gammainccinv", (0, 0.5)),
    ("gammainccinv", (0, 0)), ("gammainccinv", (INF, 1)), ("gammainccinv", (-1, 1)),
    ("betainc", (0, 1, 0.5)), ("betainc", (1, 0, 0.5)), ("betainc", (INF, 1, 0.5)),
    ("betainc", (1, INF, 0)), ("betainc", (2, 3, 0)), ("betainc", (2, 3, 1)),
    ("betainc", (1, 1, 1.5)), ("betainc", (1, 1, NAN)), ("betainc", (1, -2, 0.5)),
    ("betaincinv", (2, 3, 0)), ("betaincinv", (2, 3, 1)), ("betaincinv", (0, 3, 0)),
    ("betaincinv", (INF, 3, 0)), ("betaincinv", (2, INF, 1)), ("betaincinv", (0, 0, 0.5)),
    ("betaincinv", (2, 3, NAN)),
    ("gammaln", (0.0,)), ("gammaln", (-0.0,)), ("gammaln", (-3.0,)), ("gammaln", (INF,)),
    ("gammaln", (-INF,)), ("gammaln", (NAN,)), ("gammaln", (1.0,)), ("gammaln", (2.0,)),
    ("gammaln", (1e308,)),
]


@pytest.mark.parametrize("name, args", EDGES, ids=lambda v: str(v))
def test_domain_edges_give_scipys_values(name, args):
    got = getattr(zs, name)(*args)
    assert isinstance(got, np.float64)
    np.testing.assert_equal(got, getattr(sp, name)(*args))


# Where SciPy's own answer is wrong, the true value (mpmath at 40 digits, or the closed form).
CORRECTED = [
    ("gammaincinv", (1e-320, 0.5), 0.0),           # 0.5 ** (1 / a) underflows; SciPy: nan
    ("gammainccinv", (1e-320, 0.5), 0.0),           # SciPy: nan
    ("betainc", (1e-320, 1e-320, 0.5), 0.5),        # symmetry; SciPy: nan
    ("betaincinv", (2, 3, 1.5), NAN),               # outside the domain; SciPy: 1.0
    ("betaincinv", (2, 3, -0.5), NAN),              # SciPy: 0.0
    ("gammaln", (-1e-320,), 736.8272408909739),     # -log(1e-320); SciPy: inf
]


@pytest.mark.parametrize("name, args, expected", CORRECTED, ids=lambda v: str(v))
def test_where_scipy_fails_the_true_value(name, args, expected):
    np.testing.assert_allclose(getattr(zs, name)(*args), expected, rtol=1e-12)


def test_huge_betainc_parameters():
    # mpmath at 40 digits (quadrature about the mean); SciPy gives 229.95 at the first point, NaN
    # at the last two. I at the mean of a symmetric case is 1/2.
    cases = [((1e15, 3e15, 0.25), 0.5000000024278854), ((1e20, 1e20, 0.5), 0.5),
             ((1e300, 1e300, 0.5), 0.5), ((1e308, 1e308, 0.5), 0.5)]
    for args, expected in cases:
        np.testing.assert_allclose(zs.betainc(*args), expected, rtol=4e-16)


def test_the_reported_failures_of_the_specified_routines_are_gone():
    # chi-square p-values of 1 to 1000 degrees of freedom near the median: no exception, and
    # a = x = 121.5 (243 degrees of freedom) among them.
    dof = np.arange(1, 1001)
    stat = dof * np.random.default_rng(5).uniform(0.8, 1.2, (5, dof.size))
    q = zs.gammaincc(dof / 2, stat / 2)
    assert np.all((q > 0) & (q < 1))
    np.testing.assert_allclose(zs.gammaincc(121.5, 121.5), 0.4879351989590961, rtol=4e-16)
    assert 0 <= zs.gammaincc(1e-20, 0.5) and zs.gammainc(1e-20, 0.5) <= 1
    np.testing.assert_allclose(zs.gammaincc(1.65e-12, 3.0), 2.1529828805492482e-14, rtol=1e-15)


def test_bad_types_raise_type_error():
    with pytest.raises(TypeError):
        zs.gammainc("a", 1.0)
    with pytest.raises(TypeError):
        zs.gammaln(np.array([1 + 2j]))
    with pytest.raises(ValueError):
        zs.betainc([1.0, 2.0], [1.0, 2.0, 3.0], 0.5)


# ---- The specified routines ---------------------------------------------------------------------

# ln Gamma of the library carries about 1e-10, which the incomplete functions inherit through
# their prefactor exp(a ln x - x - ln Gamma(a)).
RTOL = 1e-9


def test_specified_routines_agree_with_scipy_to_their_accuracy():
    a = np.geomspace(0.02, 90.0, 37)[:, None]
    x = np.concatenate([[0.0], np.geomspace(2e-3, 250.0, 53)])[None, :]
    np.testing.assert_allclose(zs.gammq(a, x), sp.gammaincc(a, x), rtol=RTOL, atol=1e-300)
    np.testing.assert_allclose(zs.gammp(a, x), sp.gammainc(a, x), rtol=RTOL, atol=1e-300)
    a = np.geomspace(0.07, 40.0, 19)[:, None, None]
    b = np.geomspace(0.07, 40.0, 17)[None, :, None]
    x = np.linspace(0.0, 1.0, 23)[None, None, :]
    np.testing.assert_allclose(zs.betai(a, b, x), sp.betainc(a, b, x), rtol=RTOL, atol=1e-300)
    x = np.concatenate([np.geomspace(1e-6, 1e6, 101), -np.linspace(0.013, 30.7, 89)])
    np.testing.assert_allclose(zs.gammln(x), sp.gammaln(x), rtol=1e-10, atol=1e-10)


@pytest.mark.parametrize(
    "call, expected",
    [
        (lambda: zs.gammq(-1.0, 1.0), np.nan),
        (lambda: zs.gammq(0.0, 0.0), np.nan),
        (lambda: zs.gammq(0.0, 2.0), 0.0),
        (lambda: zs.gammq(2.0, np.inf), 0.0),
        (lambda: zs.gammq(np.inf, 2.0), 1.0),
        (lambda: zs.gammp(0.0, 2.0), 1.0),
        (lambda: zs.gammp(2.0, np.inf), 1.0),
        (lambda: zs.betai(0.0, 1.0, 0.5), np.nan),
        (lambda: zs.betai(1.0, 1.0, 1.5), np.nan),
        (lambda: zs.betai(2.0, 3.0, 1.0), 1.0),
        (lambda: zs.gammln(0.0), np.inf),
        (lambda: zs.gammln(-3.0), np.inf),
    ],
)
def test_specified_routines_domain_edges(call, expected):
    value = call()
    assert isinstance(value, np.float64)
    np.testing.assert_equal(value, expected)


@pytest.mark.parametrize(
    "call, error, text",
    [
        (lambda: zs.gammq("a", 1.0), TypeError, "gammq: a must be"),
        (lambda: zs.gammln(np.array([1 + 2j])), TypeError, "gammln: x must hold real numbers"),
        (lambda: zs.betai([1.0, 2.0], [1.0, 2.0, 3.0], 0.5), ValueError, "broadcast"),
        (lambda: zs.gammq(1.0, [1.0, 2.0], out=np.empty(3)), ValueError, "out must be"),
        (lambda: zs.gammq(1.0, 1.0, workers=0), ValueError, "gammq: workers must be -1 or a"),
        (lambda: zs.gammq(1.0, 1.0, workers=1.5), TypeError, "gammq: workers must be an int"),
        (lambda: zs.gammq(139.0, [1.0, 139.0]), ArithmeticError,
         "gammq: a too large, ITMAX too small in routine gser at a=139, x=139"),
    ],
)
def test_specified_routines_bad_input(call, error, text):
    with pytest.raises(error, match=text.replace("(", r"\(")):
        call()


def test_specified_routines_on_threads_give_the_same_bits_and_the_first_failure():
    rng = np.random.default_rng(2)
    a = rng.uniform(0.5, 40.0, 300_000)
    x = a * rng.uniform(0.0, 2.0, a.size)
    one = zs.gammq(a, x)
    assert zs.gammq(a, x, workers=-1).tobytes() == one.tobytes()
    a[[150_000, 290_000]] = [139.0, 150.0]
    x[[150_000, 290_000]] = [139.0, 150.0]
    with pytest.raises(ArithmeticError, match="at a=139, x=139$"):
        zs.gammq(a, x, workers=4)
