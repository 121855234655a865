/// zel.special: two families of functions.
///
/// - Under SciPy's names (gammainc, gammaincc, gammaln, betainc and the inverses gammaincinv,
///   gammainccinv, betaincinv): NumPy ufuncs over zel::special::elementwise, with SciPy's loops
///   (float32 and float64), broadcasting, out=, casting and scalar results, computed on the
///   calling thread; NaN outside the domain, as SciPy's.
/// - Under the specified routines' names (gammp, gammq, betai, gammln): the library's own
///   kernels with their bits and iteration limits, broadcast over arrays; a kernel that does not
///   converge raises ArithmeticError with its message.

#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <type_traits>

#include <pybind11/stl.h>

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#define PY_ARRAY_UNIQUE_SYMBOL zel_special_array_api
#define PY_UFUNC_UNIQUE_SYMBOL zel_special_ufunc_api
#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>

#include "binding_support.hpp"
#include "subjects.hpp"
#include "zel/core/exc_zel.hpp"
#include "zel/regression/special_functions.hpp"
#include "zel/special/beta.hpp"
#include "zel/special/gamma.hpp"

namespace zelpy {

namespace {

// Outside a domain this is returned, not thrown, so one bad element leaves the rest of an array
// usable.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

/// Q(a, x). Domain a >= 0, x >= 0 (a = 0 only for x > 0, where Q = 0).
double upper_gamma(double a, double x) {
  // NaN needs its own test because a < 0 and x < 0 are both false for it, and it would otherwise
  // reach the kernel.
  if (std::isnan(a) || std::isnan(x) || a < 0 || x < 0) return kNaN;
  // These edge cases leave gammq with finite a > 0 and finite x >= 0. The order counts: with both
  // arguments infinite there is no limit, so infinite x has to look at a before infinite a gets
  // its plain answer.
  if (a == 0) return x > 0 ? 0.0 : kNaN;
  if (std::isinf(x)) return std::isinf(a) ? kNaN : 0.0;
  if (std::isinf(a)) return 1.0;
  return ZEL::gammq(a, x);
}

/// P(a, x) = 1 - Q(a, x): the series below a + 1, the complement of the continued fraction above.
double lower_gamma(double a, double x) {
  if (std::isnan(a) || std::isnan(x) || a < 0 || x < 0) return kNaN;
  if (a == 0) return x > 0 ? 1.0 : kNaN;
  if (std::isinf(x)) return std::isinf(a) ? kNaN : 1.0;
  if (std::isinf(a)) return 0.0;
  double value = 0;
  double gln = 0;
  // gser delivers P directly and gcf delivers Q, so the second branch subtracts from 1. Example: a
  // = 2, x = 3 fails 3 < 3, gcf gives Q = 4 exp(-3) = 0.199148 and the result is 0.800852.
  if (x < a + 1) {
    ZEL::gser(value, a, x, gln);
    return value;
  }
  ZEL::gcf(value, a, x, gln);
  return 1.0 - value;
}

/// I_x(a, b) for a > 0, b > 0, 0 <= x <= 1.
double incomplete_beta(double a, double b, double x) {
  // The comparisons are negated so that NaN, which fails every one of them, lands here too.
  // Infinite a or b passes a > 0 and needs its own test; infinite x is already stopped by x <= 1.
  if (!(a > 0) || !(b > 0) || !(x >= 0) || !(x <= 1) || std::isinf(a) || std::isinf(b)) {
    return kNaN;
  }
  return ZEL::betai(a, b, x);
}

/// ln |Gamma(x)|; for x <= 0 by the reflection ln pi - ln |sin(pi x)| - ln Gamma(1 - x), infinite
/// at the poles 0, -1, -2, ...
double log_gamma(double x) {
  if (std::isnan(x)) return x;
  // Both infinities come back unchanged. Without this, -inf would equal its own floor and the pole
  // test would turn it into +inf.
  if (std::isinf(x)) return x;
  if (x > 0) return ZEL::loggamma(x);
  // The poles must leave here: sin(pi x) for x = -1 is a tiny non-zero number in floating point,
  // which would give a large finite value instead of infinity.
  if (x == std::floor(x)) return kInf;
  const double s = std::fabs(std::sin(std::numbers::pi * x));
  // Since x < 0 here, 1 - x is at least 1 and loggamma gets a positive argument. For x = -0.5: s =
  // 1, ln pi = 1.144730 and loggamma(1.5) = -0.120782, giving 1.265512 = ln 3.544908.
  return std::log(std::numbers::pi) - std::log(s) - ZEL::loggamma(1.0 - x);
}

/// An input of the broadcast loop: its elements and its step (0 for a single value).
struct Operand {
  DoubleArray array;
  const double* data = nullptr;
  // Element k is read at data[k * step], so step 0 repeats a single value without expanding it to
  // an array.
  py::ssize_t step = 0;
};

/// NumPy and numpy.float64, looked up once (kept for the life of the process).
py::handle numpy_module() {
  // release() gives up ownership, so no destructor drops the reference at process exit, when the
  // interpreter may already be gone.
  static const py::handle numpy = py::module_::import("numpy").release();
  return numpy;
}
py::handle float64_type() {
  static const py::handle float64 = py::object(numpy_module().attr("float64")).release();
  return float64;
}

bool is_plain_number(py::handle h) {
  return PyFloat_Check(h.ptr()) || (PyLong_Check(h.ptr()) && !PyBool_Check(h.ptr()));
}

/// The workers= argument of the specified routines: 1 (this thread) or any other positive count
/// or -1 (arrays of 2^17 elements and more split over up to 8 threads).
bool parallel_workers(py::handle workers, const char* fn) {
  if (!PyLong_Check(workers.ptr()) || PyBool_Check(workers.ptr())) {
    throw py::type_error(std::string(fn) + ": workers must be an int");
  }
  const long long n = PyLong_AsLongLong(workers.ptr());
  if (PyErr_Occurred()) {
    PyErr_Clear();
    throw py::value_error(std::string(fn) + ": workers must be -1 or a positive int");
  }
  if (n == 0 || n < -1) {
    throw py::value_error(std::string(fn) + ": workers must be -1 or a positive int, got " +
                          std::to_string(n));
  }
  return n != 1;
}

// Builds the error of the scalar route. Only the first n entries are used; the arrays have a fixed
// size of three so that one function serves each arity.
[[noreturn]] void throw_element_failure(const char* fn, const std::string& message,
                                        const std::array<const char*, 3>& names,
                                        const std::array<double, 3>& values, std::size_t n) {
  std::string where;
  for (std::size_t i = 0; i < n; ++i) {
    where += (i == 0 ? " at " : ", ") + std::string(names[i]) + "=" + format_double(values[i]);
  }
  throw_arithmetic_error(std::string(fn) + ": " + message + where);
}

/// Applies `f` elementwise over the NumPy broadcast of `args`, with the GIL released. The result
/// has the broadcast shape, or is a NumPy float64 scalar when every argument is a scalar. `out`,
/// when given, must be a C-contiguous float64 array of the broadcast shape and receives the values.
template <std::size_t N, typename F>
py::object broadcast_apply(const char* fn, const std::array<py::handle, N>& args,
                           const std::array<const char*, N>& names, py::handle out_arg,
                           bool parallel, F f) {
  // Python numbers: one value, no arrays.
  if (out_arg.is_none() &&
      std::all_of(args.begin(), args.end(), [](py::handle h) { return is_plain_number(h); })) {
    std::array<double, 3> v{};
    for (std::size_t i = 0; i < N; ++i)
      v[i] = PyFloat_AsDouble(args[i].ptr());
    if (PyErr_Occurred()) throw py::error_already_set();
    double value = 0;
    try {
      if constexpr (N == 1) {
        value = f(v[0]);
      } else if constexpr (N == 2) {
        value = f(v[0], v[1]);
      } else {
        value = f(v[0], v[1], v[2]);
      }
    } catch (const ExcZel& e) {
      std::array<const char*, 3> all_names{};
      std::copy(names.begin(), names.end(), all_names.begin());
      throw_element_failure(fn, e.GetMessage(), all_names, v, N);
    }
    return float64_type()(value);
  }
  std::array<Operand, N> ops;
  bool all_scalar = true;
  bool same_shape = true;
  for (std::size_t i = 0; i < N; ++i) {
    ops[i].array = as_double_array(args[i], fn, names[i]);
    all_scalar = all_scalar && ops[i].array.ndim() == 0;
  }
  std::vector<py::ssize_t> shape(ops[0].array.shape(), ops[0].array.shape() + ops[0].array.ndim());
  for (std::size_t i = 1; i < N; ++i) {
    const auto& a = ops[i].array;
    same_shape = same_shape && a.ndim() == static_cast<py::ssize_t>(shape.size()) &&
                 std::equal(shape.begin(), shape.end(), a.shape());
  }
  py::handle np = numpy_module();
  if (!same_shape) {
    py::tuple shapes(N);
    for (std::size_t i = 0; i < N; ++i)
      shapes[i] = ops[i].array.attr("shape");
    shape = np.attr("broadcast_shapes")(*shapes).cast<std::vector<py::ssize_t>>();
  }
  py::ssize_t count = 1;
  for (py::ssize_t extent : shape)
    count *= extent;
  for (auto& op : ops) {
    if (op.array.size() == 1) {
      op.step = 0;
    } else {
      if (op.array.size() != count) {
        op.array = DoubleArray::ensure(np.attr("broadcast_to")(op.array, shape).attr("copy")());
      }
      op.step = 1;
    }
    op.data = op.array.data();
  }

  py::array_t<double> out;
  if (out_arg.is_none()) {
    out = py::array_t<double>(shape);
  } else {
    auto given = py::array::ensure(out_arg);
    if (!given || !py::isinstance<py::array_t<double, py::array::c_style>>(given) ||
        !given.writeable() || (given.flags() & kAligned) == 0 ||
        given.ndim() != static_cast<py::ssize_t>(shape.size()) ||
        !std::equal(shape.begin(), shape.end(), given.shape())) {
      PyErr_Clear();
      throw py::value_error(std::string(fn) +
                            ": out must be a writeable, aligned, C-contiguous float64 array "
                            "of the broadcast shape");
    }
    out = py::reinterpret_borrow<py::array_t<double>>(given);
  }
  double* result = out.mutable_data();

  // Elements are independent: when the caller allows it, large arrays are split over a few
  // threads, each element computed exactly as in one pass. The failure reported is the one at the
  // lowest index.
  std::optional<std::string> failure;
  py::ssize_t failed_at = 0;
  {
    const ReleaseGilIf release(true);
    const auto body = [&](py::ssize_t begin, py::ssize_t end) -> std::optional<ChunkFailure> {
      for (py::ssize_t k = begin; k < end; ++k) {
        try {
          if constexpr (N == 1) {
            result[k] = f(ops[0].data[k * ops[0].step]);
          } else if constexpr (N == 2) {
            result[k] = f(ops[0].data[k * ops[0].step], ops[1].data[k * ops[1].step]);
          } else {
            result[k] = f(ops[0].data[k * ops[0].step], ops[1].data[k * ops[1].step],
                          ops[2].data[k * ops[2].step]);
          }
        } catch (const ExcZel& e) {
          return ChunkFailure{k, e.GetMessage()};
        }
      }
      return std::nullopt;
    };
    const auto first = parallel ? parallel_chunks(count, body) : body(0, count);
    if (first) {
      failure = first->message;
      failed_at = first->index;
    }
  }
  if (failure) {
    std::string where;
    for (std::size_t i = 0; i < N; ++i) {
      where += (i == 0 ? " at " : ", ") + std::string(names[i]) + "=" +
               format_double(ops[i].data[failed_at * ops[i].step]);
    }
    throw_arithmetic_error(std::string(fn) + ": " + *failure + where);
  }
  if (!out_arg.is_none()) return py::reinterpret_borrow<py::object>(out_arg);
  if (all_scalar) return out[py::tuple()];
  return out;
}

// ---- The SciPy-named functions as NumPy ufuncs -------------------------------------------------

/// A double result as float32: NumPy's conversion (round to nearest, +-inf beyond the range),
/// spelled out so that no out-of-range conversion is left to the compiler.
float to_float(double v) {
  constexpr double kRoundsToInf = 0x1.ffffffp127;  // FLT_MAX + half an ulp: rounds up to inf
  constexpr float kInfF = std::numeric_limits<float>::infinity();
  if (std::fabs(v) >= kRoundsToInf) return v > 0 ? kInfF : -kInfF;
  if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) {
    return v > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
  }
  return static_cast<float>(v);
}

template <typename T>
T load(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

/// The inner loop of a ufunc of N inputs of type T and one output of type T: each element by
/// the double kernel F (float32 is widened, computed in double and rounded, as SciPy's loops do).
/// args[i] advances by steps[i]; nothing here touches Python.
/// The floating-point flags raised inside the kernels (an overflow of an intermediate that the
/// kernel handles) are cleared on return, so NumPy warns of none of them.
template <typename T, std::size_t N, auto F>
void inner_loop(char** args, const npy_intp* dimensions, const npy_intp* steps, void*) {
  std::fenv_t caller_env;
  std::feholdexcept(&caller_env);
  const npy_intp n = dimensions[0];
  std::array<char*, N + 1> p{};
  for (std::size_t i = 0; i <= N; ++i)
    p[i] = args[i];
  for (npy_intp k = 0; k < n; ++k) {
    double v = 0;
    if constexpr (N == 1) {
      v = F(static_cast<double>(load<T>(p[0])));
    } else if constexpr (N == 2) {
      v = F(static_cast<double>(load<T>(p[0])), static_cast<double>(load<T>(p[1])));
    } else {
      v = F(static_cast<double>(load<T>(p[0])), static_cast<double>(load<T>(p[1])),
            static_cast<double>(load<T>(p[2])));
    }
    T out;
    if constexpr (std::is_same_v<T, float>) {
      out = to_float(v);
    } else {
      out = v;
    }
    std::memcpy(p[N], &out, sizeof out);
    for (std::size_t i = 0; i <= N; ++i)
      p[i] += steps[i];
  }
  std::fesetenv(&caller_env);
}

/// The loops and type table of one ufunc: float32 then float64, as SciPy's ('ff->f', 'dd->d').
/// NumPy keeps pointers to these arrays for the life of the ufunc, so they are static.
template <std::size_t N, auto F>
struct UfuncTables {
  static inline PyUFuncGenericFunction loops[2] = {&inner_loop<float, N, F>,
                                                   &inner_loop<double, N, F>};
  static inline void* data[2] = {nullptr, nullptr};
  static inline char types[2 * (N + 1)] = {};
  static char* filled_types() {
    for (std::size_t i = 0; i <= N; ++i) {
      types[i] = NPY_FLOAT;
      types[N + 1 + i] = NPY_DOUBLE;
    }
    return types;
  }
};

/// Adds the ufunc `name` with N inputs over F to `m`; `doc` must outlive the module (a literal).
template <std::size_t N, auto F>
void add_ufunc(py::module_& m, const char* name, const char* doc) {
  using Tables = UfuncTables<N, F>;
  PyObject* ufunc = PyUFunc_FromFuncAndData(Tables::loops, Tables::data, Tables::filled_types(), 2,
                                            static_cast<int>(N), 1, PyUFunc_None, name, doc, 0);
  if (ufunc == nullptr) throw py::error_already_set();
  m.attr(name) = py::reinterpret_steal<py::object>(ufunc);
}

/// Imports NumPy's C interface for this file (the ufunc constructor and the type numbers).
void import_numpy_ufuncs() {
  if (_import_array() < 0) throw py::error_already_set();
  if (_import_umath() < 0) throw py::error_already_set();
}

namespace ew = zel::special::elementwise;

constexpr const char* kGammaincDoc =
    R"doc(Regularized lower incomplete gamma function P(a, x) = gamma(a, x) / Gamma(a).

SciPy's ufunc: same loops (float32, float64), broadcasting, out=, dtype= and casting; a scalar
in gives a NumPy scalar out. Computed on the calling thread with the GIL released; the
specified routine of the library is gammp.

Parameters
----------
a, x : array_like
    a >= 0, x >= 0. NaN outside the domain, for NaN, for a = x = 0 and for a = x = inf;
    P(0, x) = 1 for x > 0, P(a, 0) = 0, P(a, inf) = 1, P(inf, x) = 0 for finite x.
out : ndarray, optional
    Array receiving the values.

Returns
-------
scalar or ndarray
    P(a, x) in [0, 1], within a few units in the last place over the whole double range.

Examples
--------
>>> import zel.special
>>> float(zel.special.gammainc(2.0, 3.0))
0.8008517265285442
)doc";

constexpr const char* kGammainccDoc =
    R"doc(Regularized upper incomplete gamma function Q(a, x) = 1 - P(a, x).

SciPy's ufunc, as gammainc; the specified routine of the library is gammq. For a chi-square
statistic c with k degrees of freedom, gammaincc(k / 2, c / 2) is its p-value.

Parameters
----------
a, x : array_like
    a >= 0, x >= 0. NaN outside the domain, for NaN, for a = x = 0 and for a = x = inf;
    Q(0, x) = 0 for x > 0, Q(a, 0) = 1, Q(a, inf) = 0, Q(inf, x) = 1 for finite x.
out : ndarray, optional
    Array receiving the values.

Returns
-------
scalar or ndarray
    Q(a, x) in [0, 1], within a few units in the last place, small tails included.

Examples
--------
>>> import zel.special
>>> float(zel.special.gammaincc(1.0, 1.0))
0.36787944117144233
>>> float(zel.special.gammaincc(121.5, 121.5))
0.4879351989590961
)doc";

