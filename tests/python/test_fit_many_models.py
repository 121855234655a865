"""zel.fit.fit_many on every catalog model: each row is zel.fit.fit of that row with its own
p0, bounds and held parameters, bit for bit and field for field, whatever the threads; the
compact mode; per-row arguments checked before any row is fitted."""

import numpy as np
import pytest

import zel.fit as zf
from test_fit_models import CASES

ROWS = 12


def noisy_rows(f, truth, x, rows=ROWS, seed=3):
    """rows noisy copies of the curve, row 2 with a hole, row 5 with too few points left."""
    rng = np.random.default_rng(seed)
    y0 = f(x, *truth)
    Y = y0 + 0.02 * np.ptp(y0) * rng.standard_normal((rows, x.size))
    Y[2, 3] = np.nan
    Y[5, len(truth):] = np.nan
    return Y


def same_row(many, i, one):
    row = many[i]
    for name in ("params", "stderr", "covariance", "correlation", "ci_lower", "ci_upper",
                 "residuals"):
        assert getattr(row, name).tobytes() == getattr(one, name).tobytes(), name
    for name in ("chi_square", "initial_chi_square", "reduced_chi_square", "chi_square_pvalue",
                 "r_squared", "adjusted_r_squared", "aic", "bic"):
        assert np.float64(getattr(row, name)).tobytes() == \
            np.float64(getattr(one, name)).tobytes(), name
    assert (row.status, row.message, row.iterations, row.n_points) == \
        (one.status, one.message, one.iterations, one.n_points)
    # The columns of the block are the rows' fields.
    assert many.params[i].tobytes() == one.params.tobytes()
    assert many.covariance[i].tobytes() == one.covariance.tobytes()
    assert many.r_squared[i] == one.r_squared
    if isinstance(many, zf.CurveManyResult):
        assert many.message[i] == one.message


@pytest.mark.parametrize("name, f, truth, x", CASES, ids=[c[0] for c in CASES])
def test_every_row_is_the_fit_of_that_row(name, f, truth, x):
    Y = noisy_rows(f, truth, x)
    serial = zf.fit_many(name, x, Y, threads=1)
    wide = zf.fit_many(name, x, Y, threads=5)
    compact = zf.fit_many(name, x, Y, compact=True, threads=3)
    assert serial.params.shape == (ROWS, len(truth))
    for r in (wide, compact):
        assert r.params.tobytes() == serial.params.tobytes()
        assert r.stderr.tobytes() == serial.stderr.tobytes()
        assert r.chi_square.tobytes() == serial.chi_square.tobytes()
        assert r.status == serial.status
    assert serial.status[5] == "too few points" and np.isnan(serial.params[5]).all()
    # The sigmoid models give the bits of their own fits, which skip the catalog's refinement.
    one = dict(boltzmann=zf.fit_boltzmann, logistic=zf.fit_logistic).get(
        name, lambda x, y, **kw: zf.fit(name, x, y, **kw))
    for i in (0, 2, 7):
        expected = one(x, Y[i], nan_policy="omit")
        same_row(serial, i, expected)
        same_row(wide, i, expected)


def test_per_row_p0_bounds_and_fixed():
    name, f, truth, x = next(c for c in CASES if c[0] == "richards")
    Y = noisy_rows(f, truth, x)
    p0 = np.array([[1, 5, 2 + 0.1 * r, 1.5, 0.6] for r in range(ROWS)])
    lower = np.full((ROWS, 5), -np.inf)
    lower[:, 4] = 0.3
    upper = np.full(5, np.inf)  # one row for all, broadcast against the per-row lower
    fixed = np.zeros((ROWS, 5), bool)
    fixed[4:8, 0] = True
    many = zf.fit_many(name, x, Y, p0=p0, bounds=(lower, upper), fixed=fixed, threads=4)
    for i in (0, 4, 9):
        one = zf.fit(name, x, Y[i], p0=p0[i], bounds=(lower[i], upper), fixed=list(fixed[i]),
                     nan_policy="omit")
        same_row(many, i, one)
    assert (many.params[4:8, 0] == 1).all() and (many.stderr[4:8, 0] == 0).all()
    # A shared p0 with per-row held parameters.
    shared = zf.fit_many(name, x, Y, p0=p0[0], fixed=fixed, threads=2)
    one = zf.fit(name, x, Y[6], p0=p0[0], fixed=list(fixed[6]))
    same_row(shared, 6, one)


@pytest.mark.parametrize("model, fit_one", [("boltzmann", zf.fit_boltzmann),
                                            ("logistic", zf.fit_logistic)])
