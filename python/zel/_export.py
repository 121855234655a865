"""Re-export of an extension submodule's public names into a package module.

A compiled (pybind11) function is a builtin whose __self__ is a capsule, so pickle's default
reduction, getattr(capsule, name), cannot be pickled. export() gives each re-exported compiled
function the package module as its __module__ and registers it here; the reducer below makes
pickle store such a function by reference, as "module.name", which unpickles to the same
object. Every other builtin function is reduced exactly as before.
"""

import copyreg
import types

# id(function) -> (function, name) for the compiled functions re-exported by export().
_by_reference = {}
_previous_reducer = copyreg.dispatch_table.get(types.BuiltinFunctionType)


def _reduce_builtin(function):
    entry = _by_reference.get(id(function))
    if entry is not None and entry[0] is function:
        return entry[1]
    if _previous_reducer is not None:
        return _previous_reducer(function)
    return function.__reduce__()


def export(submodule, namespace):
    """Copies every public name of `submodule` into `namespace`; returns the names."""
    names = [name for name in dir(submodule) if not name.startswith("_")]
    for name in names:
        value = getattr(submodule, name)
        if isinstance(value, types.BuiltinFunctionType):
            value.__module__ = namespace["__name__"]
            _by_reference[id(value)] = (value, name)
        elif isinstance(value, type) and value.__module__ == submodule.__name__:
            value.__module__ = namespace["__name__"]
        namespace[name] = value
    return names


copyreg.pickle(types.BuiltinFunctionType, _reduce_builtin)
