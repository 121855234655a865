#pragma once
/// Shared pieces of the bindings: array conversion with argument checks, results as NumPy arrays,
/// the exception mapping and the package warning class.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelpy {

namespace py = pybind11;

/// A bound function's argument taken as the Python object it is (converted and checked by the
/// function), shown in signatures under Name::name: "array_like", "int" or "float".
template <typename Name>
class Arg {
 public:
  Arg() = default;
  explicit Arg(py::handle h) : handle_(h) {}
  operator py::handle() const { return handle_; }  // NOLINT: used wherever a handle is
  bool is_none() const { return handle_.is_none(); }
  PyObject* ptr() const { return handle_.ptr(); }

 private:
  py::handle handle_;
};
struct ArrayLikeName {
  static constexpr auto name = py::detail::const_name("array_like");
};
struct IntName {
  static constexpr auto name = py::detail::const_name("int");
};
struct FloatName {
  static constexpr auto name = py::detail::const_name("float");
};
using ArrayLike = Arg<ArrayLikeName>;
using IntArg = Arg<IntName>;
using FloatArg = Arg<FloatName>;

/// Arrays read through a typed pointer must also be aligned (a buffer at an odd offset is not).
inline constexpr int kAligned = py::detail::npy_api::NPY_ARRAY_ALIGNED_;

/// float64 input: C-contiguous aligned float64 arrays are taken as they are, anything else is
/// converted.
using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast | kAligned>;
using Int32Array = py::array_t<std::int32_t, py::array::c_style | kAligned>;

/// Converts `obj` to a float64 array of any shape. Raises TypeError naming `fn` and `name` for
/// input NumPy cannot turn into real numbers (strings, objects, complex values).
DoubleArray as_double_array(py::handle obj, const char* fn, const char* name);

/// As as_double_array, requiring one dimension (ValueError otherwise). The span stays valid while
/// the returned array lives; read it with the GIL released.
DoubleArray as_vector(py::handle obj, const char* fn, const char* name);

inline std::span<const double> span_of(const DoubleArray& a) {
  return {a.data(), static_cast<std::size_t>(a.size())};
}

/// ValueError "fn: name must hold at least `min` values, got n" when too short.
void require_min_size(std::span<const double> v, std::size_t min, const char* fn, const char* name);
/// ValueError "fn: name must be finite, got <value> at index i" at the first NaN or infinity.
void require_finite(std::span<const double> v, const char* fn, const char* name);
/// ValueError "fn: name must be finite, got <value>".
void require_finite(double v, const char* fn, const char* name);
/// ValueError unless a and b have the same length.
void require_same_size(std::span<const double> a, std::span<const double> b, const char* fn,
                       const char* a_name, const char* b_name);
/// Checks that a Python integer fits int32 and lies in [lo, hi]; TypeError for a non-integer.
std::int32_t as_int32(py::handle obj, std::int64_t lo, std::int64_t hi, const char* fn,
                      const char* name);

/// A Python real number (int, float, NumPy scalar) as a double; TypeError otherwise.
double as_double(py::handle obj, const char* fn, const char* name);

/// "fn: name must be <what>, got <value>" as ValueError.
[[noreturn]] void throw_value_error(const char* fn, const char* name, const std::string& what,
                                    double value);

/// ArithmeticError "fn: what is not finite" at the first NaN or infinity of a result.
void require_finite_result(std::span<const double> v, const char* fn, const char* what);

/// A parameter value zel does not support; translated to NotImplementedError.
class not_implemented_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Raises ArithmeticError with `message` (as zel::numeric_error, so without needing the GIL).
[[noreturn]] void throw_arithmetic_error(const std::string& message);

/// Raises NotImplementedError with `message` (without needing the GIL).
[[noreturn]] void throw_not_implemented(const std::string& message);

/// A new 1-D NumPy array holding `v`.
py::array_t<double> to_array(std::span<const double> v);
py::array_t<std::int32_t> to_array(std::span<const std::int32_t> v);

/// Text of a double with the shortest digits that read back to it, as Python prints floats.
std::string format_double(double v);

/// The element index and message of a failed element of a parallel loop.
struct ChunkFailure {
  py::ssize_t index = 0;
  std::string message;
};

