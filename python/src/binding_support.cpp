#include "binding_support.hpp"

#include <pthread.h>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <thread>

#include "zel/api/platform.hpp"
#include "zel/core/exc_zel.hpp"
#include "zel/core/internal/forced_unwind.hpp"
#include "zel/core/numeric_error.hpp"

namespace zelpy {

namespace {

PyObject* warning_class = nullptr;

bool is_real_kind(char kind) {
  return kind == 'f' || kind == 'i' || kind == 'u';
}

}  // namespace

// Taking the GIL back. CPython's GIL is a mutex and a condition variable: a thread that finds it
// held sleeps on the condition variable, and on this kind of virtual machine a signalled sleeper
// wakes about 40 us later, while the GIL stays free. With several threads each making short calls
// that release the GIL for tens of microseconds, that handoff, not the cores, capped the process at
// about one call per 40 us. A thread that finds the GIL free takes it without sleeping, so a
// thread of this module coming back from a computation waits, spinning, while another of ours holds
// the GIL (ours hold it only for the few microseconds of Python work between calls) and takes it
// the moment that one lets go. One thread at a time (the gate) waits for the hint: the others would
// otherwise all find the GIL taken by the first and sleep.
//
// Neither atomic guards any data: the GIL, taken inside PyEval_RestoreThread, orders everything the
// threads share, so every access is relaxed. Both are hints. A hint that is wrong (ours released
// the GIL elsewhere, for instance in Python code, or a thread that is not ours holds it) costs at
// most one bounded spin, after which the thread calls PyEval_RestoreThread as it would without
// them; the next thread to take the GIL rewrites the holder. Every spin is bounded, so no thread
// waits on another's progress: threads that are not ours, a callback taking the GIL inside a
// released region, and a release unwound by an exception all meet at PyEval_RestoreThread as
// before.

namespace {

// The thread state of the thread of this module that holds the GIL, or null: stored right after
// PyEval_RestoreThread returns, cleared by the same thread right after PyEval_SaveThread returns.
std::atomic<PyThreadState*> gil_holder{nullptr};
// True while one thread of this module is on its way into PyEval_RestoreThread.
std::atomic<bool> gil_gate{false};

// Longest wait for the gate and the holder together. Measured with eight threads of 1000-point
// fits (55 us each): almost every wait ends within 16 us, few pass 32 us; a bound of 20 us sent
// about 3% of the acquisitions to sleep (each a 40 us wake-up), 50 us to 200 us gave the same
// throughput. Spinning much longer than a wake-up takes buys nothing, hence just above it.
constexpr std::chrono::microseconds kGilSpinBound{50};
// The first microseconds of a wait spin on the pause instruction (a handoff between our threads
// is usually this short); after that the thread yields its core at each turn.
constexpr std::chrono::microseconds kGilPausePhase{5};

inline void cpu_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

/// One turn of a bounded wait; false once kGilSpinBound has passed since the first turn. The
/// clock is first read when a wait is needed, so an uncontended acquisition reads none.
class BoundedSpin {
 public:
  bool next() {
    const auto now = std::chrono::steady_clock::now();
    if (!started_) {
      started_ = true;
      start_ = now;
    } else if (now - start_ >= kGilSpinBound) {
      return false;
    }
    if (now - start_ < kGilPausePhase)
      cpu_pause();
    else
      std::this_thread::yield();
    return true;
  }

