"""zel.stats: see the functions' docstrings."""

import operator

import numpy as np

from . import _zel
from ._export import export

__all__ = export(_zel.stats, globals())


class LinregressResult(tuple):
    """Result of linregress: a tuple (slope, intercept, rvalue, pvalue, stderr) with those
    names as attributes and the extra attribute intercept_stderr, as SciPy's."""

    _fields = ("slope", "intercept", "rvalue", "pvalue", "stderr")
    _extra_fields = ("intercept_stderr",)

    def __new__(cls, slope, intercept, rvalue, pvalue, stderr, *, intercept_stderr):
        self = super().__new__(cls, (slope, intercept, rvalue, pvalue, stderr))
        self.__dict__["intercept_stderr"] = intercept_stderr
        return self

    slope = property(operator.itemgetter(0), doc="Slope of the line.")
    intercept = property(operator.itemgetter(1), doc="Intercept of the line.")
    rvalue = property(operator.itemgetter(2), doc="Pearson correlation coefficient.")
    pvalue = property(operator.itemgetter(3), doc="p-value of the test slope = 0.")
    stderr = property(operator.itemgetter(4), doc="Standard error of the slope.")

    def __setattr__(self, name, value):
        raise AttributeError("LinregressResult is read-only")

    def __reduce__(self):
        return _make_linregress_result, (*self, self.intercept_stderr)

    def __copy__(self):
        return self

    def __deepcopy__(self, memo):
        return self

    def _asdict(self):
        return dict(zip(self._fields + self._extra_fields, (*self, self.intercept_stderr)))

    def to_dict(self):
        """The six fields by name."""
        return self._asdict()

    def __repr__(self):
        return "LinregressResult(" + ", ".join(
            "%s=%r" % item for item in self._asdict().items()) + ")"


def _make_linregress_result(slope, intercept, rvalue, pvalue, stderr, intercept_stderr):
    return LinregressResult(slope, intercept, rvalue, pvalue, stderr,
                            intercept_stderr=intercept_stderr)


_make_linregress_result.__module__ = __name__
LinregressResult.__module__ = __name__


def linregress(x, y=None, alternative="two-sided"):
    """Least-squares line y = intercept + slope * x, as scipy.stats.linregress.

    Parameters
    ----------
    x, y : array_like
        Two 1-D sets of measurements of the same length (at least 2), finite; x not constant.
        When y is None, x is a (2, N) array (rows x and y) or an (N, 2) array (columns x and
        y); a 2 x 2 array is read as rows.
    alternative : {'two-sided', 'less', 'greater'}
        Alternative hypothesis of the test of slope = 0: the slope differs from 0, is less
        than 0, or is greater than 0.

    Returns
    -------
    LinregressResult
        A tuple (slope, intercept, rvalue, pvalue, stderr) with these names as attributes and
        the attribute intercept_stderr. pvalue is that of Student's t = slope / stderr on
        n - 2 degrees of freedom; for two points it is 1 when the y are equal and 0 otherwise,
        and both standard errors are 0. A y without spread gives slope 0, rvalue 0 and t = 0;
        an exact fit gives stderr 0 and p 0 (two-sided) where SciPy's guard against 1 - r**2 =
        0 gives p near 1e-20.

    Raises
    ------
    ValueError
        For fewer than 2 points, lengths that differ, x without spread, a bad alternative,
        and for NaN or infinite values (which SciPy would let through to a NaN result).
    ArithmeticError
        When a sum of squares or a result overflows.

    Notes
    -----
    The means and sums of squares are taken about a shift near the data's centre, pairwise,
    and the shift's error is corrected exactly, so the result keeps its digits whatever the
    offset of x and y relative to their spread.

    Examples
    --------
    >>> import zel.stats
    >>> slope, intercept, r, p, se = zel.stats.linregress([0, 1, 2, 3], [1, 3, 5, 7.5])
    >>> round(float(slope), 2), round(float(intercept), 2)
    (2.15, 0.9)
    >>> zel.stats.linregress([[0, 1, 2, 3], [1, 3, 5, 7]]).slope
    2.0
    """
    if y is None:
        a = np.asarray(x)
        if a.ndim == 2 and a.shape[0] == 2:
            x, y = a[0], a[1]
        elif a.ndim == 2 and a.shape[1] == 2:
            x, y = a[:, 0], a[:, 1]
        else:
            raise ValueError("linregress: with y omitted, x must have shape (2, N) or (N, 2), "
                             "got shape %s" % (a.shape,))
    if not isinstance(alternative, str):
        raise TypeError("linregress: alternative must be a str, got %s"
                        % type(alternative).__name__)
    f = np.float64
    slope, intercept, r, p, se, ise = _zel.stats._linregress(x, y, alternative)
    return LinregressResult(f(slope), f(intercept), f(r), f(p), f(se), intercept_stderr=f(ise))


__all__ = sorted(set(__all__) | {"LinregressResult", "linregress"})
