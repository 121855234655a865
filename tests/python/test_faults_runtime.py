"""The package at the edges of a thread's or a process's life: the interpreter exiting while
daemon threads are inside calls, a fork() in the middle of fit_many, one stateful object shared
by threads, and arrays that are not aligned.

The exit and fork cases run in a child interpreter under a timeout: an abort shows as a signal
status, a hang as the timeout.
"""

import os
import subprocess
import sys
import textwrap
import threading

import numpy as np
import pytest
import scipy.signal

import zel.signal


def run_child(script, *args, timeout=120):
    return subprocess.run([sys.executable, "-c", script, *args], capture_output=True, text=True,
                          timeout=timeout, env=os.environ.copy())


EXIT_DURING_CALLS = textwrap.dedent(
    r"""
    import atexit, ctypes, sys, threading, time
    import numpy as np

    kind, threads = sys.argv[1], int(sys.argv[2])
    late = sys.argv[3:] == ["late"]
    if late:
        # Runs after the package's exit handler and keeps the GIL for 0.3 s (a C call that does
        # not release it): a thread back from a computation meanwhile outwaits the package's
        # hold-back and is still waiting for the GIL when finalization begins.
        usleep = ctypes.PyDLL(None).usleep
        atexit.register(lambda: usleep(300000))
    import zel.fit, zel.signal

    rng = np.random.default_rng(3)
    x = np.linspace(-4.0, 4.0, 21)
    Y = 1 + 4 / (1 + np.exp(-(x - rng.uniform(-1, 1, (100000, 1))) / 0.8))
    xl = np.linspace(0.0, 20.0, 10**6)
    yl = np.sin(xl)
    ynan = yl.copy()
    ynan[-1] = np.nan

    def worker():
        f = zel.signal.BlockFilter()
        f.set_lowpass("butterworth", 4, 10.0, 1000)
        while True:
            if kind == "fit_many":
                zel.fit.fit_many("boltzmann", x, Y, threads=threads)
            elif kind == "fit_many_progress":
                zel.fit.fit_many("boltzmann", x, Y, threads=threads, progress=True)
            elif kind == "block_filter":
                f.apply(yl[:200000])
            else:  # raises inside the region without the GIL, after reading 2 x 10^6 values
                try:
                    zel.fit.fit_sigmoid(xl, ynan)
                except ValueError:
                    pass

    for _ in range(threads if kind in ("block_filter", "raising") else 1):
        threading.Thread(target=worker, daemon=True).start()
    time.sleep(0.5)
    print("main done", flush=True)
    """
)


@pytest.mark.parametrize("kind, threads, late", [
    ("fit_many", 6, ""), ("fit_many", 1, ""), ("fit_many_progress", 6, ""),
    ("fit_many_progress", 1, ""), ("fit_many", 6, "late"), ("block_filter", 4, "late"),
    ("raising", 4, "late")])
def test_interpreter_exits_cleanly_with_daemon_threads_inside_calls(kind, threads, late):
    if kind == "fit_many_progress":
        pytest.importorskip("tqdm")
    for _ in range(3):
        run = run_child(EXIT_DURING_CALLS, kind, str(threads), *([late] if late else []),
                        timeout=60)
        assert run.returncode == 0, (run.returncode, run.stdout, run.stderr[-2000:])
        assert run.stdout == "main done\n", run.stdout


FORK_DURING_FIT_MANY = textwrap.dedent(
    r"""
    import os, signal, sys, threading, time
    import numpy as np
    import zel.fit

    how, out = sys.argv[1], sys.argv[2]
    rng = np.random.default_rng(5)
    x = np.linspace(-4.0, 4.0, 21)
    Y = 1 + 4 / (1 + np.exp(-(x - rng.uniform(-1, 1, (40000, 1))) / 0.8))
    Y += 0.01 * rng.normal(size=Y.shape)
    Y[::97, 3] = np.nan

    def fit():
        return zel.fit.fit_many("boltzmann", x, Y, threads=4)

    child = None
    if how == "signal":
        # The handler runs on the thread inside fit_many, between two of its blocks.
        def handler(signum, frame):
            global child
            if child is None:
                child = os.fork()
        signal.signal(signal.SIGUSR1, handler)
        threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGUSR1)).start()
        while child is None:
            r = fit()
        if child == 0:  # the call the fork interrupted, finished in the child
            np.save(out, r.params)
            os._exit(0 if r.converged.all() else 3)
    else:
        # Another thread forks while this one's fit_many runs; the child fits afresh.
        stop = threading.Event()
        def loop():
            while not stop.is_set():
                fit()
        t = threading.Thread(target=loop)
        t.start()
        time.sleep(0.2)
        child = os.fork()
        if child == 0:
            np.save(out, fit().params)
            os._exit(0)
        stop.set()
        t.join()
        r = fit()
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        pid, status = os.waitpid(child, os.WNOHANG)
        if pid == child:
            break
        time.sleep(0.05)
    else:
        os.kill(child, signal.SIGKILL)
        print("child hung", flush=True)
        sys.exit(1)
    code = os.waitstatus_to_exitcode(status)
    same = code == 0 and np.array_equal(np.load(out), r.params, equal_nan=True)
    print("child", code, "same" if same else "differs", flush=True)
    """
)


