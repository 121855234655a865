"""Where the examples write their pictures, and matplotlib if it is installed."""

import os
import sys
from pathlib import Path


def output_dir():
    """The directory given as the first argument, else the current one."""
    path = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(os.getcwd())
    path.mkdir(parents=True, exist_ok=True)
    return path


def pyplot():
    """matplotlib.pyplot with a file backend, or None when matplotlib is not installed."""
    try:
        import matplotlib
    except ImportError:
        print("matplotlib is not installed: the picture is skipped")
        return None
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    return plt