constexpr const char* kGammaincinvDoc = R"doc(Inverse of gammainc in x: the x >= 0 with P(a, x) = p.

SciPy's ufunc, as gammainc.

Parameters
----------
a, p : array_like
    a >= 0, 0 <= p <= 1. p = 0 gives 0 and p = 1 gives inf (for any a >= 0); NaN outside the
    domain, for NaN, and for a = 0 or a = inf with 0 < p < 1.
out : ndarray, optional
    Array receiving the values.

Returns
-------
scalar or ndarray
    x, within a few units in the last place.

Examples
--------
>>> import zel.special
>>> float(zel.special.gammaincinv(2.0, zel.special.gammainc(2.0, 3.0)))
3.0
)doc";

constexpr const char* kGammainccinvDoc =
    R"doc(Inverse of gammaincc in x: the x >= 0 with Q(a, x) = q.

SciPy's ufunc, as gammainc.

Parameters
----------
a, q : array_like
    a >= 0, 0 <= q <= 1. q = 0 gives inf and q = 1 gives 0 (for any a >= 0); NaN outside the
    domain, for NaN, and for a = 0 or a = inf with 0 < q < 1.
out : ndarray, optional
    Array receiving the values.

Returns
-------
scalar or ndarray
    x, within a few units in the last place.

