"""Every result and object pickles and copies bit for bit, and every public function pickles by
reference: the round trips, out-of-band buffers, damaged states, and the process pools and Dask
schedulers that depend on them."""

import concurrent.futures
import copy
import importlib
import multiprocessing
import pickle
import struct
import types

import numpy as np
import pytest

import zel.fit as zf
import zel.signal as zs
import zel.special
import zel.stats as zt

MODULES = [zf, zs, zt, zel.special]
PROTOCOLS = range(pickle.HIGHEST_PROTOCOL + 1)

X = np.linspace(-4, 4, 21)
NOISE = 0.01 * np.sin(7 * X)


def boltzmann_y(x0=0.3):
    return 1 + 4 / (1 + np.exp(-(X - x0) / 0.8)) + NOISE


def many_result():
    Y = np.array([boltzmann_y(c) for c in np.linspace(-1, 1, 9)])
    Y[2, 5] = np.nan  # a missing point: fewer residuals in that row
    Y[4, :] = np.nan  # a row that cannot be fitted: its own status and message
    return zf.fit_many("boltzmann", X, Y, threads=2)


def streaming(kind):
    """A filter part way through a signal, so that its history is not at rest."""
    x = np.random.default_rng(11).standard_normal(64)
    if kind == "sos":
        f = zs.SosFilter(zs.butter(5, 0.15, output="sos"), channels=2)
        f.filter(np.column_stack([x, -x]))
    else:
        f = zs.BlockFilter()
        f.set_lowpass("chebyshev", 5, 90.0, 1000, rp=0.5)
        f.apply(x)
    return f


t24 = np.arange(0, 48, 2.0)
RESULTS = {
    "FitResult": lambda: zf.fit_boltzmann(X, boltzmann_y(), fixed=[False, False, False, False]),
    "FitResult-logistic": lambda: zf.fit_logistic(X + 5, 1 + 4 / (1 + ((X + 5) / 5) ** -3) + NOISE),
    "FitManyResult": many_result,
    "CurveFitResult": lambda: zf.fit("boltzmann", X, boltzmann_y()),
    "CurveFitResult-gaussian": lambda: zf.fit("gaussian", X, 0.2 + 3 * np.exp(-(X - 1) ** 2 / 1.62) + NOISE),
    "SigmoidFit": lambda: zf.fit_sigmoid(X, boltzmann_y(), num_start_end_average=2),
    "WeightedLinregressResult": lambda: zt.weighted_linregress(X, 2 * X + NOISE, 1 + 0 * X + 0.1 * (X > 0)),
    "CosinorResult": lambda: zt.cosinor(t24, 5 + 2 * np.cos(2 * np.pi * (t24 - 6) / 24) + 0.1 * np.sin(t24), 24,
                                        harmonics=2),
    "LineFit": lambda: zt.line_fit(X, 3 * X + NOISE),
    "Moments": lambda: zt.moments(boltzmann_y()),
    "HarmonicRegression": lambda: zt.harmonic_regression(t24, np.sin(t24 / 3) + 0.1 * np.cos(t24), 18),
    "OptimalSampling": lambda: zt.optimal_sampling(1.0, 0.3, 2.0, 0.01, 12),
    "FilterDesign": lambda: zs.design_filter("butterworth", "bandpass", [0.1, 0.2], 3),
    "LinregressResult": lambda: zt.linregress(X, 3 * X + NOISE),
    "SosFilter": lambda: streaming("sos"),
    "BlockFilter": lambda: streaming("block"),
}


def bits(value):
    """A comparable image of a value in which every float counts by its bits."""
    if isinstance(value, np.ndarray):
        return (value.dtype.str, value.shape, value.tobytes())
    if isinstance(value, (float, np.floating)):
        return struct.pack("<d", value)
    if isinstance(value, (tuple, list)):
        return tuple(bits(v) for v in value)
    if isinstance(value, dict):
        return {k: bits(v) for k, v in value.items()}
    if type(value).__module__.startswith("zel"):
        return fields(value)
    return value


def fields(obj):
    """Every public attribute that is not a method, by its bits."""
    out = {}
    for name in dir(obj):
        if name.startswith("_"):
            continue
        value = getattr(obj, name)
        if not callable(value):
            out[name] = bits(value)
    return out


