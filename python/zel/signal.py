"""zel.signal: see the functions' docstrings."""

from . import _zel
from ._export import export

__all__ = export(_zel.signal, globals())

from ._signal_filtering import *  # noqa: E402,F401,F403
from ._signal_filtering import __all__ as _filtering_names  # noqa: E402

from ._signal_design import *  # noqa: E402,F401,F403
from ._signal_design import __all__ as _design_names  # noqa: E402

__all__ = sorted(set(__all__ + _filtering_names + _design_names))
