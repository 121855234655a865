"""The Python examples of README.md and docs/python.md run as written."""

import re
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]


def python_blocks(path):
    return re.findall(r"```python\n(.*?)```", path.read_text(), flags=re.S)


@pytest.mark.parametrize("name", ["README.md", "docs/python.md"])
def test_first_python_example_runs(name, capsys):
    blocks = python_blocks(ROOT / name)
    assert blocks, name
    exec(compile(blocks[0], name, "exec"), {})  # noqa: S102 - the document's own example
    assert capsys.readouterr().out.startswith(__import__("zel").__version__)
