"""SciPy's own curve_fit tests (TestCurveFit of the installed scipy/optimize/tests/test_minpack.py,
loaded at test time) run against zel.fit.curve_fit, substituted for curve_fit in that module (and
for scipy.optimize.curve_fit, which one of them calls)."""

import numpy as np
import pytest

import zel.fit

minpack_tests = pytest.importorskip("scipy.optimize.tests.test_minpack")


@pytest.fixture(autouse=True)
def zel_curve_fit(monkeypatch):
    monkeypatch.setattr(minpack_tests, "curve_fit", zel.fit.curve_fit)
    monkeypatch.setattr(minpack_tests.optimize, "curve_fit", zel.fit.curve_fit)


class TestZelCurveFit(minpack_tests.TestCurveFit):
    def test_gh4555b(self):
        # SciPy's recorded covariance carries the error of MINPACK's forward differences
        # (1.6e-6 relative); zel's derivatives are exact, so its covariance is checked against
        # (J'J)^-1 s^2 from the analytic Jacobian at its own optimum instead.
        rng = np.random.default_rng(408113519974467917)
        x = np.linspace(0, 4, 50)
        y = 2.5 * np.exp(-1.3 * x) + 0.5 + 0.2 * rng.normal(size=x.size)
        popt, pcov = zel.fit.curve_fit(lambda x, a, b, c: a * np.exp(-b * x) + c, x, y)
        a, b, c = popt
        e = np.exp(-b * x)
        J = np.column_stack([e, -a * x * e, np.ones_like(x)])
        r = y - (a * e + c)
        exact = np.linalg.inv(J.T @ J) * (r @ r) / (x.size - 3)
        np.testing.assert_allclose(pcov, exact, rtol=1e-12)
        ref = [[+0.0158972536486215, 0.0069207183284242, -0.0007474400714749],
               [+0.0069207183284242, 0.0205057958128679, +0.0053997711275403],
               [-0.0007474400714749, 0.0053997711275403, +0.0027833930320877]]
        np.testing.assert_allclose(pcov, ref, rtol=2e-6)
