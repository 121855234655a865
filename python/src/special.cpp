/// zel.special: gammaincc, gammainc, betainc and gammaln with NumPy broadcasting, on the library's
/// gamma and beta routines. Arguments outside a function's domain give NaN as SciPy's do; a
/// kernel that does not converge raises ArithmeticError with its message.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>

#include <pybind11/stl.h>

#include "binding_support.hpp"
#include "subjects.hpp"
#include "zel/core/exc_zel.hpp"
#include "zel/regression/special_functions.hpp"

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

/// Applies `f` elementwise over the NumPy broadcast of `args`, with the GIL released. The result
/// has the broadcast shape, or is a NumPy float64 scalar when every argument is a scalar. `out`,
/// when given, must be a C-contiguous float64 array of the broadcast shape and receives the values.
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

// Has two routes to the same result. Plain Python numbers without out are computed directly;
// anything else is converted to double arrays, brought to one shape and run through
// parallel_chunks. args, names and the parameters of f must be in the same order, because values
// are passed by position.
template <std::size_t N, typename F>
py::object broadcast_apply(const char* fn, const std::array<py::handle, N>& args,
                           const std::array<const char*, N>& names, py::handle out_arg, F f) {
  // Python numbers: one value, no arrays.
  if (out_arg.is_none() &&
      std::all_of(args.begin(), args.end(), [](py::handle h) { return is_plain_number(h); })) {
    std::array<double, 3> v{};
    for (std::size_t i = 0; i < N; ++i)
      v[i] = PyFloat_AsDouble(args[i].ptr());
    // PyFloat_AsDouble reports failure by returning -1.0, which is also a valid value, so the
    // error flag decides. An int beyond the double range, such as 10**400, ends here as
    // OverflowError.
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
    // numpy.float64 is also what the array route returns for 0-d arguments, so the result type
    // does not depend on the route.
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
  // An empty shape (0-d) leaves count at 1, and an extent of 0 makes it 0, so the loop then has
  // nothing to do.
  py::ssize_t count = 1;
  for (py::ssize_t extent : shape)
    count *= extent;
  for (auto& op : ops) {
    if (op.array.size() == 1) {
      op.step = 0;
    } else {
      // Equal size is enough to use the buffer as it is: broadcasting can then have added only
      // axes of length 1, which keep the C order, or there are no elements at all. Otherwise
      // broadcast_to gives a view with repeated elements and copy() makes it dense for step 1. For
      // (3, 1) against (4,), both operands become 12 elements.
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
    // The isinstance test looks at dtype and contiguity without converting, and the shape must
    // match exactly because out itself is not broadcast. The loop writes through a plain pointer
    // with step 1, so a strided buffer cannot be accepted.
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
  // Raw pointers are taken before the GIL is released; the loop uses these and not the Python
  // objects that own them.
  double* result = out.mutable_data();

  // Elements are independent: large arrays are split over a few threads, each element computed
  // exactly as in one pass. The failure reported is the one at the lowest index.
  std::optional<std::string> failure;
  py::ssize_t failed_at = 0;
  {
    const ReleaseGilIf release(true);
    const auto first = parallel_chunks(
        count, [&](py::ssize_t begin, py::ssize_t end) -> std::optional<ChunkFailure> {
          for (py::ssize_t k = begin; k < end; ++k) {
            // A chunk stops at its first failing element and returns it as a value, so no ExcZel
            // leaves the lambda. Elements computed before that stay written, which a caller who
            // passed out can see.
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
        });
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
  // Hands back the caller's own object, so the result is out itself.
  if (!out_arg.is_none()) return py::reinterpret_borrow<py::object>(out_arg);
  // Indexing a 0-d array with an empty tuple yields its element as a NumPy scalar.
  if (all_scalar) return out[py::tuple()];
  return out;
}

}  // namespace

void init_special(py::module_& m) {
  m.def(
      "gammaincc",
      [](ArrayLike a, ArrayLike x, ArrayLike out) {
        return broadcast_apply<2>("gammaincc", {a, x}, {"a", "x"}, out, upper_gamma);
      },
      py::arg("a"), py::arg("x"), py::kw_only(), py::arg("out") = py::none(),
      R"doc(Regularized upper incomplete gamma function Q(a, x) = 1 - P(a, x).

Parameters
----------
a, x : array_like
    Broadcast against each other as NumPy does. Domain a >= 0, x >= 0; outside it, and for
    a = x = 0, the value is NaN.
out : ndarray, optional
    C-contiguous float64 array of the broadcast shape that receives the values.

Returns
-------
float or ndarray
    Q(a, x), from the library's series (x < a + 1) or continued fraction, each limited to 100
    terms; ln Gamma(a) carries a relative error below 1e-10.

Raises
------
ArithmeticError
    When a kernel does not converge in 100 terms (large a with x close to a, for example
    a = x = 139), with the kernel's message and the arguments.

Examples
--------
>>> import zel.special
>>> round(float(zel.special.gammaincc(1.0, 1.0)), 12)
0.367879441171
)doc");
  m.def(
      "gammainc",
      [](ArrayLike a, ArrayLike x, ArrayLike out) {
        return broadcast_apply<2>("gammainc", {a, x}, {"a", "x"}, out, lower_gamma);
      },
      py::arg("a"), py::arg("x"), py::kw_only(), py::arg("out") = py::none(),
      R"doc(Regularized lower incomplete gamma function P(a, x).

Parameters
----------
a, x : array_like
    Broadcast against each other. Domain a >= 0, x >= 0; NaN outside it and for a = x = 0.
out : ndarray, optional
    C-contiguous float64 array of the broadcast shape that receives the values.

Returns
-------
float or ndarray
    P(a, x): the library's series for x < a + 1, else 1 minus its continued fraction.

Raises
------
ArithmeticError
    When a kernel does not converge in 100 terms, with its message.

Examples
--------
>>> import zel.special
>>> round(float(zel.special.gammainc(2.0, 3.0)), 9)
0.800851727
)doc");
  m.def(
      "betainc",
      [](ArrayLike a, ArrayLike b, ArrayLike x, ArrayLike out) {
        return broadcast_apply<3>("betainc", {a, b, x}, {"a", "b", "x"}, out, incomplete_beta);
      },
      py::arg("a"), py::arg("b"), py::arg("x"), py::kw_only(), py::arg("out") = py::none(),
      R"doc(Regularized incomplete beta function I_x(a, b).

Parameters
----------
a, b, x : array_like
    Broadcast against each other. Domain a > 0, b > 0 (finite), 0 <= x <= 1; NaN outside it.
out : ndarray, optional
    C-contiguous float64 array of the broadcast shape that receives the values.

Returns
-------
float or ndarray
    I_x(a, b) by the library's continued fraction (at most 100 steps).

Raises
------
ArithmeticError
    When the continued fraction does not converge, with its message.

Examples
--------
>>> import zel.special
>>> round(float(zel.special.betainc(2.0, 3.0, 0.4)), 4)
0.5248
)doc");
  m.def(
      "gammaln",
      [](ArrayLike x, ArrayLike out) {
        return broadcast_apply<1>("gammaln", {x}, {"x"}, out, log_gamma);
      },
      py::arg("x"), py::kw_only(), py::arg("out") = py::none(),
      R"doc(Logarithm of the absolute value of the gamma function, ln |Gamma(x)|.

Parameters
----------
x : array_like
    Real arguments. For x <= 0 the reflection formula is used; the poles 0, -1, -2, ... give inf.
out : ndarray, optional
    C-contiguous float64 array of the shape of x that receives the values.

Returns
-------
float or ndarray
    ln |Gamma(x)| from the library's six-term series, accurate to 1e-10 (relative, or absolute
    where the value is near 0).

Examples
--------
>>> import zel.special
>>> round(float(zel.special.gammaln(5.0)), 9)
3.17805383
)doc");
}

}  // namespace zelpy
