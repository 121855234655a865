"""zel.signal: see the functions' docstrings."""

from . import _zel
from ._export import export

__all__ = export(_zel.signal, globals())
