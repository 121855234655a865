"""The worked examples of docs/python.md run and draw their pictures."""

import importlib.util
import os
import subprocess
import sys
from pathlib import Path

import pytest

EXAMPLES = Path(__file__).resolve().parents[2] / "examples" / "python"
PICTURES = {"fit_sigmoid.py": "python_fit_sigmoid.png", "signal_filter.py": "python_filter_step.png"}


@pytest.mark.parametrize("script", sorted(p.name for p in EXAMPLES.glob("[!_]*.py")))
def test_example_runs(script, tmp_path):
    env = dict(os.environ, MPLBACKEND="Agg", PYTHONPATH=os.pathsep.join(
        [str(EXAMPLES)] + [p for p in [os.environ.get("PYTHONPATH")] if p]))
    run = subprocess.run([sys.executable, str(EXAMPLES / script), str(tmp_path)], env=env,
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    if script in PICTURES and importlib.util.find_spec("matplotlib"):
        assert (tmp_path / PICTURES[script]).stat().st_size > 10000
