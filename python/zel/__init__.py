"""zel: sigmoid curve fits, straight-line and harmonic regression, Savitzky-Golay coefficients,
recursive filter design and filtering, on NumPy arrays.

Subject modules: zel.special, zel.fit, zel.stats, zel.signal. Functions release the GIL while
they compute and are safe from any number of threads; the objects with state,
zel.signal.BlockFilter and zel.signal.SosFilter, serialise calls from several threads. Invalid arguments raise ValueError or TypeError, a numeric failure of a kernel
ArithmeticError, and the library's diagnostics are issued as zel.ZelWarning.
"""

from ._zel import ZelWarning, __version__
from . import fit, signal, special, stats

__all__ = ["ZelWarning", "__version__", "fit", "signal", "special", "stats"]