/// Runs body(begin, end) over [0, count) in contiguous chunks: on the calling thread below
/// kParallelMinimum elements, else on up to kParallelThreads threads. Returns the failure with the
/// lowest index among those the chunks returned. Call without the GIL.
inline constexpr py::ssize_t kParallelMinimum = py::ssize_t{1} << 16;
inline constexpr unsigned kParallelThreads = 8;
std::optional<ChunkFailure> parallel_chunks(
    py::ssize_t count,
    const std::function<std::optional<ChunkFailure>(py::ssize_t, py::ssize_t)>& body);

/// The package's warning class zel.ZelWarning (a UserWarning); created by init_support.
py::handle zel_warning();

/// Issues each line as warnings.warn(line, zel.ZelWarning). Needs the GIL.
void warn_lines(const std::vector<std::string>& lines);

/// Creates zel.ZelWarning and registers the translation of the library's exceptions (none of the
/// throw_ helpers above needs the GIL):
/// std::invalid_argument, std::out_of_range, std::length_error and the public layer's index error
/// -> ValueError; ExcZel, System::ArithmeticException, zel::numeric_error -> ArithmeticError with
/// the kernel's message; not_implemented_error -> NotImplementedError; std::bad_alloc ->
/// MemoryError; std::logic_error -> RuntimeError.
void init_support(py::module_& m);

/// Points below which a fit keeps the GIL. Such a fit takes a few microseconds, less than handing
/// the GIL to a waiting thread and taking it back costs when several threads call at once (tens
/// of microseconds here): eight threads of 21-point fits that released it ran at 0.08 of one
/// thread's rate, and at one thread's rate when they keep it. From about 500 points releasing pays.
inline constexpr std::size_t kReleaseGilPoints = 512;

/// Releases the GIL for its lifetime when `release` is true (constructed with the GIL held), and
/// takes it back on destruction. Every release of the package goes through it: besides releasing,
/// it keeps the threads of this module that come back from a computation from sleeping on the GIL
/// when another of them is about to release it (see binding_support.cpp). Once the interpreter
/// exits (the package's atexit handler has run), a thread other than the exiting one waits here
/// up to 100 ms before taking the GIL back, and if finalization begins meanwhile sleeps until the
/// process ends. Python may still end the thread while it takes the GIL back (finalization
/// beginning while it waits): that unwinding passes on from the destructor, which is therefore
/// not noexcept. Leaving by an exception, the destructor may not let it happen: a thread that
/// finds the way in closed then waits for finalization and sleeps until the process ends.
/// A thread that Python is ending (the unwinding passing by) does not take the GIL back.
class ReleaseGilIf {
 public:
  explicit ReleaseGilIf(bool release);
  ~ReleaseGilIf() noexcept(false);
  ReleaseGilIf(const ReleaseGilIf&) = delete;
  ReleaseGilIf& operator=(const ReleaseGilIf&) = delete;

 private:
  PyThreadState* state_ = nullptr;
  int exceptions_ = 0;  // std::uncaught_exceptions() at construction
};

/// Takes the GIL for its lifetime inside a region released by ReleaseGilIf (a callback of the
/// computation), through the same exit-aware way in, and releases it again on destruction.
/// At interpreter exit the constructor may hold back or end the thread as ReleaseGilIf does;
/// a callback that only reports (a progress bar) asks gil_closed_to_this_thread() first.
class AcquireGil {
 public:
  AcquireGil();
  ~AcquireGil();
  AcquireGil(const AcquireGil&) = delete;
  AcquireGil& operator=(const AcquireGil&) = delete;

 private:
  PyThreadState* state_ = nullptr;
  PyGILState_STATE ensured_{};  // for a thread Python does not know (state_ null)
};

/// True on a thread other than the exiting one once the interpreter exits (the package's
/// atexit handler has run): taking the GIL there waits, or ends the thread.
bool gil_closed_to_this_thread();

/// Locks `m`, with the GIL released while it waits when another thread holds it (a thread
/// holding the lock may be waiting for the GIL). Called with the GIL held.
std::unique_lock<std::mutex> lock_releasing_gil(std::mutex& m);

}  // namespace zelpy

namespace pybind11::detail {

/// Loads any object into a zelpy::Arg: the bound function does the conversion and the checks.
template <typename Name>
struct type_caster<zelpy::Arg<Name>> {
 public:
  PYBIND11_TYPE_CASTER(zelpy::Arg<Name>, Name::name);
  bool load(handle src, bool) {
    value = zelpy::Arg<Name>(src);
    return static_cast<bool>(src);  // any object; None is a value too
  }
  static handle cast(const zelpy::Arg<Name>& src, return_value_policy, handle) {
    return handle(src).inc_ref();
  }
};

}  // namespace pybind11::detail
