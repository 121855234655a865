"""Taking the GIL back after a computation: many more threads than cores, mixed with threads that
are not the package's, give the serial results and never hang; a forked child and an exiting
interpreter take the GIL back as they should.

Each case runs in a child interpreter under a timeout, so that a deadlock fails the test instead
of hanging the suite (a deadlock may hold the GIL, which no watchdog thread could then take).
"""

import os
import subprocess
import sys
import textwrap

import pytest

STRESS = textwrap.dedent(
    r"""
    import threading
    import numpy as np
    import zel, zel.fit, zel.signal, zel.special, zel.stats

    rng = np.random.default_rng(7)
    x21, x1000 = np.arange(21.0), np.linspace(0.0, 20.0, 1000)
    a = rng.uniform(0.5, 20.0, 3000)
    noise = rng.normal(size=4000)

    def curve(x, k):
        return zel.fit.boltzmann(x, 1.0, 5.0, 10.0, 2.0) + 0.02 * np.sin(x * (1 + k / 7))

    # Calls that keep the GIL (21-point fit, short design) and calls that release it.
    def task(k):
        kind = k % 7
        if kind == 0:
            f = zel.fit.fit_sigmoid(x21, curve(x21, k), num_start_end_average=2)
            return [f.params, [f.chisq]]
        if kind == 1:
            f = zel.fit.fit_sigmoid(x1000, curve(x1000, k), num_start_end_average=2,
                                    fit_width_fraction=10)
            return [f.params, [f.chisq]]
        if kind == 2:
            f = zel.fit.fit_boltzmann(x1000, curve(x1000, k))
            return [f.params, f.stderr]
        if kind == 3:
            return [zel.special.gammaincc(a, a * (1 + k / 100)), zel.special.betainc(a, a, 0.3)]
        if kind == 4:
            return [zel.signal.lfilter([0.2, 0.3], [1.0, -0.5 + k / 1000], noise),
                    zel.signal.savgol_filter(noise, 21, 3)]
        if kind == 5:
            d = zel.signal.design_filter("butterworth", "bandpass", [0.1, 0.15 + k / 1000], 4)
            return [d.a, d.b]
        m = zel.stats.moments(noise[k:])
        return [[m.kurtosis, zel.stats.line_fit(x1000, curve(x1000, k)).slope]]

    tasks = list(range(70))
    serial = [task(k) for k in tasks]

    def same(u, v):
        return len(u) == len(v) and all(np.array_equal(p, q) for p, q in zip(u, v))

    stop = threading.Event()
    failures, counts = [], {"busy": 0, "raised": 0, "callbacks": 0}

    def worker(t):
        try:
            for r in range(3):
                for k in tasks[t % 7 + r:] + tasks[:t % 7 + r]:
                    if not same(task(k), serial[k]):
                        failures.append(("differs", t, k))
        except BaseException as e:
            failures.append(("raised", t, repr(e)))

    def busy():
        # Pure Python: holds the GIL for whole switch intervals.
        n = 0
        while not stop.is_set():
            n += sum(i * i for i in range(200)) > 0
        counts["busy"] = n

    y_nan = curve(x1000, 0)
    y_nan[700] = np.nan

    class Boom(Exception):
        pass

    def boom():
        raise Boom()

    def nested():
        # Inside a region without the GIL: a fit that releases and takes it back itself.
        f = zel.fit.fit_sigmoid(x1000, curve(x1000, 1), num_start_end_average=2,
                                fit_width_fraction=10)
        if not same([f.params, [f.chisq]], serial[1]):
            failures.append(("differs", "nested", 1))
        counts["callbacks"] += 1

    def raiser():
        while not stop.is_set():
            try:  # raised inside the region without the GIL
                zel.fit.fit_sigmoid(x1000, y_nan)
                failures.append(("no error", "nan"))
            except ValueError as e:
                if "y must be finite, got nan at index 700" not in str(e):
                    failures.append(("message", str(e)))
            try:  # raised by a callback that took the GIL inside the region
                zel._zel._bench.call_without_gil(boom, 2)
                failures.append(("no error", "callback"))
            except Boom:
                pass
            zel._zel._bench.call_without_gil(nested, 2)
            counts["raised"] += 1

    workers = [threading.Thread(target=worker, args=(t,)) for t in range(32)]
    others = [threading.Thread(target=busy), threading.Thread(target=raiser)]
    for t in others + workers:
        t.start()
    for t in workers:
        t.join()
    stop.set()
    for t in others:
        t.join()
    assert not failures, failures[:5]
    assert all(counts.values()), counts
    print("ok", counts)
    """
)