@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""),
                    reason="AddressSanitizer's allocator is not fork-safe beside running threads")
@pytest.mark.parametrize("how", ["signal", "thread"])
def test_fit_many_completes_in_a_child_forked_during_a_call(how, tmp_path):
    run = run_child(FORK_DURING_FIT_MANY, how, str(tmp_path / "child.npy"), timeout=150)
    assert run.returncode == 0 and run.stdout == "child 0 same\n", (
        run.returncode, run.stdout, run.stderr[-2000:])


def two_threads(f, blocks):
    """Filters blocks[t] on thread t, both on the object f, started together."""
    out = [None, None]
    barrier = threading.Barrier(2)

    def work(t):
        barrier.wait()
        out[t] = f(blocks[t])

    threads = [threading.Thread(target=work, args=(t,)) for t in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return out


def test_shared_sos_filter_filters_each_block_whole():
    # Two threads on one filter: the outputs are those of one serial order or the other.
    sos = zel.signal.butter(6, 0.05, output="sos")
    rng = np.random.default_rng(11)
    blocks = [rng.normal(size=10**6), rng.normal(size=10**6)]

    def serial(order):
        f = zel.signal.SosFilter(sos)
        ys = {t: f.filter(blocks[t]) for t in order}
        return [ys[0], ys[1]]

    orders = [serial([0, 1]), serial([1, 0])]
    for _ in range(6):
        got = two_threads(zel.signal.SosFilter(sos).filter, blocks)
        assert any(all(np.array_equal(g, e) for g, e in zip(got, o)) for o in orders)

    # Reading the state while another thread filters waits for the block (without holding the
    # GIL, or the filtering thread could not return): the state before or after it, no deadlock.
    f = zel.signal.SosFilter(sos)
    before = f.zi
    after, after_state = zel.signal.sosfilt(sos, blocks[0], zi=np.zeros_like(before[0]))
    seen = []
    done = threading.Event()

    def read():
        while not done.is_set():
            seen.append(f.zi[0])

    reader = threading.Thread(target=read)
    reader.start()
    y = f.filter(blocks[0])
    done.set()
    reader.join()
    assert np.array_equal(y, after)
    assert seen and all(np.array_equal(z, before[0]) or np.array_equal(z, after_state)
                        for z in seen)


def unaligned(values, dtype):
    """values as a C-contiguous array of dtype at an odd byte offset (not aligned)."""
    values = np.asarray(values, dtype=dtype)
    raw = np.zeros(values.nbytes + 1, dtype=np.uint8)
    a = raw[1:].view(dtype).reshape(values.shape)
    a[...] = values
    assert a.flags.c_contiguous and not a.flags.aligned
    return a


@pytest.mark.parametrize("dtype", [np.float64, np.float32])
def test_filters_read_unaligned_arrays_as_aligned_ones(dtype):
    # Under the sanitizers a misaligned read fails the test; everywhere the bits must match.
    sos = zel.signal.butter(4, 0.2, output="sos")
    b, a = zel.signal.butter(3, 0.3)
    x = np.random.default_rng(2).normal(size=(3, 257)).astype(dtype)
    zi = np.full((sos.shape[0], 3, 2), 0.25, dtype=dtype)
    tol = 1e-4 if dtype == np.float32 else 1e-12
    cases = [
        (lambda xx, ss, zz: zel.signal.sosfilt(ss, xx, zi=zz), (x, sos, zi),
         scipy.signal.sosfilt(sos, x, zi=zi)),
        (lambda xx, bb, aa: (zel.signal.lfilter(bb, aa, xx),), (x, b, a),
         (scipy.signal.lfilter(b, a, x),)),
    ]
    for call, args, reference in cases:
        expected = call(*args)
        got = call(*[unaligned(v, v.dtype) for v in args])
        for e, g, r in zip(expected, got, reference):
            assert g.dtype == e.dtype and np.array_equal(g, e)
            np.testing.assert_allclose(e, r, rtol=tol, atol=tol)


def test_sosfilt_without_sections_is_a_value_error():
    sos = np.ones((0, 6))
    with pytest.raises(ValueError):
        zel.signal.sosfilt(sos, np.ones(5))
    with pytest.raises(ValueError):
        zel.signal.SosFilter(sos)
