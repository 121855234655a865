"""The modern fitting layer in Python: zel.fit.fit_boltzmann, fit_logistic, fit_many,
zel.stats.linregress, weighted_linregress, cosinor and zel.dask.fit_many."""

import numpy as np
import pytest
import scipy.stats
import statsmodels.api as sm
from hypothesis import given, settings, strategies as st
from scipy.optimize import curve_fit

import zel.fit as zf
import zel.stats as zt


def boltzmann(x, a1, a2, x0, dx):
    return a1 + (a2 - a1) / (1 + np.exp(-(x - x0) / dx))


def logistic(x, a1, a2, x0, p):
    return a2 + (a1 - a2) / (1 + (x / x0) ** p)


RNG = np.random.default_rng(2019)
X = np.linspace(-4, 4, 25)
Y = boltzmann(X, 1.0, 5.0, 0.3, 0.8) + RNG.normal(0, 0.08, X.size)
SIGMA = 0.05 + 0.05 * np.abs(X) / 4


def block(rows=40, cols=21, seed=7):
    rng = np.random.default_rng(seed)
    x = np.linspace(-5, 5, cols)
    centres = rng.uniform(-1, 1, rows)
    Yb = boltzmann(x[None, :], 2.0, 5.0, centres[:, None], 0.7) + rng.normal(0, 0.05, (rows, cols))
    return x, Yb


@pytest.mark.parametrize("model, f, x, true, sigma, absolute", [
    ("boltzmann", boltzmann, X, (1.0, 5.0, 0.3, 0.8), None, False),
    ("boltzmann", boltzmann, X, (1.0, 5.0, 0.3, 0.8), SIGMA, False),
    ("boltzmann", boltzmann, X, (1.0, 5.0, 0.3, 0.8), SIGMA, True),
    ("logistic", logistic, np.geomspace(0.1, 100, 30), (0.5, 8.0, 5.0, 1.7), None, False),
])
def test_fit_matches_curve_fit(model, f, x, true, sigma, absolute):
    rng = np.random.default_rng(3)
    y = f(x, *true) + rng.normal(0, 0.05, x.size)
    r = getattr(zf, "fit_" + model)(x, y, sigma=sigma, absolute_sigma=absolute)
    popt, pcov = curve_fit(f, x, y, p0=np.array(true) * 1.05, sigma=sigma, absolute_sigma=absolute,
                           method="lm", ftol=1e-15, xtol=1e-15, gtol=0.0, maxfev=100000)
    assert r.converged, r.message
    np.testing.assert_allclose(r.params, popt, rtol=1e-7)
    np.testing.assert_allclose(r.covariance, pcov, rtol=1e-5, atol=1e-5 * np.abs(pcov).max())
    np.testing.assert_allclose(r.stderr, np.sqrt(np.diag(pcov)), rtol=1e-5)
    resid = y - f(x, *popt)
    np.testing.assert_allclose(r.residuals, resid, rtol=0, atol=1e-7 * np.abs(y).max())


def test_result_table_bands_and_ecx():
    r = zf.fit_boltzmann(X, Y)
    table = r.summary()
    for name in ("A1", "A2", "X0", "dx", "95% lower", "R^2"):
        assert name in table
    y, lo, hi = r.predict(X)
    yp, plo, phi = r.predict(X, band="prediction")
    np.testing.assert_array_equal(y, yp)
    assert np.all(lo < y) and np.all(phi - yp > hi - y)
    ec50, se = r.effective_x(0.5)
    assert ec50 == r.params[2] and se == pytest.approx(r.stderr[2], rel=1e-12)
    assert r.ci_lower[2] < ec50 < r.ci_upper[2]
    assert "FitResult(model='boltzmann'" in repr(r)


def test_fixed_parameters_and_bounds():
    r = zf.fit_boltzmann(X, Y, p0=[1, 5, 0, 1], fixed=[True, False, False, False])
    assert r.params[0] == 1.0 and r.stderr[0] == 0.0 and r.dof == X.size - 3
    b = zf.fit_boltzmann(X, Y, bounds=([-np.inf, -np.inf, -np.inf, 0.1], [np.inf, np.inf, np.inf, 0.5]))
    assert b.params[3] == 0.5 and b.converged


def test_fit_many_is_one_fit_per_row_whatever_the_threads():
    x, Yb = block()
    Yb[3, ::4] = np.nan
    Yb[5, 2] = np.inf
    serial = [zf.fit_boltzmann(x, row, nan_policy="omit") if i != 5 else None
              for i, row in enumerate(Yb)]
    for threads in (1, 2, 15):
        many = zf.fit_many("boltzmann", x, Yb, threads=threads)
        assert many.status[5] == "non-finite data" and np.isnan(many.params[5]).all()
        for i, one in enumerate(serial):
            if one is None:
                continue
            assert many.params[i].tobytes() == one.params.tobytes()
            assert many[i].covariance.tobytes() == one.covariance.tobytes()
            assert many[i].residuals.tobytes() == one.residuals.tobytes()
            assert many[i].message == one.message
            for field in ("covariance", "ci_lower", "chi_square", "aic", "dof", "evaluations"):
                assert np.asarray(getattr(many, field)[i]).tobytes() == \
                    np.asarray(getattr(one, field)).astype(getattr(many, field).dtype).tobytes(), field