def test_many_threads_with_foreign_and_raising_threads_give_serial_results():
    run = subprocess.run([sys.executable, "-c", STRESS], capture_output=True, text=True,
                         timeout=240, env=os.environ.copy())
    assert run.returncode == 0, run.stdout + run.stderr
    assert run.stdout.startswith("ok"), run.stdout + run.stderr


FORK = textwrap.dedent(
    r"""
    import os, threading, time
    import numpy as np
    import zel.fit, zel.signal

    x = np.linspace(0.0, 20.0, 1000)
    y = zel.fit.boltzmann(x, 1.0, 5.0, 10.0, 2.0) + 0.02 * np.sin(x)
    stop = False

    def worker():
        while not stop:
            zel.fit.fit_sigmoid(x, y, num_start_end_average=2, fit_width_fraction=10)

    pool = [threading.Thread(target=worker) for _ in range(4)]
    for t in pool:
        t.start()
    time.sleep(0.05)
    # Hold the GIL in Python until the workers are back from their fits and waiting for it, then
    # fork: the child has none of the waiting threads.
    end = time.perf_counter() + 0.005
    while time.perf_counter() < end:
        pass
    pid = os.fork()
    if pid == 0:
        times = []
        for _ in range(101):
            t0 = time.perf_counter()
            zel.signal.savgol_coeffs(5, 2)  # releases the GIL and takes it back
            times.append(time.perf_counter() - t0)
        os._exit(0 if sorted(times)[50] < 35e-6 else 1)  # waiting out the bound: 50 us
    stop = True
    for t in pool:
        t.join()
    _, status = os.waitpid(pid, 0)
    print("child", os.waitstatus_to_exitcode(status))
    """
)


def test_forked_child_takes_the_gil_back_without_waiting_for_lost_threads():
    # In the child, the calls release and take back the GIL as fast as in a fresh process, however
    # the parent's threads stood at the fork.
    run = subprocess.run([sys.executable, "-c", FORK], capture_output=True, text=True,
                         timeout=120, env=os.environ.copy())
    assert run.returncode == 0, run.stdout + run.stderr
    assert run.stdout.strip() == "child 0", run.stdout + run.stderr


EXIT = textwrap.dedent(
    r"""
    import atexit, sys, threading, time
    import numpy as np

    stop = threading.Event()
    workers = []

    def late():
        # Registered before zel is imported, so it runs after zel's own exit handler: the
        # exiting thread keeps calling the package, and waits for the workers.
        print("late", zel.fit.fit_sigmoid(x, y, num_start_end_average=2).converged, flush=True)
        if sys.argv[1:] == ["join"]:
            stop.set()
            for t in workers:
                t.join()
            print("joined", flush=True)

    if sys.argv[1:]:
        atexit.register(late)
    import zel.fit, zel.signal

    x = np.linspace(0.0, 20.0, 4000)
    y = zel.fit.boltzmann(x, 1.0, 5.0, 10.0, 2.0) + 0.02 * np.sin(x)

    def worker(k):
        while not stop.is_set():
            if k % 2:
                zel.fit.fit_sigmoid(x, y, num_start_end_average=2, fit_width_fraction=10)
            else:
                zel.signal.savgol_filter(y, 21, 3)

    for k in range(8):
        workers.append(threading.Thread(target=worker, args=(k,), daemon=True))
        workers[-1].start()
    time.sleep(0.2)
    """
)


@pytest.mark.parametrize("args, out", [([], ""), (["late"], "late True\n"),
                                       (["join"], "late True\njoined\n")])
def test_exit_with_daemon_threads_inside_calls_is_clean(args, out):
    # Daemon threads coming back from a computation while the interpreter shuts down must not
    # take the process down with them; the exiting thread still calls the package in exit
    # handlers, and an exit handler may still wait for the threads.
    for _ in range(3):
        run = subprocess.run([sys.executable, "-c", EXIT, *args], capture_output=True, text=True,
                             timeout=60, env=os.environ.copy())
        assert run.returncode == 0, run.stdout + run.stderr
        assert run.stdout == out, run.stdout + run.stderr
