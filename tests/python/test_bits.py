"""The Python calls give the bits of the C++ calls (printed by zel_python_reference)."""

import numpy as np
import pytest

import zel

X = [0.37 * i for i in range(30)]
Y = [1.5 - 0.75 * (0.37 * i) + 0.3 * ((7 * i % 11) - 5) / 5 for i in range(30)]


def savgol_wraparound(window, pos, order):
    # The library's layout: the weight of offset k at index (window - k) mod window.
    dot = zel.signal.savgol_coeffs(window, order, pos=pos, use="dot")
    out = np.empty(window)
    for i, w in enumerate(dot):
        out[(window - (i - pos)) % window] = w
    return out


def harmonic():
    h = zel.stats.harmonic_regression(X, Y, 4.0)
    return [*h.estimates, h.std_error[1], h.p_value[2], h.f_stat, h.f_stat_pvalue, h.r_squared,
            h.phase]


def fit():
    x = np.arange(21.0)
    noisy = zel.fit.boltzmann(x, 1.0, 5.0, 10.0, 2.0) + np.array(
        [0.01 * ((7 * i % 11) - 5) for i in range(21)])
    f = zel.fit.fit_sigmoid(x, noisy, num_start_end_average=2, fit_width_fraction=10)
    return [*f.params, f.chisq]


def block_filter():
    f = zel.signal.BlockFilter()
    f.set_lowpass("butterworth", 3, 40.0, 1000)
    floats = f.apply(Y)
    ints = f.apply(np.array([1000 * ((7 * i % 11) - 5) for i in range(10)], dtype=np.int32))
    return floats, ints


CASES = {
    "gammq": lambda: zel.special.gammq([0.5, 3.0, 20.0], [0.25, 7.5, 18.0]),
    "betai": lambda: zel.special.betai([2.0, 0.5, 30.0], [3.0, 7.0, 2.5], [0.4, 0.9, 0.95]),
    "gammln": lambda: zel.special.gammln([0.1, 7.25, 1e5]),
    "savgol_25_4": lambda: savgol_wraparound(25, 12, 4),
    "savgol_9_3_pos2": lambda: savgol_wraparound(9, 2, 3),
    "boltzmann": lambda: zel.fit.boltzmann(np.arange(21.0), 1.0, 5.0, 10.0, 2.0),
    "fit_sigmoid": fit,
    "line_fit": lambda: list(vars_of(zel.stats.line_fit(X, Y))),
    "line_fit_weighted": lambda: list(vars_of(zel.stats.line_fit(X, Y, sigma=[0.1 + 0.01 * i for i in range(30)]))),
    "moments": lambda: [getattr(zel.stats.moments(Y), k) for k in
                        ("mean", "adev", "sdev", "var", "skew", "kurtosis")],
    "harmonic": harmonic,
    "design_b": lambda: zel.signal.design_filter("chebyshev", "bandpass", [0.1, 0.2], 3, rp=0.5).b,
    "design_a": lambda: zel.signal.design_filter("chebyshev", "bandpass", [0.1, 0.2], 3, rp=0.5).a,
    "block_filter": lambda: block_filter()[0],
    "block_filter_int": lambda: block_filter()[1],
}


def vars_of(line):
    return (line.intercept, line.slope, line.intercept_stderr, line.slope_stderr, line.chi2)


@pytest.mark.parametrize("name", sorted(CASES))
def test_same_bits_as_cpp(name, cpp_values):
    expected = np.array(cpp_values[name])
    got = np.asarray(CASES[name](), dtype=np.float64)
    assert got.shape == expected.shape
    mismatch = [(i, float(g).hex(), float(e).hex()) for i, (g, e) in enumerate(zip(got, expected))
                if g.tobytes() != e.tobytes()]
    assert not mismatch, mismatch


def test_every_cpp_case_is_checked(cpp_values):
    assert sorted(cpp_values) == sorted(CASES)