@settings(max_examples=25)
@given(gaps=st.lists(st.integers(0, 20), max_size=12), threads=st.integers(1, 6),
       seed=st.integers(0, 1000))
def test_fit_many_with_random_gaps_equals_row_fits(gaps, threads, seed):
    x, Yb = block(rows=6, seed=seed)
    for k, g in enumerate(gaps):
        Yb[k % 6, g] = np.nan
    many = zf.fit_many("boltzmann", x, Yb, threads=threads)
    for i, row in enumerate(Yb):
        if np.count_nonzero(~np.isnan(row)) <= 4:
            assert many.status[i] == "too few points"
            continue
        one = zf.fit_boltzmann(x, row, nan_policy="omit")
        assert many.params[i].tobytes() == one.params.tobytes()
        assert many.status[i] == one.status


def test_fit_many_progress_bar(capsys):
    pytest.importorskip("tqdm")
    x, Yb = block(rows=30)
    many = zf.fit_many("boltzmann", x, Yb, progress=True)
    assert many.converged.all()
    assert "fit_many" in capsys.readouterr().err


def test_fit_many_stops_on_ctrl_c():
    # SIGINT arrives while the rows are being fitted: KeyboardInterrupt, long before the end. Noise
    # makes slow fits (about 35 us each, many at the iteration limit): 10^5 rows take seconds.
    import os, signal, threading, time
    x = np.linspace(-5, 5, 21)
    Y = np.random.default_rng(3).normal(size=(100000, 21))
    timer = threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT))
    start = time.perf_counter()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            zf.fit_many("boltzmann", x, Y, threads=1)
    finally:
        timer.cancel()
    assert time.perf_counter() - start < 1.5


def test_linregress_matches_scipy():
    x = np.sort(RNG.uniform(0, 10, 50))
    y = 2.0 - 0.3 * x + RNG.normal(0, 0.5, x.size)
    r = zt.linregress(x, y)
    ref = scipy.stats.linregress(x, y)
    for name in ("slope", "intercept", "rvalue", "pvalue", "stderr", "intercept_stderr"):
        assert getattr(r, name) == pytest.approx(getattr(ref, name), rel=1e-12), name
    w = zt.weighted_linregress(x, y, np.full(x.size, 0.5))
    assert w.slope == pytest.approx(ref.slope, rel=1e-12)
    assert w.stderr == pytest.approx(ref.stderr, rel=1e-12)


@pytest.mark.parametrize("phase", [30.0, 150.0, -150.0, -30.0])
def test_cosinor_matches_ols_in_every_quadrant(phase):
    t = np.sort(RNG.uniform(0, 72, 80))
    w = 2 * np.pi / 24
    y = 10 + 3 * np.cos(w * t - np.radians(phase)) + RNG.normal(0, 0.5, t.size)
    r = zt.cosinor(t, y, 24.0)
    ols = sm.OLS(y, np.column_stack([np.ones_like(t), np.cos(w * t), np.sin(w * t)])).fit()
    np.testing.assert_allclose(r.params, ols.params, rtol=1e-10)
    np.testing.assert_allclose(r.bse, ols.bse, rtol=1e-10)
    np.testing.assert_allclose(r.tvalues, ols.tvalues, rtol=1e-10)
    np.testing.assert_allclose(r.pvalues, ols.pvalues, rtol=1e-10)
    assert r.fvalue == pytest.approx(ols.fvalue, rel=1e-10)
    h = r.harmonics[0]
    assert abs((h.acrophase - phase + 180) % 360 - 180) < 5
    assert np.sign(np.cos(np.radians(h.acrophase))) == np.sign(np.cos(np.radians(phase)))
    assert np.sign(np.sin(np.radians(h.acrophase))) == np.sign(np.sin(np.radians(phase)))
    assert 0 <= h.peak_time < 24