Examples
--------
>>> import zel.special
>>> round(float(zel.special.gammainccinv(5.0, 0.05)), 12)
9.153519026638
)doc";

constexpr const char* kGammalnDoc =
    R"doc(Logarithm of the absolute value of the gamma function, ln |Gamma(x)|.

SciPy's ufunc, as gammainc; the specified routine of the library is gammln.

Parameters
----------
x : array_like
    Real arguments. The poles 0, -1, -2, ... and +inf give inf, -inf gives -inf, NaN gives NaN.
out : ndarray, optional
    Array receiving the values.

Returns
-------
scalar or ndarray
    ln |Gamma(x)|, within a few units in the last place (absolute error near the zeros 1 and 2).

Examples
--------
>>> import zel.special
>>> float(zel.special.gammaln(5.0))
3.1780538303479458
)doc";

constexpr const char* kBetaincDoc =
    R"doc(Regularized incomplete beta function I_x(a, b) = B(x; a, b) / B(a, b).

SciPy's ufunc, as gammainc; the specified routine of the library is betai.

Parameters
----------
a, b, x : array_like
    a > 0, b > 0, 0 <= x <= 1. I_0 = 0 and I_1 = 1 (also for infinite a or b); NaN outside
    the domain, for NaN, and for infinite a or b with 0 < x < 1.
