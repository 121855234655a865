"""The examples in the docstrings of the package run and print what they show."""

import doctest

import pytest

import zel

MODULES = [zel.special, zel.fit, zel.stats, zel.signal]
OBJECTS = [(m.__name__ + "." + name, getattr(m, name)) for m in MODULES for name in m.__all__]
OBJECTS += [(name + "." + attr, getattr(obj, attr)) for name, obj in OBJECTS if isinstance(obj, type)
            for attr in dir(obj) if not attr.startswith("_")]


@pytest.mark.parametrize("name, obj", [(n, o) for n, o in OBJECTS if o.__doc__ and ">>>" in o.__doc__],
                         ids=lambda v: v if isinstance(v, str) else "")
def test_docstring_examples(name, obj):
    test = doctest.DocTestParser().get_doctest(obj.__doc__, {}, name, None, 0)
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    runner.run(test)
    assert runner.failures == 0
