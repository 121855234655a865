"""Arbitrary arguments give a documented exception or finite results: never a crash, a stray
exception type, a line on stderr or a NaN presented as a result."""

import numpy as np
import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

import zel

ALLOWED = (ValueError, TypeError, ArithmeticError, NotImplementedError)
numbers = st.floats(-1e6, 1e6) | st.sampled_from([0.0, 1e-300, 1e300, -1e300, np.inf, np.nan])
arrays = st.lists(numbers, max_size=25).map(np.array)
maybe = lambda s: st.none() | s  # noqa: E731
GAINS = {"dc_gain", "center_gain", "hf_gain"}  # |H| may be infinite at a pole on the unit circle


def assert_finite_or_refused(call, capfd):
    try:
        result = call()
    except ALLOWED:
        return
    finally:
        assert capfd.readouterr().err == ""
    values = [result] if isinstance(result, np.ndarray) else [
        getattr(result, name) for name in dir(result)
        if not name.startswith("_") and name not in GAINS and not callable(getattr(result, name))]
    for v in values:
        if isinstance(v, (float, np.ndarray)):
            assert np.all(np.isfinite(v)), (call, result)


@settings(max_examples=300, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(arrays, arrays, st.sampled_from(["boltzmann", "logistic"]), st.integers(-1, 60),
       st.integers(-1, 30), st.integers(-1, 30), st.booleans())
def test_fit(capfd, x, y, model, steps, average, fraction, auto):
    assert_finite_or_refused(lambda: zel.fit.fit_sigmoid(
        x, y, model, max_steps=steps, num_start_end_average=average, fit_width_fraction=fraction,
        auto_slope=auto), capfd)


@settings(max_examples=300, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(arrays, arrays, maybe(numbers | arrays), numbers, st.integers(-1, 50))
def test_stats(capfd, x, y, sigma, period, samples):
    assert_finite_or_refused(lambda: zel.stats.line_fit(x, y, sigma=sigma), capfd)
    assert_finite_or_refused(lambda: zel.stats.line_fit_even(y, period, 1.0), capfd)
    assert_finite_or_refused(lambda: zel.stats.moments(y), capfd)
    assert_finite_or_refused(lambda: zel.stats.harmonic_regression(x, y, period), capfd)
    assert_finite_or_refused(lambda: zel.stats.harmonic_regression_sampled(y, samples), capfd)
    assert_finite_or_refused(lambda: zel.stats.optimal_sampling(period, 0.5, 1e300, 0.1, samples),
                             capfd)


@settings(max_examples=300, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(st.integers(-2, 40), st.integers(-1, 10), st.integers(-1, 5), numbers,
       maybe(st.integers(-2, 40)), numbers, numbers, st.integers(-2, 30))
def test_signal(capfd, window, order, deriv, delta, pos, f1, f2, count):
    assert_finite_or_refused(
        lambda: zel.signal.savgol_coeffs(window, order, deriv, delta, pos, "dot"), capfd)
    assert_finite_or_refused(lambda: zel.fit.log10_grid(f1, f2, count), capfd)
    assert_finite_or_refused(lambda: zel.fit.equal_grid(f1, f2, count), capfd)


@settings(max_examples=300, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(st.sampled_from(["bessel", "butterworth", "chebyshev", "resonator", "pi"]),
       st.sampled_from(["lowpass", "highpass", "bandpass", "bandstop", "allpass"]),
       numbers | st.tuples(numbers, numbers).map(list), maybe(st.integers(-1, 40)),
       maybe(numbers), maybe(numbers), maybe(numbers), st.integers(-5, 5000), arrays)
def test_designs_and_block_filter(capfd, family, btype, freq, order, rp, q, fs, rate, x):
    assert_finite_or_refused(lambda: zel.signal.design_filter(
        family, btype, freq, order, rp=rp, q=q, fs=fs), capfd)
    f = zel.signal.BlockFilter()
    corner = freq if np.isscalar(freq) else freq[0]
    try:
        if btype == "bandstop":
            f.set_bandstop(family, order, corner, corner * 1.5, rate, rp=rp, q=q)
        else:
            f.set_lowpass(family, order, corner, rate, rp=rp)
    except ALLOWED:
        assert capfd.readouterr().err == ""
        return
    assert_finite_or_refused(lambda: f.apply(x), capfd)