out : ndarray, optional
    Array receiving the values.

Returns
-------
scalar or ndarray
    I_x(a, b) in [0, 1].

Examples
--------
>>> import zel.special
>>> float(zel.special.betainc(2.0, 3.0, 0.4))
0.5248
)doc";

constexpr const char* kBetaincinvDoc =
    R"doc(Inverse of betainc in x: the x in [0, 1] with I_x(a, b) = y.

SciPy's ufunc, as gammainc.

Parameters
----------
a, b, y : array_like
    a > 0, b > 0, 0 <= y <= 1. y = 0 gives 0 and y = 1 gives 1 (for any a, b >= 0); NaN
    outside the domain (y outside [0, 1] included), for NaN, and for a or b equal to 0 or inf
    with 0 < y < 1.
out : ndarray, optional
    Array receiving the values.

Returns
-------
scalar or ndarray
    x in [0, 1].

Examples
--------
>>> import zel.special
>>> round(float(zel.special.betaincinv(2.0, 3.0, 0.5248)), 12)
0.4
)doc";

}  // namespace

void init_special(py::module_& m) {
  import_numpy_ufuncs();
  add_ufunc<2, ew::gammainc>(m, "gammainc", kGammaincDoc);
  add_ufunc<2, ew::gammaincc>(m, "gammaincc", kGammainccDoc);
  add_ufunc<2, ew::gammaincinv>(m, "gammaincinv", kGammaincinvDoc);
  add_ufunc<2, ew::gammainccinv>(m, "gammainccinv", kGammainccinvDoc);
  add_ufunc<1, ew::gammaln>(m, "gammaln", kGammalnDoc);
  add_ufunc<3, ew::betainc>(m, "betainc", kBetaincDoc);
  add_ufunc<3, ew::betaincinv>(m, "betaincinv", kBetaincinvDoc);

  m.def(
      "gammq",
      [](ArrayLike a, ArrayLike x, ArrayLike out, py::handle workers) {
        return broadcast_apply<2>("gammq", {a, x}, {"a", "x"}, out,
                                  parallel_workers(workers, "gammq"), upper_gamma);
      },
      py::arg("a"), py::arg("x"), py::kw_only(), py::arg("out") = py::none(),
      py::arg("workers") = 1,
      R"doc(Q(a, x) by the library's specified routine gammq, with its bits and limits.

Parameters
----------
a, x : array_like
    Broadcast against each other as NumPy does. Domain a >= 0, x >= 0; outside it, and for
    a = x = 0, the value is NaN.
out : ndarray, optional
    C-contiguous float64 array of the broadcast shape that receives the values.
workers : int, optional
    1 (the default) computes on the calling thread; -1 or a count above 1 lets arrays of 2^17
    elements and more be split over up to 8 threads, with the same results.

Returns
-------
float or ndarray
    Q(a, x), from the series (x < a + 1) or continued fraction, each limited to 100 terms;
    ln Gamma(a) carries a relative error below 1e-10. gammaincc is the accurate function.

Raises
------
ArithmeticError
    When a kernel does not converge in 100 terms (large a with x close to a, for example
    a = x = 139), with the kernel's message and the arguments.

Examples
--------
>>> import zel.special
>>> round(float(zel.special.gammq(1.0, 1.0)), 12)
0.367879441171
)doc");
  m.def(
      "gammp",
      [](ArrayLike a, ArrayLike x, ArrayLike out, py::handle workers) {
        return broadcast_apply<2>("gammp", {a, x}, {"a", "x"}, out,
                                  parallel_workers(workers, "gammp"), lower_gamma);
      },
      py::arg("a"), py::arg("x"), py::kw_only(), py::arg("out") = py::none(),
      py::arg("workers") = 1,
      R"doc(P(a, x) by the library's series (x < a + 1) or 1 minus its continued fraction.

Parameters
----------
a, x : array_like
    Broadcast against each other. Domain a >= 0, x >= 0; NaN outside it and for a = x = 0.
out : ndarray, optional
    C-contiguous float64 array of the broadcast shape that receives the values.
workers : int, optional
    1 (the default): the calling thread; -1 or above 1: up to 8 threads for large arrays.

Returns
-------
float or ndarray
    P(a, x) with the kernels' bits and limits; gammainc is the accurate function.

Raises
------
ArithmeticError
    When a kernel does not converge in 100 terms, with its message.

Examples
--------
>>> import zel.special
>>> round(float(zel.special.gammp(2.0, 3.0)), 9)
0.800851727
)doc");
  m.def(
      "betai",
      [](ArrayLike a, ArrayLike b, ArrayLike x, ArrayLike out, py::handle workers) {
        return broadcast_apply<3>("betai", {a, b, x}, {"a", "b", "x"}, out,
                                  parallel_workers(workers, "betai"), incomplete_beta);
      },
      py::arg("a"), py::arg("b"), py::arg("x"), py::kw_only(), py::arg("out") = py::none(),
      py::arg("workers") = 1,
      R"doc(I_x(a, b) by the library's specified routine betai, with its bits and limits.

Parameters
----------
a, b, x : array_like
    Broadcast against each other. Domain a > 0, b > 0 (finite), 0 <= x <= 1; NaN outside it.
out : ndarray, optional
    C-contiguous float64 array of the broadcast shape that receives the values.
workers : int, optional
    1 (the default): the calling thread; -1 or above 1: up to 8 threads for large arrays.

Returns
-------
float or ndarray
    I_x(a, b) by the continued fraction (at most 100 steps); betainc is the accurate function.

Raises
------
ArithmeticError
    When the continued fraction does not converge, with its message.

Examples
--------
>>> import zel.special
>>> round(float(zel.special.betai(2.0, 3.0, 0.4)), 4)
0.5248
)doc");
  m.def(
      "gammln",
      [](ArrayLike x, ArrayLike out, py::handle workers) {
        return broadcast_apply<1>("gammln", {x}, {"x"}, out, parallel_workers(workers, "gammln"),
                                  log_gamma);
      },
      py::arg("x"), py::kw_only(), py::arg("out") = py::none(), py::arg("workers") = 1,
      R"doc(ln |Gamma(x)| by the library's six-term series (the specified routine gammln).

Parameters
----------
x : array_like
    Real arguments. For x <= 0 the reflection formula is used; the poles 0, -1, -2, ... give inf.
out : ndarray, optional
    C-contiguous float64 array of the shape of x that receives the values.
workers : int, optional
    1 (the default): the calling thread; -1 or above 1: up to 8 threads for large arrays.

Returns
-------
float or ndarray
    ln |Gamma(x)| accurate to 1e-10 (relative, or absolute where the value is near 0);
    gammaln is the accurate function.

Examples
--------
>>> import zel.special
>>> round(float(zel.special.gammln(5.0)), 9)
3.17805383
)doc");
}

}  // namespace zelpy