def test_sigmoid_models_keep_the_bits_of_their_own_fits(model, fit_one):
    x = np.linspace(-4, 4, 21) if model == "boltzmann" else np.geomspace(0.05, 50, 21)
    f = zf.boltzmann if model == "boltzmann" else zf.logistic
    rng = np.random.default_rng(5)
    Y = np.array([f(x, 1, 5, 0.3 * k if model == "boltzmann" else 1 + 0.3 * k, 0.8 + 0.05 * k)
                  for k in range(10)]) + 0.01 * rng.standard_normal((10, 21))
    Y[3, 4] = np.nan
    plain = zf.fit_many(model, x, Y)
    compact = zf.fit_many(model, x, Y, compact=True, threads=2)
    for field in ("params", "stderr", "chi_square"):
        assert getattr(compact, field).tobytes() == getattr(plain, field).tobytes()
    assert compact.status == plain.status
    start = np.array([fit_one(x, row, nan_policy="omit").params for row in Y]) * 1.01
    per_row = zf.fit_many(model, x, Y, p0=start, threads=3)
    for i in (0, 3):
        one = fit_one(x, Y[i], p0=start[i], nan_policy="omit")
        assert per_row.params[i].tobytes() == one.params.tobytes()
        assert per_row.covariance[i].tobytes() == one.covariance.tobytes()
        assert per_row.r_squared[i] == one.r_squared
        assert per_row.status[i] == one.status


def test_compact_keeps_parameters_errors_chi_square_and_status_only():
    name, f, truth, x = next(c for c in CASES if c[0] == "gaussian")
    Y = noisy_rows(f, truth, x[:21], rows=64)
    r = zf.fit_many(name, x[:21], Y, compact=True)
    assert r.compact and "compact=True" in repr(r)
    for field in ("covariance", "ci_lower", "r_squared", "message", "n_points"):
        with pytest.raises(AttributeError, match="compact"):
            getattr(r, field)
    with pytest.raises(AttributeError, match="compact"):
        r[0]
    # Views of the result's storage: no copy on access, read-only.
    assert np.shares_memory(r.params, r.params) and not r.params.flags.writeable
    held = r.params.nbytes + r.stderr.nbytes + r.chi_square.nbytes + 4 * len(r)
    assert held / len(r) <= 2 * Y[0].nbytes


@pytest.mark.parametrize("kwargs, match", [
    (dict(p0=np.ones((3, 4))), r"p0 must have shape \(4,\) or \(12, 4\)"),
    (dict(fixed=np.ones((12, 3), bool)), r"fixed must have shape"),
    (dict(bounds=(np.zeros((12, 4)), -np.ones(4))), r"row 0: bounds of y0 must satisfy"),
    (dict(p0=np.full((12, 4), 5.0), bounds=(np.zeros((12, 4)), np.full((12, 4), 4.0))),
     r"row 0: p0\[0\] \(y0\) = 5 must be finite and inside"),
    (dict(fixed=np.ones((12, 4), bool)), r"row 0: fixed and equal bounds hold every parameter"),
])
def test_per_row_arguments_are_checked_before_any_row(kwargs, match):
    name, f, truth, x = next(c for c in CASES if c[0] == "gaussian")
    Y = noisy_rows(f, truth, x)
    with pytest.raises(ValueError, match=match):
        zf.fit_many(name, x, Y, **kwargs)


@pytest.mark.parametrize("compact", [False, True])
def test_results_pickle_and_copy(compact):
    import copy
    import pickle
    name, f, truth, x = next(c for c in CASES if c[0] == "weibull2")
    Y = noisy_rows(f, truth, x)
    r = zf.fit_many(name, x, Y, compact=compact)
    for back in (pickle.loads(pickle.dumps(r)), copy.deepcopy(r)):
        assert back.compact == compact and back.parameter_names == r.parameter_names
        assert back.params.tobytes() == r.params.tobytes() and back.status == r.status
        if not compact:
            assert back.covariance.tobytes() == r.covariance.tobytes()
            assert back.message == r.message
            same_row(back, 3, r[3])
            assert back[3].predict(x[:3])[0].tobytes() == r[3].predict(x[:3])[0].tobytes()
    # A pickle whose fields do not fit its shape is refused, not read past.
    state = r.__getstate__()
    bad = state[:6] + (state[6][:-8],) + state[7:]
    with pytest.raises(ValueError, match="params"):
        zf.CurveManyResult.__new__(zf.CurveManyResult).__setstate__(bad)