 private:
  bool started_ = false;
  std::chrono::steady_clock::time_point start_;
};

// Interpreter exit. Once Python finalizes, a thread other than the exiting one that asks for the
// GIL is ended inside PyEval_RestoreThread by pthread_exit, whose unwinding through the released
// region's frames aborts the process. The package's exit handler (an atexit function, run by the
// exiting thread while the interpreter is whole, after the non-daemon threads are joined) closes
// the way in to every other thread: those already waiting for the GIL are let through (the
// handler lends it to them) and step back out; a thread coming back from a computation afterwards
// holds back, outside PyEval_RestoreThread, until finalization begins (and then sleeps until the
// process ends) or for kExitHoldBack (an exit handler that runs after ours may be waiting for the
// thread: it then takes the GIL as usual). The exiting thread goes on as usual.
// gil_exiting and gil_entering are sequentially consistent: the handler sets one and then reads
// the other, a thread on its way in does the reverse, so at least one of them sees the other.
std::atomic<bool> gil_exiting{false};
std::atomic<PyThreadState*> gil_exiting_thread{nullptr};
// Threads of ours between the exit check and the return of PyEval_RestoreThread.
std::atomic<int> gil_entering{0};
// The exit handlers after ours and the start of finalization take far less.
constexpr std::chrono::milliseconds kExitHoldBack{100};

bool closed_to(PyThreadState* state) {
  return gil_exiting.load(std::memory_order_seq_cst) &&
         gil_exiting_thread.load(std::memory_order_relaxed) != state;
}

bool is_finalizing() {
#if PY_VERSION_HEX >= 0x030D0000
  return Py_IsFinalizing() != 0;
#else
  return _Py_IsFinalizing() != 0;
#endif
}

// Returns after kExitHoldBack unless the interpreter starts finalizing first; then never. With
// `until_finalizing`, returns never: the thread leaves by an exception, and Python ending it
// while it takes the GIL would end the process (unwinding while unwinding).
void hold_back_at_exit(bool until_finalizing) {
  const auto until = std::chrono::steady_clock::now() + kExitHoldBack;
  for (;;) {
    if (is_finalizing()) {
      for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
    if (!until_finalizing && std::chrono::steady_clock::now() >= until) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Set on a thread that Python ended while it took the GIL: the unwinding that ends it passes
// through the regions it had released, which must not take the GIL again.
thread_local bool thread_ending = false;

void close_at_exit() {
  gil_exiting_thread.store(PyThreadState_Get(), std::memory_order_relaxed);
  gil_exiting.store(true, std::memory_order_seq_cst);
  // Lend the GIL until the threads waiting for it have taken it and stepped back out; a thread
  // holds it for no longer than a switch interval, so 1 s is ample.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (gil_entering.load(std::memory_order_seq_cst) > 0 &&
         std::chrono::steady_clock::now() < until) {
    PyThreadState* self = PyEval_SaveThread();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    PyEval_RestoreThread(self);
  }
}

// A forked child has only the thread that forked, which holds the GIL: a gate closed or a mark
// left by a thread of the parent would make every later acquisition wait out the bound.
void reset_gil_hints_in_child() {
  gil_holder.store(nullptr, std::memory_order_relaxed);
  gil_gate.store(false, std::memory_order_relaxed);
  gil_entering.store(0, std::memory_order_relaxed);
}

PyThreadState* release_gil() noexcept {
  // Sets up pybind11's thread-state key before any gil_scoped_acquire inside the released region
  // (as py::gil_scoped_release does).
  (void)py::detail::get_internals();
  PyThreadState* state = PyEval_SaveThread();
  // Only our own mark is cleared: another thread of ours may already hold the GIL.
  PyThreadState* expected = state;
  gil_holder.compare_exchange_strong(expected, nullptr, std::memory_order_relaxed,
                                     std::memory_order_relaxed);
  return state;
}

// Takes the GIL back for `state`. `unwinding`: the caller leaves by an exception, so it may not
// be ended here (see hold_back_at_exit). A forced unwind out of PyEval_RestoreThread (Python
// ending the thread) leaves the counters as they were and passes on.
void acquire_gil(PyThreadState* state, bool unwinding) {
  if (thread_ending) return;
  BoundedSpin spin;
  bool gated = false;
  do {
    if (!gil_gate.load(std::memory_order_relaxed) &&
        !gil_gate.exchange(true, std::memory_order_relaxed)) {
      gated = true;
      break;
    }
  } while (spin.next());
  if (gated) {
    // A mark of our own is stale: we are not holding the GIL (a callback that took it inside the
    // released region, say, gave it up without clearing the mark).
    for (PyThreadState* holder = gil_holder.load(std::memory_order_relaxed);
         holder != nullptr && holder != state && spin.next();
         holder = gil_holder.load(std::memory_order_relaxed)) {
    }
  }
  bool counted = false;
  const auto leave = [&] {
    if (counted) gil_entering.fetch_sub(1, std::memory_order_relaxed);
    counted = false;
    if (gated) gil_gate.store(false, std::memory_order_relaxed);
    gated = false;
  };
  // At exit (see close_at_exit): a thread that finds the way in closed, before or after taking
  // the GIL, steps out of the count and the gate and holds back, once, then takes it as usual.
  const auto step_back = [&] {
    leave();
    hold_back_at_exit(unwinding);
  };
  gil_entering.fetch_add(1, std::memory_order_seq_cst);
  counted = true;
  zel::detail::on_thread_end(
      [&] {
        if (closed_to(state)) {
          step_back();
          PyEval_RestoreThread(state);
        } else {
          PyEval_RestoreThread(state);
          if (closed_to(state)) {
            (void)PyEval_SaveThread();
            step_back();
            PyEval_RestoreThread(state);
          } else {
            gil_entering.fetch_sub(1, std::memory_order_relaxed);
            counted = false;
          }
        }
      },
      [&] {
        leave();
        thread_ending = true;
      });
  gil_holder.store(state, std::memory_order_relaxed);
  if (gated) gil_gate.store(false, std::memory_order_relaxed);
}

}  // namespace

ReleaseGilIf::ReleaseGilIf(bool release) : exceptions_(std::uncaught_exceptions()) {
  if (release) state_ = release_gil();
}

ReleaseGilIf::~ReleaseGilIf() noexcept(false) {
  if (state_ != nullptr) acquire_gil(state_, std::uncaught_exceptions() > exceptions_);
}

AcquireGil::AcquireGil() : state_(PyGILState_GetThisThreadState()) {
  if (state_ == nullptr) {
    ensured_ = PyGILState_Ensure();
  } else {
    acquire_gil(state_, false);
  }
}

AcquireGil::~AcquireGil() {
  if (state_ == nullptr) {
    PyGILState_Release(ensured_);
  } else {
    (void)release_gil();
  }
}

bool gil_closed_to_this_thread() {
  return closed_to(PyGILState_GetThisThreadState());
}

std::unique_lock<std::mutex> lock_releasing_gil(std::mutex& m) {
  std::unique_lock<std::mutex> lock(m, std::try_to_lock);
  if (!lock.owns_lock()) {
    const ReleaseGilIf release(true);
    lock.lock();
  }
  return lock;
}

std::string format_double(double v) {
  // Shortest text that reads back to v, as Python's repr.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}

void throw_value_error(const char* fn, const char* name, const std::string& what, double value) {
  throw py::value_error(std::string(fn) + ": " + name + " must be " + what + ", got " +
                        format_double(value));
}

void throw_arithmetic_error(const std::string& message) {
  throw zel::numeric_error(message);
}

void throw_not_implemented(const std::string& message) {
  throw not_implemented_error(message);
}

DoubleArray as_double_array(py::handle obj, const char* fn, const char* name) {
  if (py::isinstance<py::array>(obj)) {
    auto array = py::reinterpret_borrow<py::array>(obj);
    const char kind = array.dtype().kind();
    if (!is_real_kind(kind)) {
      throw py::type_error(std::string(fn) + ": " + name + " must hold real numbers, got dtype " +
                           py::str(array.dtype()).cast<std::string>());
    }
  }
  auto converted = DoubleArray::ensure(obj);
  if (!converted) {
    PyErr_Clear();
    throw py::type_error(std::string(fn) + ": " + name +
                         " must be a number or an array of numbers, got " +
                         py::str(py::type::of(obj).attr("__name__")).cast<std::string>());
  }
  return converted;
}

DoubleArray as_vector(py::handle obj, const char* fn, const char* name) {
  DoubleArray array = as_double_array(obj, fn, name);
  if (array.ndim() != 1) {
    throw py::value_error(std::string(fn) + ": " + name + " must be one-dimensional, got " +
                          std::to_string(array.ndim()) + " dimensions");
  }
  return array;
}

void require_min_size(std::span<const double> v, std::size_t min, const char* fn,
                      const char* name) {
  if (v.size() < min) {
    throw py::value_error(std::string(fn) + ": " + name + " must hold at least " +
                          std::to_string(min) + " values, got " + std::to_string(v.size()));
  }
}

void require_finite(std::span<const double> v, const char* fn, const char* name) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!std::isfinite(v[i])) {
      throw py::value_error(std::string(fn) + ": " + name + " must be finite, got " +
                            format_double(v[i]) + " at index " + std::to_string(i));
    }
  }
}

void require_finite(double v, const char* fn, const char* name) {
  if (!std::isfinite(v)) throw_value_error(fn, name, "finite", v);
}

void require_finite_result(std::span<const double> v, const char* fn, const char* what) {
  for (double x : v) {
    if (!std::isfinite(x)) {
      throw_arithmetic_error(std::string(fn) + ": " + what + " is not finite (" + format_double(x) +
                             "): the result overflows double precision");
    }
  }
}

void require_same_size(std::span<const double> a, std::span<const double> b, const char* fn,
                       const char* a_name, const char* b_name) {
  if (a.size() != b.size()) {
    throw py::value_error(std::string(fn) + ": " + a_name + " and " + b_name +
                          " must have the same length, got " + std::to_string(a.size()) + " and " +
                          std::to_string(b.size()));
  }
}

std::int32_t as_int32(py::handle obj, std::int64_t lo, std::int64_t hi, const char* fn,
                      const char* name) {
  // Python ints and NumPy integers; bool and float are refused as SciPy's integer arguments do.
  if (PyBool_Check(obj.ptr()) || !PyIndex_Check(obj.ptr())) {
    throw py::type_error(std::string(fn) + ": " + name + " must be an integer, got " +
                         py::str(py::type::of(obj).attr("__name__")).cast<std::string>());
  }
  py::int_ value = py::reinterpret_steal<py::int_>(PyNumber_Index(obj.ptr()));
  if (!value) throw py::error_already_set();
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  if (overflow != 0 || v < lo || v > hi) {
    throw py::value_error(std::string(fn) + ": " + name + " must be in [" + std::to_string(lo) +
                          ", " + std::to_string(hi) + "], got " +
                          py::str(value).cast<std::string>());
  }
  return static_cast<std::int32_t>(v);
}

double as_double(py::handle obj, const char* fn, const char* name) {
  if (PyBool_Check(obj.ptr()) || PyComplex_Check(obj.ptr()) ||
      !(PyFloat_Check(obj.ptr()) || PyIndex_Check(obj.ptr()) ||
        PyObject_HasAttrString(obj.ptr(), "__float__"))) {
    throw py::type_error(std::string(fn) + ": " + name + " must be a real number, got " +
                         py::str(py::type::of(obj).attr("__name__")).cast<std::string>());
  }
  const double v = PyFloat_AsDouble(obj.ptr());
  if (v == -1.0 && PyErr_Occurred()) throw py::error_already_set();
  return v;
}

py::array_t<double> to_array(std::span<const double> v) {
  py::array_t<double> out(static_cast<py::ssize_t>(v.size()));
  if (!v.empty()) std::memcpy(out.mutable_data(), v.data(), v.size() * sizeof(double));
  return out;
}

py::array_t<std::int32_t> to_array(std::span<const std::int32_t> v) {
  py::array_t<std::int32_t> out(static_cast<py::ssize_t>(v.size()));
  if (!v.empty()) std::memcpy(out.mutable_data(), v.data(), v.size() * sizeof(std::int32_t));
  return out;
}

std::optional<ChunkFailure> parallel_chunks(
    py::ssize_t count,
    const std::function<std::optional<ChunkFailure>(py::ssize_t, py::ssize_t)>& body) {
  if (count < 2 * kParallelMinimum) return body(0, count);
  // hardware_concurrency reads a system file: once.
  static const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  const auto wanted = static_cast<unsigned>(std::min<py::ssize_t>(
      count / kParallelMinimum, static_cast<py::ssize_t>(std::min(hardware, kParallelThreads))));
  if (wanted <= 1) return body(0, count);
  std::vector<std::optional<ChunkFailure>> failures(wanted);
  std::vector<std::thread> threads;
  threads.reserve(wanted - 1);
  const py::ssize_t chunk = (count + wanted - 1) / wanted;
  auto run = [&](unsigned t) {
    const py::ssize_t begin = chunk * t;
    const py::ssize_t end = std::min(count, begin + chunk);
    if (begin < end) failures[t] = body(begin, end);
  };
  try {
    for (unsigned t = 1; t < wanted; ++t)
      threads.emplace_back(run, t);
  } catch (const std::exception&) {
    // No thread could be started (std::system_error, std::bad_alloc): the rest runs here.
    for (unsigned t = static_cast<unsigned>(threads.size()) + 1; t < wanted; ++t)
      run(t);
  }
  run(0);
  for (std::thread& thread : threads)
    thread.join();
  for (auto& f : failures) {
    if (f) return std::move(f);
  }
  return std::nullopt;
}

py::handle zel_warning() {
  return warning_class;
}

void warn_lines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (PyErr_WarnEx(warning_class, line.c_str(), 1) != 0) throw py::error_already_set();
  }
}

