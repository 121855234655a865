"""zel.special: goodness of fit and two-sided t-test p-values from the incomplete gamma and beta
functions, beside SciPy's when it is installed."""

import numpy as np

import zel.special

# Goodness of fit of a chi-square statistic with dof degrees of freedom: Q(dof/2, chi2/2).
dof = np.array([5, 10, 20, 50])
chi2 = np.array([[3.0], [11.0], [25.0], [60.0]])
q = zel.special.gammaincc(dof / 2, chi2 / 2)  # broadcasts to 4 x 4
print("P(chi2 > observed), rows chi2 = 3, 11, 25, 60; columns dof = 5, 10, 20, 50")
print(np.array2string(q, precision=4))

# Two-sided p-value of a t statistic with nu degrees of freedom: I_{nu/(nu+t^2)}(nu/2, 1/2).
t = np.array([0.5, 1.0, 2.0, 3.0])
nu = 12.0
p = zel.special.betainc(nu / 2, 0.5, nu / (nu + t**2))
print("two-sided p of t =", t, "with 12 dof:", np.array2string(p, precision=5))

try:
    import scipy.stats

    print("SciPy's:", np.array2string(2 * scipy.stats.t.sf(t, nu), precision=5))
except ImportError:
    pass

assert np.all((q >= 0) & (q <= 1)) and np.all(np.diff(p) < 0)
