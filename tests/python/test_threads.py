"""Calls from 8 Python threads give the serial results; the block filter serialises its users."""

from concurrent.futures import ThreadPoolExecutor

import numpy as np

import zel

X = np.arange(21.0)


def workload(seed):
    rng = np.random.default_rng(seed)
    y = zel.fit.boltzmann(X, 1.0, 5.0, 10.0, 2.0) + rng.normal(0, 0.05, X.size)
    fit = zel.fit.fit_sigmoid(X, y, num_start_end_average=2)
    a = rng.uniform(0.5, 20, 500)
    f = zel.signal.BlockFilter()
    f.set_bandstop("chebyshev", 2, 40.0, 60.0, 1000, rp=0.5)
    signal = rng.normal(size=2000)
    return [
        fit.params, [fit.chisq],
        zel.special.gammaincc(a, a * 1.1), zel.special.betainc(a, a[::-1], 0.3),
        zel.signal.savgol_coeffs(25, 4, deriv=1),
        zel.signal.design_filter("butterworth", "bandpass", [0.1, 0.15 + seed / 1000], 4).a,
        zel.stats.harmonic_regression(np.arange(200.0), signal[:200], 12.5).estimates,
        [zel.stats.line_fit(X, y).slope, zel.stats.moments(signal).kurtosis],
        list(zel.stats.linregress(signal[:1000], signal[1000:] + 1e6, alternative="less")),
        np.concatenate([f.apply(part) for part in np.split(signal, [300, 1100])]),
    ]


def same(a, b):
    return all(np.array_equal(u, v) for u, v in zip(a, b))


def test_eight_threads_give_the_serial_results():
    seeds = list(range(32))
    serial = [workload(s) for s in seeds]
    with ThreadPoolExecutor(8) as pool:
        threaded = list(pool.map(workload, seeds))
    assert all(same(s, t) for s, t in zip(serial, threaded))


def test_shared_block_filter_serialises_blocks():
    # Eight threads feed one filter the same block. Blocks run whole under the lock, so the k-th
    # block applied gives slice k of filtering the 16 blocks back to back, whatever the order.
    def make():
        f = zel.signal.BlockFilter()
        f.set_lowpass("butterworth", 4, 30.0, 1000)
        return f

    block = np.random.default_rng(5).normal(size=2000)
    whole = make().apply(np.tile(block, 16)).reshape(16, -1)
    shared = make()
    with ThreadPoolExecutor(8) as pool:
        outputs = list(pool.map(lambda _: shared.apply(block), range(16)))
    slots = sorted(next(k for k in range(16) if np.array_equal(out, whole[k])) for out in outputs)
    assert slots == list(range(16))


def test_one_fit_result_read_from_eight_threads():
    y = zel.fit.boltzmann(X, 1.0, 5.0, 10.0, 2.0) + 0.01 * np.sin(X)
    fits = [zel.fit.fit_sigmoid(X, y, num_start_end_average=2) for _ in range(2)]
    with ThreadPoolExecutor(8) as pool:
        steps = list(pool.map(lambda k: fits[k % 2].n_steps, range(64)))
    assert len(set(steps)) == 1 and steps[0] >= 1