@pytest.mark.parametrize("call, error, text", [
    (lambda: zf.fit_boltzmann(X, Y[:-1]), ValueError, "x and y must have the same length"),
    (lambda: zf.fit_boltzmann(X[:4], Y[:4]), ValueError, "at least 5 points"),
    (lambda: zf.fit_boltzmann(X, np.where(X > 0, np.nan, Y)), ValueError, "data must be finite"),
    (lambda: zf.fit_boltzmann(X, Y, sigma=-SIGMA), ValueError, "sigma must be > 0"),
    (lambda: zf.fit_boltzmann(X, Y, p0=[1, 2, 3]), ValueError, "p0 must hold 4 values"),
    (lambda: zf.fit_boltzmann(X, Y, p0=[1, 5, 0, 9], bounds=(-10, 2)), ValueError, "outside its bounds"),
    (lambda: zf.fit_boltzmann(X, Y, bounds=(1, 0)), ValueError, "lower <= upper"),
    (lambda: zf.fit_boltzmann(X, Y, fixed=[True] * 4), ValueError, "none is left to fit"),
    (lambda: zf.fit_boltzmann(X, Y, bounds=([1, 5, 0, 1], [1, 5, 0, 1])), ValueError,
     "none is left to fit"),
    (lambda: zf.fit_boltzmann(X, Y, nan_policy="propagate"), NotImplementedError, "propagate"),
    (lambda: zf.fit_boltzmann(X, ["a"] * X.size), TypeError, "y must"),
    (lambda: zf.fit_logistic(X, Y), ValueError, "needs x > 0"),
    (lambda: zf.fit_boltzmann(X, Y).predict(X, band="wide"), ValueError, "band must be"),
    (lambda: zf.fit_boltzmann(X, Y).effective_x(1.5), ValueError, "fraction must be in (0, 1)"),
    (lambda: zf.fit_many("gompertz", X, Y[None, :]), ValueError, "model must be"),
    (lambda: zf.fit_many("boltzmann", X, Y), ValueError, "Y must be two-dimensional"),
    (lambda: zf.fit_many("boltzmann", X[:-1], Y[None, :]), ValueError, "x must have shape"),
    (lambda: zt.linregress([1], [3]), ValueError, "at least 2 points"),
    (lambda: zt.linregress([1, 1, 1], [3, 4, 5]), ValueError, "x has no spread"),
    (lambda: zt.linregress([1, 2, 3], [3, 4, 5], alternative="lesser"), ValueError, "alternative"),
    (lambda: zt.weighted_linregress([1, 2, 3], [3, 4, 5], [1, 0, 1]), ValueError, "sigma must be"),
    (lambda: zt.cosinor(X, Y, 0.0), ValueError, "period must be finite and > 0"),
    (lambda: zt.cosinor(X, Y, 24.0, harmonics=0), ValueError, "harmonics"),
    (lambda: zt.cosinor(X[:4], Y[:4], 24.0, harmonics=2), ValueError, "at least 2K + 2 points"),
    (lambda: zt.cosinor(np.arange(5.0) * 24, Y[:5], 24.0), ArithmeticError, "cannot separate"),
])
def test_bad_input(call, error, text):
    with pytest.raises(error, match=None) as info:
        call()
    assert text in str(info.value)


def test_dask_cluster_gives_the_serial_bits():
    distributed = pytest.importorskip("distributed")
    da = pytest.importorskip("dask.array")
    import dask
    import zel.dask

    x, Yb = block(rows=64, seed=11)
    Yb[7, 3:9] = np.nan
    serial = zf.fit_many("boltzmann", x, Yb, threads=1)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster):
        out = zel.dask.fit_many("boltzmann", x, da.from_array(Yb, chunks=(9, 21)))
        params, stderr, status = dask.compute(out["params"], out["stderr"], out["status_code"])
    assert params.tobytes() == serial.params.tobytes()
    assert stderr.tobytes() == serial.stderr.tobytes()
    np.testing.assert_array_equal(status, serial.status_code)
    print(f"dask LocalCluster, 2 worker processes: {Yb.shape[0]} curves in "
          f"{len(da.from_array(Yb, chunks=(9, 21)).chunks[0])} blocks, identical bits")


@pytest.mark.parametrize("script, picture", [("dose_response.py", "fitting_dose_response.png"),
                                             ("cosinor_days.py", "fitting_cosinor.png")])
def test_fitting_examples_run_and_draw(script, picture, tmp_path):
    import importlib.util
    import os
    import subprocess
    import sys
    from pathlib import Path

    path = Path(__file__).resolve().parents[2] / "examples" / "fitting" / script
    run = subprocess.run([sys.executable, str(path), str(tmp_path)], capture_output=True, text=True,
                         timeout=120, env=dict(os.environ, MPLBACKEND="Agg"))
    assert run.returncode == 0, run.stderr
    if importlib.util.find_spec("matplotlib"):
        assert (tmp_path / picture).stat().st_size > 10000


def test_fit_many_takes_x_and_sigma_only_in_the_documented_shapes():
    x = np.linspace(-4, 4, 8)
    Y = np.array([boltzmann(x, 1.0, 5.0, c, 0.8) for c in (-0.5, 0.5)])
    ok = zf.fit_many("boltzmann", x, Y, sigma=np.full(8, 0.1))
    same = zf.fit_many("boltzmann", np.tile(x, (2, 1)), Y, sigma=np.full((2, 8), 0.1))
    np.testing.assert_array_equal(ok.params, same.params)
    bad = [("x", x.reshape(2, 4), None, "(2, 4)"),
           ("x", np.tile(x, 2), None, "(16,)"),
           ("x", np.tile(x, (3, 1)), None, "(3, 8)"),
           ("sigma", x, np.full((8, 2), 0.1), "(8, 2)"),
           ("sigma", x, np.full(16, 0.1), "(16,)")]
    for name, xb, sb, shape in bad:
        with pytest.raises(ValueError) as info:
            zf.fit_many("boltzmann", xb, Y, sigma=sb)
        assert str(info.value) == (f"fit_many: {name} must have shape (8,) or Y's shape (2, 8), "
                                   f"got {shape}")
