"""zel.dask.fit_many on catalog models: every field of the serial zel.fit.fit_many, bit for bit,
whatever the chunking, with per-row p0, bounds and held parameters as NumPy or Dask arrays."""

import numpy as np
import pytest

import zel.fit as zf

da = pytest.importorskip("dask.array")
dask = pytest.importorskip("dask")
import zel.dask  # noqa: E402


def gaussian_rows(rows=30, cols=41, seed=1):
    x = np.linspace(-3, 5, cols)
    rng = np.random.default_rng(seed)
    centres = np.linspace(0, 2, rows)[:, None]
    Y = 0.2 + 3 * np.exp(-(x - centres) ** 2 / 1.62) + 0.01 * rng.standard_normal((rows, cols))
    Y[3, 5] = np.nan
    Y[7, :38] = np.nan
    return x, Y


def same(field, lazy, serial):
    serial = np.asarray(serial, dtype=lazy.dtype)
    if lazy.dtype == object:
        assert list(lazy) == list(serial), field
    else:
        assert lazy.shape == serial.shape and lazy.tobytes() == serial.tobytes(), field


@pytest.mark.parametrize("chunks", [7, 30])
def test_every_field_is_the_serial_fit_many(chunks):
    x, Y = gaussian_rows()
    p0 = np.tile([0.2, 3, 1, 0.9], (30, 1))
    p0[:, 2] = np.linspace(0, 2, 30)
    fixed = np.zeros((30, 4), bool)
    fixed[10:15, 0] = True
    lower = np.full((30, 4), -np.inf)
    lower[:, 3] = 0.5
    serial = zf.fit_many("gaussian", x, Y, p0=p0, fixed=fixed, bounds=(lower, np.inf))
    out = zel.dask.fit_many("gaussian", x, da.from_array(Y, chunks=(chunks, 41)),
                            p0=da.from_array(p0, chunks=(11, 4)), fixed=fixed,
                            bounds=(lower, np.inf), threads=2)
    (computed,) = dask.compute(out)
    assert set(computed) >= {"params", "stderr", "covariance", "ci_lower", "ci_upper",
                             "chi_square", "r_squared", "aic", "bic", "status_code", "message"}
    for field, value in computed.items():
        same(field, value, getattr(serial, field))
    assert computed["status_code"][7] == zf.FIT_STATUS.index("too few points")


def test_sigmoid_rows_keep_the_sigmoid_bits_and_x_per_row():
    x = np.linspace(-4, 4, 21)
    rng = np.random.default_rng(2)
    Y = np.array([zf.boltzmann(x, 1, 5, c, 0.8) for c in np.linspace(-1, 1, 16)])
    Y += 0.01 * rng.standard_normal(Y.shape)
    Y[4, 2:6] = np.nan
    X = np.tile(x, (16, 1))
    serial = zf.fit_many("boltzmann", x, Y)
    out = zel.dask.fit_many("boltzmann", da.from_array(X, chunks=(5, 21)),
                            da.from_array(Y, chunks=(5, 21)))
    (computed,) = dask.compute(out)
    for field in ("params", "stderr", "covariance", "ci_lower", "chi_square", "r_squared",
                  "aic", "n_points", "iterations", "status_code"):
        same(field, computed[field], getattr(serial, field))
    assert list(computed["message"]) == [serial[i].message for i in range(16)]


def test_compact_and_bad_shapes():
    x, Y = gaussian_rows(rows=12)
    out = zel.dask.fit_many("gaussian", x, da.from_array(Y, chunks=(5, 41)), compact=True)
    assert set(out) == {"params", "stderr", "chi_square", "status_code", "converged"}
    serial = zf.fit_many("gaussian", x, Y, compact=True)
    (computed,) = dask.compute(out)
    for field, value in computed.items():
        same(field, value, getattr(serial, field))
    with pytest.raises(ValueError, match=r"x must have shape \(41,\) or Y's shape"):
        zel.dask.fit_many("gaussian", x[:-1], da.from_array(Y))
    with pytest.raises(ValueError, match=r"p0 must have shape \(4,\) or \(12, 4\)"):
        zel.dask.fit_many("gaussian", x, da.from_array(Y), p0=np.ones((3, 4)))
    with pytest.raises(ValueError, match="p0"):
        zel.dask.fit_many("gaussian", x, da.from_array(Y), bounds=(0, 1), p0=[5, 5, 5, 5])
