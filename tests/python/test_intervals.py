"""Interval ends of the fits and of cosinor: the Student t quantile at full precision, and every
level in (0, 1) accepted, the one next below 1 included."""

import mpmath
import numpy as np
import pytest

import zel.fit as zf
import zel.stats as zt

LEVELS = [0.5, 0.95, 0.999, np.nextafter(1.0, 0.0)]

RNG = np.random.default_rng(11)
X = np.linspace(-4, 4, 50)
Y = 1 + 4 / (1 + np.exp(-(X - 0.3) / 0.8)) + RNG.normal(0, 0.08, X.size)
T = np.arange(48.0)
C = 2 + 3 * np.cos(2 * np.pi * (T - 5) / 24) + RNG.normal(0, 0.3, T.size)


def t_quantile(level, dof):
    """The t with P(T > t) = (1 - level) / 2, solved in 50 digits on the log of the tail."""
    mpmath.mp.dps = 50
    p = (1 - mpmath.mpf(level)) / 2
    n = mpmath.mpf(dof)

    def log_tail(t):
        return mpmath.log(mpmath.betainc(n / 2, 0.5, 0, n / (n + t * t), regularized=True) / 2)

    return float(mpmath.findroot(lambda t: log_tail(t) - mpmath.log(p), (0.1, 1e5),
                                 solver="anderson"))


@pytest.mark.parametrize("level", LEVELS)
def test_fit_intervals_use_the_exact_t_quantile(level):
    r = zf.fit_boltzmann(X, Y, confidence_level=level)
    assert r.converged
    half = (r.ci_upper - r.params) / r.stderr
    assert np.all(np.isfinite(half))
    np.testing.assert_allclose(half, t_quantile(level, r.dof), rtol=1e-14)
    band = r.predict(X, level=level)
    assert all(np.all(np.isfinite(a)) for a in band)


@pytest.mark.parametrize("level", LEVELS)
def test_fit_many_and_cosinor_accept_every_level(level):
    m = zf.fit_many("boltzmann", X, np.vstack([Y, Y[::-1]]), confidence_level=level)
    assert np.all(np.isfinite(m.ci_lower)) and np.all(np.isfinite(m.ci_upper))
    c = zt.cosinor(T, C, 24.0, confidence_level=level)
    h = c.harmonics[0]
    assert np.all(np.isfinite(h.amplitude_ci)) and np.all(np.isfinite(h.acrophase_ci))
    half = (h.amplitude_ci[1] - h.amplitude) / h.amplitude_se
    assert half == pytest.approx(t_quantile(level, c.df_resid), rel=1e-14)