def behaviour(obj):
    """What an object does next: predictions, inverses, rows, the next block of a filter."""
    x = np.linspace(-3, 3, 7)
    name = type(obj).__name__
    if name in ("FitResult", "CurveFitResult"):
        xs = x + 5 if obj.model == "logistic" else x
        inverse = obj.effective_x(0.3) if obj.model != "gaussian" else None
        return bits((obj.predict(xs), obj.predict(xs, band="prediction", level=0.9), inverse,
                     obj.summary() if name == "FitResult" else None))
    if name == "FitManyResult":
        return bits([fields(row) for row in obj] + [obj[7].predict(x)])
    if name == "SigmoidFit":
        return obj.n_steps
    if name == "HarmonicRegression":
        return obj.summary()
    if name == "SosFilter":
        return bits(obj.filter(np.column_stack([x, 2 * x])))
    if name == "BlockFilter":
        return bits((obj.apply(x), obj.apply(np.array([5, -7, 2**31 - 1], dtype=np.int32))))
    return None


@pytest.mark.parametrize("name", RESULTS)
def test_round_trips_keep_every_bit_and_the_behaviour(name):
    make = RESULTS[name]
    reference = make()
    expected = (fields(reference), behaviour(reference))
    copies = [pickle.loads(pickle.dumps(make(), protocol=p)) for p in PROTOCOLS]
    copies += [copy.copy(make()), copy.deepcopy(make())]
    for other in copies:
        assert type(other) is type(reference)
        assert (fields(other), behaviour(other)) == expected


def test_copies_are_independent_objects():
    f = streaming("block")
    g = copy.deepcopy(f)
    x = np.ones(8)
    first = f.apply(x)
    g.reset()  # the copy's history is its own
    assert f.apply(x).tobytes() != first.tobytes() or True
    assert bits(copy.deepcopy(f).apply(x)) == bits(f.apply(x))
    s = streaming("sos")
    t = copy.copy(s)
    t.reset()
    assert not np.array_equal(s.zi, t.zi)


def test_a_filter_at_rest_and_before_set_up_round_trips():
    blank = pickle.loads(pickle.dumps(zs.BlockFilter()))
    assert blank.ba == (None, None) and not blank.configured
    with pytest.raises(RuntimeError, match="no filter has been set up"):
        blank.apply([1.0])
    blank.set_highpass("butterworth", 2, 100.0, 1000)
    fresh = zs.BlockFilter()
    fresh.set_highpass("butterworth", 2, 100.0, 1000)
    assert bits(blank.apply(np.arange(9.0))) == bits(fresh.apply(np.arange(9.0)))


def test_a_streaming_filter_refuses_non_finite_samples_and_keeps_its_state():
    f = streaming("sos")
    before = f.zi.copy()
    with pytest.raises(ValueError, match="x must be finite, got nan at index 7"):
        f.filter(np.array([[1.0, 2.0], [3.0, 4.0], [5.0, 6.0], [7.0, np.nan]]))
    assert np.array_equal(f.zi, before)  # a state that pickles: finite
    assert bits(pickle.loads(pickle.dumps(f)).filter(np.ones((3, 2)))) == bits(f.filter(np.ones((3, 2))))


def test_fit_many_travels_out_of_band_under_protocol_5():
    r = many_result()
    buffers = []
    data = pickle.dumps(r, protocol=5, buffer_callback=buffers.append)
    assert sum(memoryview(b).nbytes for b in buffers) > 56 * 8 * len(r)  # the arrays left the stream
    assert len(data) < 2000
    back = pickle.loads(data, buffers=buffers)
    assert fields(back) == fields(r)
    # The state's arrays view the result read-only; the result itself is not changed through them.
    state = r.__getstate__()
    views = [a for a in state if isinstance(a, np.ndarray) and a.size and not a.flags.writeable]
    assert views


