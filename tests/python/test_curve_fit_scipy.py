"""SciPy's own curve_fit tests (TestCurveFit of the installed scipy/optimize/tests/test_minpack.py,
loaded at test time) run against zel.fit.curve_fit, substituted for curve_fit in that module (and
for scipy.optimize.curve_fit, which one of them calls)."""

import numpy as np
import pytest

import zel.fit

minpack_tests = pytest.importorskip("scipy.optimize.tests.test_minpack")
SCIPY_CURVE_FIT = minpack_tests.optimize.curve_fit


@pytest.fixture(autouse=True)
def zel_curve_fit(monkeypatch):
    monkeypatch.setattr(minpack_tests, "curve_fit", zel.fit.curve_fit)
    monkeypatch.setattr(minpack_tests.optimize, "curve_fit", zel.fit.curve_fit)


class TestZelCurveFit(minpack_tests.TestCurveFit):
    @pytest.mark.filterwarnings("ignore::RuntimeWarning")
    def test_gh4555(self):
        # The two log terms of this model are one term twice: the curvature at the optimum has a
        # condition number beyond 1e14, and zel reports the covariance as not estimable (inf,
        # with SciPy's OptimizeWarning) where SciPy returns a pseudo-inverse with variances of
        # 1e14. The optimum itself is checked against SciPy's residual sum of squares.
        from scipy import optimize

        def f(x, a, b, c, d, e):
            return a * np.log(x + 1 + b) + c * np.log(x + 1 + d) + e

        rng = np.random.default_rng(408113519974467917)
        x = np.arange(100)
        y = np.linspace(2, 7, 100) + rng.random(100)
        with pytest.warns(optimize.OptimizeWarning, match="could not be estimated"):
            p, cov = zel.fit.curve_fit(f, x, y, maxfev=100000)
        assert np.all(np.isinf(cov))
        ps, _ = SCIPY_CURVE_FIT(f, x, y, maxfev=100000)
        rss = np.sum((y - f(x, *p)) ** 2)
        assert rss <= np.sum((y - f(x, *ps)) ** 2) * (1 + 1e-9)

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