void init_support(py::module_& m) {
  if (pthread_atfork(nullptr, nullptr, reset_gil_hints_in_child) != 0) throw std::bad_alloc();
  gil_exiting.store(false, std::memory_order_seq_cst);  // an interpreter started again
  py::module_::import("atexit").attr("register")(py::cpp_function(&close_at_exit));
  warning_class = PyErr_NewExceptionWithDoc(
      "zel.ZelWarning",
      "Diagnostic of the zel library (for example a line of the filter designer).",
      PyExc_UserWarning, nullptr);
  if (warning_class == nullptr) throw py::error_already_set();
  m.add_object("ZelWarning", py::handle(warning_class));

  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const not_implemented_error& e) {
      PyErr_SetString(PyExc_NotImplementedError, e.what());
    } catch (const ExcZel& e) {
      PyErr_SetString(PyExc_ArithmeticError, e.GetMessage().c_str());
    } catch (const System::ArithmeticException& e) {
      PyErr_SetString(PyExc_ArithmeticError, e.what());
    } catch (const System::IndexOutOfRangeException& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const zel::numeric_error& e) {
      PyErr_SetString(PyExc_ArithmeticError, e.what());
    } catch (const std::invalid_argument& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const std::out_of_range& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const std::length_error& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const std::bad_alloc&) {
      PyErr_SetString(PyExc_MemoryError, "zel: out of memory");
    } catch (const std::logic_error& e) {
      PyErr_SetString(PyExc_RuntimeError, e.what());
    }
  });
}

}  // namespace zelpy