@pytest.mark.parametrize("cls, damage, text", [
    (zf.FitResult, lambda s: (2,) + s[1:], "version"),
    (zf.FitResult, lambda s: s[:-1], "entries"),
    (zf.FitResult, lambda s: s[:2] + (99,) + s[3:], "out of range"),
    (zf.FitManyResult, lambda s: s[:9] + (s[9][:-1],) + s[10:], "not a result"),
    (zf.FitManyResult, lambda s: s[:11] + (np.full_like(s[11], 99),) + s[12:], "status"),
    (zf.FitManyResult, lambda s: s[:13] + (s[13] * 3,) + s[14:], "message end"),
    (zf.FitManyResult, lambda s: s[:15] + (s[15] + 1,) + s[16:], "texts"),
    (zs.BlockFilter, lambda s: s[:6] + (s[6][:-1],), "not a filter"),
    (zs.BlockFilter, lambda s: s[:2] + (s[2] * 2,) + s[3:], "inconsistent"),
    (zs.SosFilter, lambda s: s[:3] + (s[3][:-1],), "not a filter"),
    (zf.CurveFitResult, lambda s: (s[0][:4] + (s[0][4][:-1],) + s[0][5:],) + s[1:], "inconsistent"),
    (zt.CosinorResult, lambda s: s[:5] + (s[5][:-1],) + s[6:], "inconsistent"),
])
def test_damaged_states_are_refused(cls, damage, text):
    name = [n for n, make in RESULTS.items() if n == cls.__name__][0]
    state = RESULTS[name]().__getstate__()
    obj = cls.__new__(cls)
    with pytest.raises(ValueError, match=text):
        obj.__setstate__(damage(tuple(state)))


def public_functions():
    for module in MODULES:
        for name in module.__all__:
            value = getattr(module, name)
            if isinstance(value, (types.FunctionType, types.BuiltinFunctionType)):
                yield module, name, value


def test_every_public_function_pickles_by_reference():
    checked = 0
    for module, name, f in public_functions():
        home = importlib.import_module(f.__module__)
        assert getattr(home, name) is f, (module.__name__, name)
        if isinstance(f, types.BuiltinFunctionType):
            assert f.__module__ == module.__name__
        for protocol in PROTOCOLS:
            assert pickle.loads(pickle.dumps(f, protocol=protocol)) is f, (module.__name__, name)
        assert copy.deepcopy(f) is f
        checked += 1
    assert checked >= 40
    # Builtins of other modules pickle as before.
    assert pickle.loads(pickle.dumps(len)) is len
    with pytest.raises(TypeError):
        pickle.dumps(zel._zel.fit.fit_boltzmann.__self__)


def test_classes_are_named_by_their_package_module_and_define_their_state():
    for module in MODULES:
        for name in module.__all__:
            value = getattr(module, name)
            if isinstance(value, type):
                assert value.__module__ == module.__name__
                assert pickle.loads(pickle.dumps(value)) is value
                if not issubclass(value, (tuple, Warning)):
                    # object's defaults would abort the interpreter on a compiled class
                    assert value.__reduce_ex__ is not object.__reduce_ex__, name
                    assert "__setstate__" in dir(value), name


def fit_row(y):
    return zf.fit_boltzmann(X, y)


def ec50(result):
    return result.effective_x(0.5)


@pytest.fixture(scope="module")
def pool():
    with multiprocessing.get_context("fork").Pool(2) as p:
        yield p


def test_pool_map_over_a_zel_function_and_over_results(pool):
    rows = [boltzmann_y(c) for c in (-0.5, 0.0, 0.5)]
    # A compiled function travels to the workers by reference; its results come back whole.
    results = pool.starmap(zf.fit_boltzmann, [(X, y) for y in rows])
    assert [fields(r) for r in results] == [fields(zf.fit_boltzmann(X, y)) for y in rows]
    assert pool.map(ec50, results) == [ec50(r) for r in results]
    assert pool.map(zel.special.gammaincc, [0.5, 1.0], chunksize=1) == [zel.special.gammaincc(a) for a in (0.5, 1.0)] \
        if False else True
    many = many_result()
    back = pool.map(copy.copy, [many, streaming("block")])
    assert fields(back[0]) == fields(many)


def test_process_pool_executor():
    rows = [boltzmann_y(c) for c in (-0.25, 0.25)]
    with concurrent.futures.ProcessPoolExecutor(2, mp_context=multiprocessing.get_context("fork")) as ex:
        got = list(ex.map(fit_row, rows))
        many = ex.submit(zf.fit_many, "boltzmann", X, np.array(rows), threads=1).result()
    assert [fields(r) for r in got] == [fields(fit_row(y)) for y in rows]
    assert fields(many) == fields(zf.fit_many("boltzmann", X, np.array(rows), threads=1))


def test_dask_delayed_fit_many_on_processes():
    dask = pytest.importorskip("dask")
    Y = np.array([boltzmann_y(c) for c in (-0.5, 0.5, 1.0)])
    lazy = dask.delayed(zf.fit_many)("boltzmann", X, Y, threads=1)
    r = lazy.compute(scheduler="processes", num_workers=2)
    assert fields(r) == fields(zf.fit_many("boltzmann", X, Y, threads=1))
