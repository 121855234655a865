"""Re-export of an extension submodule's public names into a package module."""


def export(submodule, namespace):
    """Copies every public name of `submodule` into `namespace`; returns the names."""
    names = [name for name in dir(submodule) if not name.startswith("_")]
    for name in names:
        namespace[name] = getattr(submodule, name)
    return names
