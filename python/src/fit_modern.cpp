/// zel.fit.fit_boltzmann, fit_logistic, fit_many and FitResult; zel.stats.weighted_linregress
/// and cosinor: the modern fitting layer.

#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "binding_support.hpp"
#include "pickling.hpp"
#include "subjects.hpp"
#include "zel/core/internal/forced_unwind.hpp"
#include "zel/fit/fit_many.hpp"
#include "zel/fit/sigmoid_fit.hpp"
#include "zel/stats/cosinor.hpp"
#include "zel/stats/linregress.hpp"

namespace zelpy {

namespace {

using zel::fit::FitOptions;
using zel::fit::FitResult;
using zel::fit::Model;

// The index k must be below 4, since nothing here checks it. Any model other than boltzmann falls
// through to the logistic names. The two lists differ in the last entry alone: k = 3 gives "dx"
// for Boltzmann and "p" for logistic.
const char* ParameterName(Model model, std::size_t k) {
  static const char* kBoltzmann[] = {"A1", "A2", "X0", "dx"};
  static const char* kLogistic[] = {"A1", "A2", "X0", "p"};
  return model == Model::boltzmann ? kBoltzmann[k] : kLogistic[k];
}

// The match is exact and case-sensitive, so "Boltzmann" raises ValueError. Passing fn lets the
// message start with the Python function the user called.
Model ParseModel(const std::string& name, const char* fn) {
  if (name == "boltzmann") return Model::boltzmann;
  if (name == "logistic") return Model::logistic;
  throw py::value_error(std::string(fn) + ": model must be 'boltzmann' or 'logistic', got '" +
                        name + "'");
}

// Turns an array-like into four plain doubles. The values are copied out, so the result does not
// depend on the converted NumPy array, which goes away on return. Three or five values raise
// ValueError with the count found.
std::array<double, 4> Four(py::handle obj, const char* fn, const char* name) {
  DoubleArray a = as_vector(obj, fn, name);
  if (a.size() != 4) {
    throw py::value_error(std::string(fn) + ": " + name + " must hold 4 values, got " +
                          std::to_string(a.size()));
  }
  return {a.data()[0], a.data()[1], a.data()[2], a.data()[3]};
}

// A bound given as a scalar (every parameter) or 4 values, as in scipy.optimize.curve_fit.
std::array<double, 4> Bound(py::handle obj, const char* fn, const char* name) {
  // A 0-d or one-element input is spread over the four parameters: both 0.0 and [0.0] give {0, 0,
  // 0, 0}. Any other size goes on to Four, so two values fail there with "must hold 4 values, got
  // 2".
  DoubleArray a = as_double_array(obj, fn, name);
  if (a.ndim() == 0 || a.size() == 1) {
    const double v = a.data()[0];
    return {v, v, v, v};
  }
  return Four(obj, fn, name);
}

// Options shared by fit_boltzmann, fit_logistic and fit_many; sigma is set by the caller.
FitOptions Options(const char* fn, py::handle p0, bool absolute_sigma, py::handle bounds,
                   py::handle fixed, const std::string& nan_policy, double xtol, double ftol,
                   double gtol, int max_iterations, double confidence_level) {
  // Starts from the library's defaults and overwrites them field by field. None for p0, bounds or
  // fixed leaves that default in place, whereas the tolerances, iteration limit and confidence
  // level are replaced on every call.
  FitOptions o;
  if (!p0.is_none()) o.p0 = Four(p0, fn, "p0");
  o.absolute_sigma = absolute_sigma;
  if (!bounds.is_none()) {
    // reinterpret_borrow does no type check of its own. The first real test is py::len, which
    // raises Python's own TypeError for an object without a length, such as bounds=5. A sequence
    // of three entries gets the ValueError below.
    const auto pair = py::reinterpret_borrow<py::sequence>(bounds);
    if (py::len(pair) != 2) {
      throw py::value_error(std::string(fn) + ": bounds must be a pair (lower, upper)");
    }
    o.lower = Bound(pair[0], fn, "bounds[0]");
    o.upper = Bound(pair[1], fn, "bounds[1]");
  }
  if (!fixed.is_none()) {
    const auto seq = py::reinterpret_borrow<py::sequence>(fixed);
    if (py::len(seq) != 4) {
      throw py::value_error(std::string(fn) + ": fixed must hold 4 booleans, got " +
                            std::to_string(py::len(seq)));
    }
    // The cast goes by truth value, so 0 and 1 or NumPy booleans work as well as True and False.
    // An entry set to true holds the parameter of that index at its start value, in the order that
    // ParameterName uses.
    for (std::size_t k = 0; k < 4; ++k)
      o.fixed[k] = seq[k].cast<bool>();
  }
  // There is no branch that assigns 'raise': it passes both tests and leaves the policy FitOptions
  // starts with. Changing that default in the library would therefore change what 'raise' means
  // here. 'propagate' is singled out so that a user coming from SciPy learns it is a known policy
  // without support, not a misspelling.
  if (nan_policy == "omit") {
    o.nan_policy = zel::fit::NanPolicy::omit;
  } else if (nan_policy != "raise") {
    if (nan_policy == "propagate") {
      throw_not_implemented(std::string(fn) +
                            ": nan_policy='propagate' is not supported (a fit "
                            "never returns NaN as a result)");
    }
    throw py::value_error(std::string(fn) + ": nan_policy must be 'raise' or 'omit', got '" +
                          nan_policy + "'");
  }
  o.xtol = xtol;
  o.ftol = ftol;
  o.gtol = gtol;
  o.max_iterations = max_iterations;
  o.confidence_level = confidence_level;
  return o;
}

// Copies 16 values into a C-ordered 4 x 4 array, so m[4 * i + j] becomes element [i, j]; m[6], for
// example, lands at [1, 2]. The caller gets an array of its own, and writing to it leaves the
// result unchanged.
py::array_t<double> Matrix4(const std::array<double, 16>& m) {
  py::array_t<double> out({4, 4});
  std::copy(m.begin(), m.end(), out.mutable_data());
  return out;
}

std::string Summary(const FitResult& r) {
  std::string s;
  // One buffer is reused for each line of the text. snprintf stops at 199 characters plus the
  // terminator, so a long message is cut instead of running past the buffer. Lines added or
  // widened here need to stay below that length.
  char line[200];
  std::snprintf(line, sizeof line, "%s fit: %s\n",
                r.model == Model::boltzmann ? "Boltzmann" : "Logistic", r.message.c_str());
  s += line;
  std::snprintf(line, sizeof line,
                "points %zu, free parameters %zu, dof %zu, iterations %d, evaluations %d\n",
                r.points, r.free_parameters, r.degrees_of_freedom, r.iterations, r.evaluations);
  s += line;
  // The level becomes a whole percentage for the column captions, rounded and not truncated: 0.95
  // gives 95 and 0.975 gives 98. This affects the caption alone; the interval limits printed below
  // are the stored ones.
  const int pct = static_cast<int>(std::lround(100 * r.confidence_level));
  std::snprintf(line, sizeof line, "%-6s %16s %14s %16s %16s\n", "param", "value", "std error",
                (std::to_string(pct) + "% lower").c_str(),
                (std::to_string(pct) + "% upper").c_str());
  s += line;
  // One row per parameter, fixed ones included, so the table has the same four rows whatever was
  // held. The widths in this format match those of the caption line above and have to change
  // together with them.
  for (std::size_t k = 0; k < 4; ++k) {
    std::snprintf(line, sizeof line, "%-6s %16.9g %14.6g %16.9g %16.9g%s\n",
                  ParameterName(r.model, k), r.parameters[k], r.standard_errors[k], r.ci_lower[k],
                  r.ci_upper[k], r.fixed[k] ? "  (fixed)" : "");
    s += line;
  }
  // The last line carries no newline, so print(r.summary()) in Python ends without an empty line.
  std::snprintf(line, sizeof line,
                "chi-square %.9g, reduced %.9g, R^2 %.9g, adjusted R^2 %.9g, AIC %.6g, BIC %.6g",
                r.chi_square, r.reduced_chi_square, r.r_squared, r.adjusted_r_squared, r.aic,
                r.bic);
  s += line;
  return s;
}

// The common body of fit_boltzmann and fit_logistic. It converts the Python arguments while the
// GIL is held, collects them in a FitOptions, and then runs the fit on plain spans. The lengths of
// x, y and sigma are not compared here.
FitResult FitOne(Model model, const char* fn, py::handle x_obj, py::handle y_obj, py::handle p0,
                 py::handle sigma_obj, bool absolute_sigma, py::handle bounds, py::handle fixed,
                 const std::string& nan_policy, double xtol, double ftol, double gtol,
                 int max_iterations, double confidence_level) {
  DoubleArray x = as_vector(x_obj, fn, "x");
  DoubleArray y = as_vector(y_obj, fn, "y");
  // Declared at function level because o.sigma is a span into this array and has no ownership.
  // Were the array local to the if block below, the span would dangle by the time the fit reads
  // it.
  std::optional<DoubleArray> sigma;
  FitOptions o = Options(fn, p0, absolute_sigma, bounds, fixed, nan_policy, xtol, ftol, gtol,
                         max_iterations, confidence_level);
  if (!sigma_obj.is_none()) {
    sigma = as_vector(sigma_obj, fn, "sigma");
    o.sigma = span_of(*sigma);
  }
  const auto xs = span_of(x);
  const auto ys = span_of(y);
  // The GIL is given up only from kReleaseGilPoints points on; shorter fits keep it. This object
  // is declared after the arrays so that it is destroyed before them: the GIL is held again when
  // x, y and sigma drop their Python references. No Python object may be touched between here and
  // the return.
  const ReleaseGilIf release(xs.size() >= kReleaseGilPoints);
  return zel::fit::fit(model, xs, ys, o);
}

// Writes a shape the way Python prints a tuple, for error messages: (21,) for one dimension, (3,
// 21) for two and () for a 0-d array.
std::string ShapeText(const DoubleArray& a) {
  std::string s = "(";
  for (py::ssize_t d = 0; d < a.ndim(); ++d) {
    if (d > 0) s += ", ";
    s += std::to_string(a.shape(d));
  }
  return s + (a.ndim() == 1 ? ",)" : ")");
}

// x and sigma of fit_many: one value per column (shared by every row), shape (n,), or one per
// value of Y, Y's shape (rows, n); nothing else, whatever its size.
void CheckRowShape(const DoubleArray& a, const DoubleArray& Y, const char* fn, const char* name) {
  // Y must already be known to be two-dimensional, as its second dimension is read here. With Y of
  // shape (3, 21), shapes (21,) and (3, 21) pass, while (63,) and (21, 3) are refused although the
  // latter two hold the same number of values as Y.
  const bool shared = a.ndim() == 1 && a.shape(0) == Y.shape(1);
  const bool per_row = a.ndim() == 2 && a.shape(0) == Y.shape(0) && a.shape(1) == Y.shape(1);
  if (shared || per_row) return;
  throw py::value_error(std::string(fn) + ": " + name + " must have shape (" +
                        std::to_string(Y.shape(1)) + ",) or Y's shape " + ShapeText(Y) + ", got " +
                        ShapeText(a));
}

/// fit_many's results; the properties copy a field of every row into a new array.
struct ManyResult {
  // The library's result is held by value, so the Python object owns all the rows. ManyResultState
  // relies on this: the views it hands to pickle point into this member and keep the Python object
  // alive.
  zel::fit::FitManyResult rows;
};

// Builds the shape from the row count plus any dimension above 1: height 1 and width 1 give
// (rows,), width 4 gives (rows, 4), and 4 by 4 gives (rows, 4, 4). The whole span is copied, so it
// must hold exactly rows x height x width values, or the copy would run past the new array or
// leave part of it unset. Out converts element by element, as from std::size_t to std::int64_t.
template <typename T, typename Out = T>
py::array_t<Out> Column(std::span<const T> values, std::size_t rows, py::ssize_t width = 1,
                        py::ssize_t height = 1) {
  std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(rows)};
  if (height > 1) shape.push_back(height);
  if (width > 1) shape.push_back(width);
  py::array_t<Out> out(shape);
  std::copy(values.begin(), values.end(), out.mutable_data());
  return out;
}

// This text is a printf format with three %s, filled by FitDoc in this order: the curve, a note on
// x, and the example call. A literal percent sign added to it would have to be written %%, and
// another %s would need another argument.
const char* kFitDoc =
    R"doc(Fits a %s by Levenberg-Marquardt with the library's analytic derivatives.

Parameters
----------
x, y : array_like
    1-D, same length, more points than free parameters; finite unless nan_policy='omit'.%s
p0 : array_like of 4, optional
    Start values; by default the library's automatic start values from the data.
sigma : array_like, optional
    Per-point standard deviations (> 0), as in scipy.optimize.curve_fit.
absolute_sigma : bool
    True: sigma is absolute; False: the covariance is scaled by the reduced chi-square.
bounds : (lower, upper), optional
    Box bounds, each a scalar or 4 values; p0 must lie inside.
fixed : sequence of 4 bool, optional
    Parameters held at their start value.
nan_policy : {'raise', 'omit'}
    'omit' leaves out points with NaN in x, y or sigma.
xtol, ftol, gtol : float
    Relative step, predicted relative chi-square change and gradient-cosine tolerances.
max_iterations : int
    Largest number of trial steps.
confidence_level : float
    Level of the parameter intervals, in (0, 1).

Returns
-------
FitResult

Raises
------
ValueError, TypeError
    For invalid arguments (the message names the argument).
ArithmeticError
    When the model cannot be evaluated at the automatic start values.

Examples
--------
>>> import numpy as np, zel.fit
>>> x = np.linspace(-4, 4, 21)
>>> r = zel.fit.%s
>>> bool(r.converged)
True
)doc";

std::string FitDoc(const char* what, const char* xnote, const char* example) {
  // The filled text has to fit in this buffer with its terminator; snprintf would cut off the end
  // of a longer one. Enlarge the buffer when the documentation grows. Returning it builds a
  // std::string, so nothing refers to the local array afterwards.
  char buffer[3000];
  std::snprintf(buffer, sizeof buffer, kFitDoc, what, xnote, example);
  return buffer;
}

// States of the results for pickling (see pickling.hpp).

py::tuple FitResultState(const FitResult& r) {
  // The flags go into a tuple of Python booleans. They have no property of their own on FitResult,
  // but summary() marks the fixed rows from them, so a restored result needs them.
  py::tuple fixed(4);
  for (std::size_t k = 0; k < 4; ++k)
    fixed[k] = py::bool_(r.fixed[k]);
  // The order of these 19 entries is the format: FitResultFromState reads them back one after
  // another by position, not by name. Adding, removing or moving an entry means changing the
  // reader and its count in the same way. Both enums travel as integers, so renumbering their
  // enumerators would change the meaning of pickles already written.
  return make_state(static_cast<int>(r.model), static_cast<int>(r.status), r.message,
                    floats(r.parameters), floats(r.standard_errors), floats(r.covariance),
                    floats(r.correlation), fixed, r.confidence_level, floats(r.ci_lower),
                    floats(r.ci_upper), r.points, r.free_parameters, r.degrees_of_freedom,
                    floats(std::array<double, 8>{r.chi_square, r.initial_chi_square,
                                                 r.reduced_chi_square, r.chi_square_pvalue,
                                                 r.r_squared, r.adjusted_r_squared, r.aic, r.bic}),
                    r.absolute_sigma, to_array(r.residuals), r.iterations, r.evaluations);
}

// The inverse of FitResultState. Each call on the reader takes the next entry, so the order of the
// statements is significant, even between fields that look independent. The number 19 is the count
// of entries the state must have.
FitResult FitResultFromState(const py::tuple& t) {
  StateReader s(t, "FitResult", 19);
  FitResult r;
  r.model = s.next_enum(Model::logistic);
  r.status = s.next_enum(zel::fit::FitStatus::cancelled);
  r.message = s.next<std::string>();
  r.parameters = s.next_array<4>();
  r.standard_errors = s.next_array<4>();
  r.covariance = s.next_array<16>();
  r.correlation = s.next_array<16>();
  const auto fixed = s.next<py::tuple>();
  // Checked before the loop because the loop reads four entries whatever the tuple holds.
  if (py::len(fixed) != 4) s.fail("has fixed of the wrong length");
  for (std::size_t k = 0; k < 4; ++k)
    r.fixed[k] = fixed[k].cast<bool>();
  r.confidence_level = s.next<double>();
  r.ci_lower = s.next_array<4>();
  r.ci_upper = s.next_array<4>();
  r.points = s.next<std::size_t>();
  r.free_parameters = s.next<std::size_t>();
  r.degrees_of_freedom = s.next<std::size_t>();
  // Eight statistics travel as one array. The indices below follow the order in which
  // FitResultState lists them: 0 is chi_square, 3 is chi_square_pvalue and 7 is bic. Swapping two
  // would go unnoticed, as they are all doubles.
  const auto stats = s.next_array<8>();
  r.chi_square = stats[0];
  r.initial_chi_square = stats[1];
  r.reduced_chi_square = stats[2];
  r.chi_square_pvalue = stats[3];
  r.r_squared = stats[4];
  r.adjusted_r_squared = stats[5];
  r.aic = stats[6];
  r.bic = stats[7];
  r.absolute_sigma = s.next<bool>();
  r.residuals = s.next_doubles();
  r.iterations = s.next<int>();
  r.evaluations = s.next<int>();
  return r;
}

// A read-only NumPy view of `values`, kept alive by `owner`: the large arrays of a
// FitManyResult go to pickle without a copy.
template <typename T>
py::array_t<T> View(std::span<const T> values, py::handle owner) {
  // Passing an owner as the base is what makes pybind11 wrap the memory; without one, the
  // constructor would copy the values. The array holds a reference to the owner, so the memory
  // outlives any use of the view.
  py::array_t<T> a({static_cast<py::ssize_t>(values.size())}, {static_cast<py::ssize_t>(sizeof(T))},
                   values.data(), owner);
  // The view shares memory with a result that is reached through const access, so writing through
  // NumPy is switched off; a write would otherwise change the result itself.
  a.attr("setflags")(py::arg("write") = false);
  return a;
}

py::tuple ManyResultState(py::object self) {
  // The function takes the Python object and not a ManyResult reference because the views below
  // need an owner to keep alive. The storage spans point into that same object.
  const auto& rows = self.cast<const ManyResult&>().rows;
  const auto s = rows.storage();
  // The status values are copied to int32 because an enum type has no NumPy dtype and so cannot be
  // given to View.
  py::array_t<std::int32_t> status(static_cast<py::ssize_t>(s.status.size()));
  std::transform(s.status.begin(), s.status.end(), status.mutable_data(),
                 [](zel::fit::FitStatus v) { return static_cast<std::int32_t>(v); });
  // The message texts are joined into one byte array, with a second array for their lengths. The
  // texts "ab", "" and "cde" become the bytes "abcde" and the lengths 2, 0, 3. Adding up the sizes
  // first allows a single allocation, and an empty text keeps its place through its zero length.
  std::size_t total = 0;
  for (const auto& text : s.messages)
    total += text.size();
  py::array_t<std::uint8_t> text(static_cast<py::ssize_t>(total));
  py::array_t<std::uint64_t> lengths(static_cast<py::ssize_t>(s.messages.size()));
  std::size_t at = 0;
  for (std::size_t b = 0; b < s.messages.size(); ++b) {
    std::memcpy(text.mutable_data() + at, s.messages[b].data(), s.messages[b].size());
    at += s.messages[b].size();
    lengths.mutable_data()[b] = s.messages[b].size();
  }
  py::tuple fixed(4);
  for (std::size_t k = 0; k < 4; ++k)
    fixed[k] = py::bool_(s.fixed[k]);
  // Fifteen entries, read by position in ManyResultFromState. The numeric blocks go in as views
  // that share memory with the result; status, text and lengths are the arrays built above.
  return make_state(s.rows, s.cols, s.block, static_cast<int>(s.model), fixed, s.confidence_level,
                    s.absolute_sigma, View(s.reals, self), View(s.counts, self),
                    View(s.iterations, self), status, View(s.residuals, self),
                    View(s.message_end, self), text, lengths);
}

// The inverse of ManyResultState. Storage consists largely of spans, so the arrays read here, as
// well as codes and messages, have to stay in scope until from_storage has run. Moving any of them
// into an inner block would leave a span to freed memory.
ManyResult ManyResultFromState(const py::tuple& t) {
  StateReader r(t, "FitManyResult", 15);
  zel::fit::FitManyResult::Storage s;
  s.rows = r.next<std::size_t>();
  s.cols = r.next<std::size_t>();
  s.block = r.next<std::size_t>();
  s.model = r.next_enum(Model::logistic);
  const auto fixed = r.next<py::tuple>();
  if (py::len(fixed) != 4) r.fail("has fixed of the wrong length");
  for (std::size_t k = 0; k < 4; ++k)
    s.fixed[k] = fixed[k].cast<bool>();
  s.confidence_level = r.next<double>();
  s.absolute_sigma = r.next<bool>();
  const auto reals = r.next_array_of<double>();
  const auto counts = r.next_array_of<std::size_t>();
  const auto iterations = r.next_array_of<int>();
  const auto status = r.next_array_of<std::int32_t>();
  const auto residuals = r.next_array_of<double>();
  const auto message_end = r.next_array_of<std::uint32_t>();
  const auto text = r.next_array_of<std::uint8_t>();
  const auto lengths = r.next_array_of<std::uint64_t>();
  // Gives an unpickled NumPy array as a span over its elements, without a copy. The array must
  // outlive the span, which is why the arrays are named locals and not temporaries passed in
  // directly.
  const auto span = [](const auto& a) {
    return std::span(a.data(), static_cast<std::size_t>(a.size()));
  };
  // The int32 codes are turned back into enumerators in a vector of their own, since Storage wants
  // a span of FitStatus and the array holds plain integers.
  std::vector<zel::fit::FitStatus> codes(static_cast<std::size_t>(status.size()));
  std::transform(status.data(), status.data() + status.size(), codes.begin(),
                 [](std::int32_t v) { return static_cast<zel::fit::FitStatus>(v); });
  std::vector<std::string> messages;
  std::size_t at = 0;
  const auto* chars = reinterpret_cast<const char*>(text.data());
  for (const std::uint64_t length : span(lengths)) {
    // Compares the length with what is left, not at + length with the total, because that sum
    // could wrap for a huge length. The subtraction cannot wrap, as at never passes the text size.
    // With 5 bytes and lengths 2 and 4, the second step finds 4 > 3 and fails before anything is
    // read past the end.
    if (length > static_cast<std::uint64_t>(text.size()) - at) r.fail("has message texts too long");
    messages.emplace_back(chars + at, static_cast<std::size_t>(length));
    at += static_cast<std::size_t>(length);
  }
  // The lengths must use up the text exactly. Lengths 2 and 2 for 5 bytes pass the test in the
  // loop but stop at 4, and are refused here.
  if (at != static_cast<std::size_t>(text.size())) r.fail("has message texts too short");
  s.reals = span(reals);
  s.counts = span(counts);
  s.iterations = span(iterations);
  s.status = codes;
  s.residuals = span(residuals);
  s.message_end = span(message_end);
  s.messages = messages;
  // The library's complaint about inconsistent storage is reported in the same form as the
  // reader's other errors, with its text in parentheses. r.fail does not return, which is why no
  // return statement follows the handler.
  try {
    return ManyResult{zel::fit::FitManyResult::from_storage(s)};
  } catch (const std::invalid_argument& e) {
    r.fail(std::string("is not a result (") + e.what() + ")");
  }
}

}  // namespace

void init_fit_modern(py::module_& m) {
  init_fit_models(m);
  py::class_<FitResult>(m, "FitResult",
                        "Result of fit_boltzmann, fit_logistic (and a row of fit_many).")
      .def_property_readonly(
          "model",
          [](const FitResult& r) { return r.model == Model::boltzmann ? "boltzmann" : "logistic"; })
      .def_property_readonly(
          "params",
          [](const FitResult& r) { return to_array(std::span<const double>(r.parameters)); },
          "[A1, A2, X0, dx] (Boltzmann) or [A1, A2, X0, p] (logistic).")
      .def_property_readonly(
          "stderr",
          [](const FitResult& r) { return to_array(std::span<const double>(r.standard_errors)); },
          "Standard errors (0 for fixed parameters, inf when status is 'singular curvature').")
      .def_property_readonly("covariance", [](const FitResult& r) { return Matrix4(r.covariance); })
      .def_property_readonly("correlation",
                             [](const FitResult& r) { return Matrix4(r.correlation); })
      .def_property_readonly(
          "ci_lower",
          [](const FitResult& r) { return to_array(std::span<const double>(r.ci_lower)); })
      .def_property_readonly(
          "ci_upper",
          [](const FitResult& r) { return to_array(std::span<const double>(r.ci_upper)); })
      .def_readonly("confidence_level", &FitResult::confidence_level)
      .def_readonly("chi_square", &FitResult::chi_square)
      .def_readonly("initial_chi_square", &FitResult::initial_chi_square)
      .def_readonly("reduced_chi_square", &FitResult::reduced_chi_square)
      .def_readonly("chi_square_pvalue", &FitResult::chi_square_pvalue)
      .def_readonly("r_squared", &FitResult::r_squared)
      .def_readonly("adjusted_r_squared", &FitResult::adjusted_r_squared)
      .def_readonly("aic", &FitResult::aic)
      .def_readonly("bic", &FitResult::bic)
      .def_readonly("n_points", &FitResult::points)
      .def_readonly("dof", &FitResult::degrees_of_freedom)
      .def_readonly("iterations", &FitResult::iterations)
      .def_readonly("evaluations", &FitResult::evaluations)
      .def_property_readonly(
          "residuals", [](const FitResult& r) { return to_array(r.residuals); },
          "y - f(x) for the points used.")
      .def_property_readonly("status",
                             [](const FitResult& r) { return zel::fit::to_string(r.status); })
      .def_readonly("message", &FitResult::message)
      .def_property_readonly("converged",
                             [](const FitResult& r) { return zel::fit::converged(r.status); })
      .def("summary", &Summary, "The parameter table with the goodness of fit, as text.")
      .def(
          "predict",
          [](const FitResult& r, py::handle x_obj, const std::string& band, double level,
             py::handle sigma_obj) {
            // The band name is compared exactly. The default is set first, so 'confidence' needs
            // no branch of its own, and any other name apart from 'prediction' raises ValueError.
            const char* fn = "FitResult.predict";
            zel::fit::Band b = zel::fit::Band::confidence;
            if (band == "prediction") {
              b = zel::fit::Band::prediction;
            } else if (band != "confidence") {
              throw py::value_error(std::string(fn) +
                                    ": band must be 'confidence' or 'prediction', got '" + band +
                                    "'");
            }
            DoubleArray x = as_vector(x_obj, fn, "x");
            // ss stays an empty span when no sigma is passed, and that is how r.predict is told
            // so. The array is held outside the if block because ss points into it.
            std::optional<DoubleArray> s;
            std::span<const double> ss;
            if (!sigma_obj.is_none()) {
              s = as_vector(sigma_obj, fn, "sigma");
              ss = span_of(*s);
            }
            zel::fit::Prediction p;
            {
              // The inner block ends the release before the tuple is built: to_array and
              // make_tuple create Python objects and need the GIL. p is declared outside the block
              // so that the result survives it.
              const ReleaseGilIf release(true);
              p = r.predict(span_of(x), b, level, ss);
            }
            return py::make_tuple(to_array(p.y), to_array(p.lower), to_array(p.upper));
          },
          py::arg("x"), py::arg("band") = "confidence", py::arg("level") = 0.95,
          py::arg("sigma") = py::none(),
          R"doc(The fitted curve at x with a band by the delta method.

Parameters
----------
x : array_like
    1-D, finite (> 0 for the logistic model).
band : {'confidence', 'prediction'}
    Uncertainty of the curve, or of a new observation (adds the residual variance).
level : float
    In (0, 1).
sigma : array_like, optional
    Standard deviations of the new observations (prediction band), one per x.

Returns
-------
(y, lower, upper) : tuple of ndarray
)doc")
      .def(
          "effective_x",
          [](const FitResult& r, double fraction) {
            // The fraction runs from A1 to A2 on the y axis. With A1 = 1 and A2 = 5, a fraction of
            // 0.5 asks for the x where the curve is 1 + 0.5 * 4 = 3.
            const auto e = r.effective_x(fraction);
            return py::make_tuple(e.value, e.standard_error);
          },
          py::arg("fraction"),
          "The x where the curve reaches A1 + fraction (A2 - A1) (0.5: EC50), with its standard "
          "error, as (x, se).")
      .def("__repr__", [](const FitResult& r) {
        std::string s = std::string("FitResult(model='") +
                        (r.model == Model::boltzmann ? "boltzmann" : "logistic") + "', params=[";
        for (std::size_t k = 0; k < 4; ++k)
          s += (k ? ", " : "") + format_double(r.parameters[k]);
        return s + "], status='" + zel::fit::to_string(r.status) + "')";
      });

  const auto boltzmannDoc = FitDoc("Boltzmann curve y = A1 + (A2 - A1) / (1 + exp(-(x - X0) / dx))",
                                   "", "fit_boltzmann(x, 1 + 4 / (1 + np.exp(-(x - 0.3) / 0.8)))");
  const auto logisticDoc = FitDoc("logistic curve y = A2 + (A1 - A2) / (1 + (x / X0)^p)",
                                  " For the logistic model x > 0.",
                                  "fit_logistic(x + 5, 1 + 4 / (1 + ((x + 5) / 5) ** -3))");
  // Both functions are registered by the same loop, so their arguments and defaults cannot drift
  // apart. What differs is the name, the model and the documentation, taken from these tuples.
  for (const auto& [name, model, doc] :
       {std::tuple{"fit_boltzmann", Model::boltzmann, boltzmannDoc},
        std::tuple{"fit_logistic", Model::logistic, logisticDoc}}) {
    // Plain copies for the lambda to capture by value. The bound function lives as long as the
    // module, while the tuples end with the loop. Copying the pointer is enough for the name, as
    // it refers to a string literal.
    const char* fn = name;
    const Model md = model;
    // The defaults for the tolerances and the iteration limit are read from a fresh FitOptions, so
    // Python's signature follows the library when they change there. The confidence level is
    // written out as 0.95, here and in fit_many. Arguments from nan_policy on can be given by
    // keyword only.
    m.def(
        name,
        [fn, md](py::handle x, py::handle y, py::handle p0, py::handle sigma, bool absolute_sigma,
                 py::handle bounds, py::handle fixed, const std::string& nan_policy, double xtol,
                 double ftol, double gtol, int max_iterations, double confidence_level) {
          return FitOne(md, fn, x, y, p0, sigma, absolute_sigma, bounds, fixed, nan_policy, xtol,
                        ftol, gtol, max_iterations, confidence_level);
        },
        py::arg("x"), py::arg("y"), py::arg("p0") = py::none(), py::arg("sigma") = py::none(),
        py::arg("absolute_sigma") = false, py::arg("bounds") = py::none(),
        py::arg("fixed") = py::none(), py::kw_only(), py::arg("nan_policy") = "raise",
        py::arg("xtol") = FitOptions{}.xtol, py::arg("ftol") = FitOptions{}.ftol,
        py::arg("gtol") = FitOptions{}.gtol,
        py::arg("max_iterations") = FitOptions{}.max_iterations, py::arg("confidence_level") = 0.95,
        doc.c_str());
  }

  {
    // Builds the tuple that status_code indexes: the name at position s belongs to the enumerator
    // with value s. This relies on the values running from 0 without a gap and on cancelled being
    // the last; an enumerator added after it would be missing from the tuple.
    py::list names;
    for (int s = 0; s <= static_cast<int>(zel::fit::FitStatus::cancelled); ++s)
      names.append(zel::fit::to_string(static_cast<zel::fit::FitStatus>(s)));
    m.attr("FIT_STATUS") = py::tuple(names);
  }

  // The class object is kept in a variable because its properties, and later its pickling support,
  // are added in separate steps below.
  py::class_<ManyResult> many_result(m, "FitManyResult", "Results of fit_many, one row per curve.");
  // The real fields: rows, rows x width or rows x height x width values.
  struct RealField {
    const char* name;
    // A pointer to one of the accessors of FitManyResult. They share this signature, which lets
    // one loop bind every real field instead of a lambda written for each.
    std::span<const double> (zel::fit::FitManyResult::*get)() const noexcept;
    py::ssize_t width;
    py::ssize_t height;
  };
  using zel::fit::FitManyResult;
  // Each entry gives the Python name, the accessor and the values per row as width, then height.
  // The two numbers must multiply to what the accessor returns per row, because Column copies the
  // entire span into an array of that shape. A further real field needs no more than another line
  // here.
  static constexpr RealField kRealFields[] = {
      {"params", &FitManyResult::parameters, 4, 1},
      {"stderr", &FitManyResult::standard_errors, 4, 1},
      {"covariance", &FitManyResult::covariance, 4, 4},
      {"correlation", &FitManyResult::correlation, 4, 4},
      {"ci_lower", &FitManyResult::ci_lower, 4, 1},
      {"ci_upper", &FitManyResult::ci_upper, 4, 1},
      {"chi_square", &FitManyResult::chi_square, 1, 1},
      {"reduced_chi_square", &FitManyResult::reduced_chi_square, 1, 1},
      {"chi_square_pvalue", &FitManyResult::chi_square_pvalue, 1, 1},
      {"r_squared", &FitManyResult::r_squared, 1, 1},
      {"adjusted_r_squared", &FitManyResult::adjusted_r_squared, 1, 1},
      {"aic", &FitManyResult::aic, 1, 1},
      {"bic", &FitManyResult::bic, 1, 1},
  };
  // f is captured by value, so each property keeps its own table entry. Every access copies the
  // column into a new array; code that reads the same property in a loop does better to store it
  // first.
  for (const RealField& f : kRealFields) {
    many_result.def_property_readonly(f.name, [f](const ManyResult& r) {
      return Column((r.rows.*f.get)(), r.rows.size(), f.width, f.height);
    });
  }
  many_result
      .def_property_readonly("n_points",
                             [](const ManyResult& r) {
                               // The counts leave as signed int64, the type also used for dof,
                               // iterations and evaluations, so differences between them can go
                               // below zero in NumPy without wrapping.
                               return Column<std::size_t, std::int64_t>(r.rows.points(),
                                                                        r.rows.size());
                             })
      .def_property_readonly("dof",
                             [](const ManyResult& r) {
                               return Column<std::size_t, std::int64_t>(r.rows.degrees_of_freedom(),
                                                                        r.rows.size());
                             })
      .def_property_readonly("iterations",
                             [](const ManyResult& r) {
                               return Column<int, std::int64_t>(r.rows.iterations(), r.rows.size());
                             })
      .def_property_readonly("evaluations",
                             [](const ManyResult& r) {
                               return Column<int, std::int64_t>(r.rows.evaluations(),
                                                                r.rows.size());
                             })
      .def_property_readonly("status",
                             [](const ManyResult& r) {
                               // A list with one Python string per row. For many rows status_code
                               // is the lighter form, and FIT_STATUS[code] gives the same names,
                               // as both come from to_string.
                               py::list out;
                               for (const auto status : r.rows.status())
                                 out.append(zel::fit::to_string(status));
                               return out;
                             })
      .def_property_readonly(
          "status_code",
          [](const ManyResult& r) {
            py::array_t<std::int32_t> out(static_cast<py::ssize_t>(r.rows.size()));
            auto* p = out.mutable_data();
            for (const auto status : r.rows.status())
              *p++ = static_cast<std::int32_t>(status);
            return out;
          },
          "Status of each row as an index into zel.fit.FIT_STATUS.")
      .def_property_readonly("converged",
                             [](const ManyResult& r) {
                               py::array_t<bool> out(static_cast<py::ssize_t>(r.rows.size()));
                               auto* p = out.mutable_data();
                               for (const auto status : r.rows.status())
                                 *p++ = zel::fit::converged(status);
                               return out;
                             })
      .def("__len__", [](const ManyResult& r) { return r.rows.size(); })
      .def("__getitem__", [](const ManyResult& r, py::ssize_t i) {
        // Negative indices count from the end, as in a Python list. With 3 rows, -1 becomes 2,
        // while -4 becomes -1 and is refused. The error has to be an IndexError: no __iter__ is
        // bound, so Python iterates by calling this with 0, 1, 2 and so on until that exception
        // arrives.
        const auto n = static_cast<py::ssize_t>(r.rows.size());
        if (i < 0) i += n;
        if (i < 0 || i >= n) throw py::index_error("FitManyResult: row index out of range");
        return r.rows[static_cast<std::size_t>(i)];
      });

  m.def(
      "fit_many",
      [](const std::string& model_name, py::handle x_obj, py::handle Y_obj, py::handle p0,
         py::handle sigma_obj, bool absolute_sigma, py::handle bounds, py::handle fixed,
         unsigned threads, bool progress, double xtol, double ftol, double gtol, int max_iterations,
         double confidence_level) {
        // The arguments are converted and checked first, with the GIL held; the rows are fitted
        // afterwards without it. The model name is parsed before any array is converted, so a
        // wrong name fails at once even for a large Y.
        const char* fn = "fit_many";
        const Model model = ParseModel(model_name, fn);
        DoubleArray Y = as_double_array(Y_obj, fn, "Y");
        // This test has to come before CheckRowShape and before cols is read, as both use the
        // second dimension of Y.
        if (Y.ndim() != 2) {
          throw py::value_error(std::string(fn) +
                                ": Y must be two-dimensional (curves x points), got " +
                                std::to_string(Y.ndim()) + " dimensions");
        }
        const auto rows = static_cast<std::size_t>(Y.shape(0));
        const auto cols = static_cast<std::size_t>(Y.shape(1));
        DoubleArray x = as_double_array(x_obj, fn, "x");
        CheckRowShape(x, Y, fn, "x");
        // The NaN policy is fixed to "omit", and fit_many has no such argument: a NaN marks a
        // missing point of one curve and must not stop the others.
        FitOptions o = Options(fn, p0, absolute_sigma, bounds, fixed, "omit", xtol, ftol, gtol,
                               max_iterations, confidence_level);
        std::optional<DoubleArray> sigma;
        if (!sigma_obj.is_none()) {
          sigma = as_double_array(sigma_obj, fn, "sigma");
          CheckRowShape(*sigma, Y, fn, "sigma");
          // The span loses the shape of the array, which is why CheckRowShape runs first. For Y of
          // shape (3, 21) the library receives either 21 values or 63, and nothing else.
          o.sigma = span_of(*sigma);
        }
        // The bar stays None unless progress was asked for, and later uses test for that. tqdm is
        // imported at this point alone, so the module does not need it for fits without a bar.
        py::object bar = py::none();
        if (progress) {
          try {
            bar = py::module_::import("tqdm").attr("tqdm")(py::arg("total") = rows,
                                                           py::arg("desc") = "fit_many");
          } catch (const py::error_already_set&) {
            throw py::value_error(std::string(fn) + ": progress=True needs tqdm (python3-tqdm)");
          }
        }
        ManyResult result;
        std::size_t shown = 0;
        zel::fit::ManyOptions many;
        many.threads = threads;
        // Called on this thread between blocks of rows: updates the bar and honours Ctrl-C, at
        // most every 20 ms (taking the GIL after every block would cost the caller's thread a
        // good part of its share of the rows). Once the interpreter exits there is nothing to
        // report to: a thread other than the exiting one goes on without the GIL.
        auto last = std::chrono::steady_clock::now();
        // Every path returns true, so this callback does not stop the fit by its return value; it
        // does so by throwing. The captured bar, shown and last are locals of this call, which
        // outlive the fit.
        many.progress = [&](std::size_t done, std::size_t total) {
          const auto now = std::chrono::steady_clock::now();
          // The test on done < total lets the last report through however soon it comes, so the
          // bar reaches its end. The clock is read without the GIL, which keeps a skipped call
          // cheap.
          if (done < total && now - last < std::chrono::milliseconds(20)) return true;
          last = now;
          if (gil_closed_to_this_thread()) return true;
          const AcquireGil acquire;
          // A nonzero result means a signal handler has raised, usually KeyboardInterrupt, and the
          // Python error is already set. Throwing error_already_set carries it out of the library
          // to the catch block below and from there to Python. Both the check and the throw need
          // the GIL taken just above.
          if (PyErr_CheckSignals() != 0) throw py::error_already_set();
          if (!bar.is_none() && done > shown) {
            // tqdm's update takes an increment, not a position. Reports of 50 and then 80 rows
            // call update(50) and update(30), with shown holding the position reached.
            bar.attr("update")(done - shown);
            shown = done;
          }
          return true;
        };
        const auto xs = span_of(x);
        const auto Ys = span_of(Y);
        // Tells the catch block whether the Python objects may still be used. It is set by the
        // second function below, when Python is ending this thread.
        bool ending = false;
        try {
          zel::detail::on_thread_end(
              [&] {
                // Released regardless of the number of rows, unlike in FitOne. The object lives
                // inside this lambda, so the GIL is back before the code after it closes the bar
                // or returns the result.
                const ReleaseGilIf release(true);
                result.rows = zel::fit::fit_many(model, xs, Ys, rows, cols, o, many);
              },
              [&] {
                // Python is ending the thread, which holds no GIL: its objects are left as
                // they are.
                ending = true;
                (void)bar.release();
                (void)Y.release();
                (void)x.release();
                if (sigma) (void)sigma->release();
              });
        } catch (...) {
          // An error or Ctrl-C still closes the bar. The test of ending must come first: after
          // bar.release() the handle is null, which is not None, so the second test alone would
          // let the call through. The exception has to be thrown on, as a forced unwind of a
          // thread may not be swallowed.
          if (!ending && !bar.is_none()) bar.attr("close")();
          throw;
        }
        if (!bar.is_none()) bar.attr("close")();
        return result;
      },
      py::arg("model"), py::arg("x"), py::arg("Y"), py::arg("p0") = py::none(),
      py::arg("sigma") = py::none(), py::arg("absolute_sigma") = false,
      py::arg("bounds") = py::none(), py::arg("fixed") = py::none(), py::kw_only(),
      py::arg("threads") = 0, py::arg("progress") = false, py::arg("xtol") = FitOptions{}.xtol,
      py::arg("ftol") = FitOptions{}.ftol, py::arg("gtol") = FitOptions{}.gtol,
      py::arg("max_iterations") = FitOptions{}.max_iterations, py::arg("confidence_level") = 0.95,
      R"doc(Fits every row of Y (curves x points) on every core, the GIL released.

NaN in Y, x or sigma marks a missing point, left out of that curve's fit. Row i gives the bits of
fit_<model>(x_i, Y[i], nan_policy='omit', ...) whatever the number of threads; a row that cannot
be fitted gets a status ('non-finite data', 'too few points', 'invalid start values') and NaN
parameters instead of an exception.

Parameters
----------
model : {'boltzmann', 'logistic'}
x : array_like
    1-D of Y.shape[1] values (shared) or Y's shape (one x per row).
Y : array_like
    2-D.
p0, sigma, absolute_sigma, bounds, fixed, xtol, ftol, gtol, max_iterations, confidence_level
    As fit_boltzmann; sigma is 1-D (shared) or Y's shape.
threads : int
    Worker threads, 0 for every core.
progress : bool
    Show a tqdm progress bar (needs python3-tqdm).

Returns
-------
FitManyResult
    params and stderr (rows x 4), chi_square, r_squared, iterations, status, converged; indexing
    gives the FitResult of a row.

Examples
--------
>>> import numpy as np, zel.fit
>>> x = np.linspace(-4, 4, 21)
>>> Y = np.array([1 + 4 / (1 + np.exp(-(x - c) / 0.8)) for c in (-1.0, 0.0, 1.0)])
>>> bool(zel.fit.fit_many('boltzmann', x, Y).converged.all())
True
)doc");
  // Added here and not at the class definition, through the variable kept above. ManyResultState
  // takes the Python object itself, which pybind11 passes on for a py::object parameter.
  many_result.def(py::pickle(&ManyResultState, &ManyResultFromState));
  add_copying(many_result);

  // The class_ object that bound FitResult was a temporary, so the class is looked up again by its
  // name in the module. The name has to match the one it was registered under.
  auto fit_result_class = bound_class<FitResult>(m, "FitResult");
  fit_result_class.def(py::pickle(&FitResultState, &FitResultFromState));
  add_copying(fit_result_class);
}

void init_stats_modern(py::module_& m) {
  // Some Python names differ from the C++ fields: slope_stderr appears as stderr, the name
  // scipy.stats.linregress uses, and degrees_of_freedom as dof. The covariance is a single number,
  // not a matrix.
  py::class_<zel::stats::WeightedLinregressResult>(m, "WeightedLinregressResult",
                                                   "Result of weighted_linregress.")
      .def_readonly("slope", &zel::stats::WeightedLinregressResult::slope)
      .def_readonly("intercept", &zel::stats::WeightedLinregressResult::intercept)
      .def_readonly("rvalue", &zel::stats::WeightedLinregressResult::rvalue)
      .def_readonly("pvalue", &zel::stats::WeightedLinregressResult::pvalue)
      .def_readonly("stderr", &zel::stats::WeightedLinregressResult::slope_stderr)
      .def_readonly("intercept_stderr", &zel::stats::WeightedLinregressResult::intercept_stderr)
      .def_readonly("covariance", &zel::stats::WeightedLinregressResult::covariance)
      .def_readonly("chi_square", &zel::stats::WeightedLinregressResult::chi_square)
      .def_readonly("dof", &zel::stats::WeightedLinregressResult::degrees_of_freedom);
  m.def(
      "weighted_linregress",
      [](py::handle x_obj, py::handle y_obj, py::handle s_obj, bool absolute_sigma) {
        // sigma is required here, so it goes through as_vector like x and y with no test for None;
        // in cosinor and the curve fits it may be left out.
        const char* fn = "weighted_linregress";
        DoubleArray x = as_vector(x_obj, fn, "x");
        DoubleArray y = as_vector(y_obj, fn, "y");
        DoubleArray s = as_vector(s_obj, fn, "sigma");
        // Declared after the three arrays, so it is destroyed first and they drop their references
        // with the GIL held. The result is a plain C++ value at this point; it becomes a Python
        // object after the lambda has returned.
        const ReleaseGilIf release(true);
        return zel::stats::weighted_linregress(span_of(x), span_of(y), span_of(s), absolute_sigma);
      },
      py::arg("x"), py::arg("y"), py::arg("sigma"), py::arg("absolute_sigma") = false,
      R"doc(Weighted least-squares line with weights 1 / sigma**2.

The covariance is scaled by chi_square / (n - 2) unless absolute_sigma, as in curve_fit.

Returns
-------
WeightedLinregressResult
    slope, intercept, rvalue, pvalue, stderr, intercept_stderr, covariance, chi_square, dof.
)doc");

  using zel::stats::CosinorHarmonic;
  py::class_<CosinorHarmonic>(m, "CosinorHarmonic", "One harmonic of a cosinor fit.")
      .def_readonly("order", &CosinorHarmonic::order)
      .def_readonly("amplitude", &CosinorHarmonic::amplitude)
      .def_readonly("amplitude_se", &CosinorHarmonic::amplitude_se)
      .def_property_readonly("amplitude_ci",
                             [](const CosinorHarmonic& h) {
                               return py::make_tuple(h.amplitude_ci_lower, h.amplitude_ci_upper);
                             })
      .def_readonly("acrophase", &CosinorHarmonic::acrophase_deg, "Degrees, in (-180, 180].")
      .def_readonly("acrophase_se", &CosinorHarmonic::acrophase_se_deg)
      .def_property_readonly("acrophase_ci",
                             [](const CosinorHarmonic& h) {
                               return py::make_tuple(h.acrophase_ci_lower_deg,
                                                     h.acrophase_ci_upper_deg);
                             })
      .def_readonly("peak_time", &CosinorHarmonic::peak_time)
      .def_readonly("peak_time_se", &CosinorHarmonic::peak_time_se)
      .def_readonly("cos_coefficient", &CosinorHarmonic::cos_coefficient)
      .def_readonly("sin_coefficient", &CosinorHarmonic::sin_coefficient);

  using zel::stats::CosinorResult;
  // The attribute names follow statsmodels (bse, tvalues, cov_params, rsquared_adj, df_resid) and
  // not the C++ fields. harmonics is converted from a vector to a new Python list on each access,
  // so appending to that list does not change the result.
  py::class_<CosinorResult>(m, "CosinorResult", "Result of cosinor.")
      .def_readonly("period", &CosinorResult::period)
      .def_readonly("mesor", &CosinorResult::mesor)
      .def_readonly("mesor_se", &CosinorResult::mesor_se)
      .def_property_readonly(
          "params", [](const CosinorResult& r) { return to_array(r.coefficients); },
          "[M, b1, g1, b2, g2, ...] for the regressors [1, cos, sin, ...].")
      .def_property_readonly("bse",
                             [](const CosinorResult& r) { return to_array(r.standard_errors); })
      .def_property_readonly("tvalues", [](const CosinorResult& r) { return to_array(r.t_values); })
      .def_property_readonly("pvalues", [](const CosinorResult& r) { return to_array(r.p_values); })
      .def_property_readonly("cov_params",
                             [](const CosinorResult& r) {
                               // The matrix has one row and one column per coefficient. Two
                               // harmonics give 1 + 2 * 2 = 5 coefficients, and so a 5 x 5 array
                               // filled from 25 covariance values in row order. The copy takes its
                               // length from the covariance, so the two sizes must agree; the
                               // unpickling code below checks that.
                               const auto m2 = static_cast<py::ssize_t>(r.coefficients.size());
                               py::array_t<double> out({m2, m2});
                               std::copy(r.covariance.begin(), r.covariance.end(),
                                         out.mutable_data());
                               return out;
                             })
      .def_readonly("harmonics", &CosinorResult::harmonics)
      .def_readonly("fvalue", &CosinorResult::f_statistic)
      .def_readonly("f_pvalue", &CosinorResult::f_pvalue)
      .def_readonly("rsquared", &CosinorResult::r_squared)
      .def_readonly("rsquared_adj", &CosinorResult::adjusted_r_squared)
      .def_readonly("ssr", &CosinorResult::residual_sum_of_squares)
      .def_readonly("nobs", &CosinorResult::points)
      .def_readonly("df_resid", &CosinorResult::degrees_of_freedom);
  m.def(
      "cosinor",
      [](py::handle t_obj, py::handle y_obj, double period, py::handle harmonics_obj,
         py::handle sigma_obj, double level) {
        const char* fn = "cosinor";
        DoubleArray t = as_vector(t_obj, fn, "t");
        DoubleArray y = as_vector(y_obj, fn, "y");
        // harmonics arrives as a handle and not an int, so a bad value is reported with the
        // function and argument name. The limits passed are 1 and 1 << 20 = 1048576; even at the
        // upper one, the 2 K + 1 coefficients come to 2097153 and fit easily in an int.
        const int harmonics = as_int32(harmonics_obj, 1, 1 << 20, fn, "harmonics");
        zel::stats::CosinorOptions o;
        o.confidence_level = level;
        // Holds the converted sigma for the whole call, since o.sigma is a span into it. Without a
        // sigma, the option keeps its default.
        std::optional<DoubleArray> s;
        if (!sigma_obj.is_none()) {
          s = as_vector(sigma_obj, fn, "sigma");
          o.sigma = span_of(*s);
        }
        const ReleaseGilIf release(true);
        return zel::stats::cosinor(span_of(t), span_of(y), period, harmonics, o);
      },
      py::arg("t"), py::arg("y"), py::arg("period"), py::arg("harmonics") = 1,
      py::arg("sigma") = py::none(), py::arg("confidence_level") = 0.95,
      R"doc(Cosinor regression: y = M + sum_k A_k cos(2 pi k t / period - phi_k).

The coefficients, standard errors, t, p and F are those of an OLS fit (WLS with weights
1 / sigma**2) on the regressors [1, cos(w t), sin(w t), cos(2 w t), ...]; amplitude and acrophase
have delta-method standard errors and intervals.

Parameters
----------
t, y : array_like
    1-D, same length >= 2 harmonics + 2, finite.
period : float
    > 0, in the units of t.
harmonics : int
    K >= 1.
sigma : array_like, optional
    Per-point standard deviations (relative weights).
confidence_level : float
    Level of the amplitude and acrophase intervals.

Returns
-------
CosinorResult
    mesor, params, bse, tvalues, pvalues, cov_params, fvalue, f_pvalue, rsquared, rsquared_adj,
    and harmonics (amplitude, acrophase in degrees in (-180, 180], peak_time, their SEs and CIs).

Raises
------
ValueError
    For invalid arguments.
ArithmeticError
    When the time points cannot separate the regressors, y is constant, or a reported value
    would overflow or underflow at this scale of y or sigma (the message says which).

Examples
--------
>>> import numpy as np, zel.stats
>>> t = np.arange(0, 48, 2.0)
>>> r = zel.stats.cosinor(t, 5 + 2 * np.cos(2 * np.pi * (t - 6) / 24) + 0.01 * np.sin(t), 24)
>>> round(r.harmonics[0].peak_time, 1)
6.0
)doc");

  // Pickling and copying of the results.
  using zel::stats::WeightedLinregressResult;
  // The classes were bound through temporaries above, so each is fetched again by name before
  // pickling and copying are added.
  auto weighted_class = bound_class<WeightedLinregressResult>(m, "WeightedLinregressResult");
  weighted_class.def(py::pickle(
      [](const WeightedLinregressResult& r) {
        return make_state(r.slope, r.intercept, r.rvalue, r.pvalue, r.slope_stderr,
                          r.intercept_stderr, r.covariance, r.chi_square, r.degrees_of_freedom);
      },
      [](const py::tuple& t) {
        StateReader s(t, "WeightedLinregressResult", 9);
        WeightedLinregressResult r;
        // The pointers list the eight doubles in the order in which the state was written, so one
        // loop restores them. The ninth entry, the degrees of freedom, is an integer and is read
        // separately.
        for (double* v : {&r.slope, &r.intercept, &r.rvalue, &r.pvalue, &r.slope_stderr,
                          &r.intercept_stderr, &r.covariance, &r.chi_square})
          *v = s.next<double>();
        r.degrees_of_freedom = s.next<std::size_t>();
        return r;
      }));
  add_copying(weighted_class);

  // Shared by two users: pickling a CosinorHarmonic alone, and the state of a CosinorResult, which
  // nests one such tuple per harmonic. A change of the layout therefore affects both kinds of
  // pickle.
  const auto harmonic_state = [](const CosinorHarmonic& h) {
    return make_state(h.order, floats(std::array<double, 12>{
                                   h.cos_coefficient, h.sin_coefficient, h.amplitude,
                                   h.amplitude_se, h.amplitude_ci_lower, h.amplitude_ci_upper,
                                   h.acrophase_deg, h.acrophase_se_deg, h.acrophase_ci_lower_deg,
                                   h.acrophase_ci_upper_deg, h.peak_time, h.peak_time_se}));
  };
  const auto harmonic_from = [](const py::tuple& t) {
    StateReader s(t, "CosinorHarmonic", 2);
    CosinorHarmonic h;
    h.order = s.next<int>();
    const auto v = s.next_array<12>();
    // The order must be that of the array in harmonic_state, entry by entry, from cos_coefficient
    // at 0 to peak_time_se at 11. The twelve values are all doubles, so a swapped pair would be
    // restored without an error. The loop takes its length from this table, which has to match the
    // 12 requested above.
    double* fields[] = {&h.cos_coefficient,        &h.sin_coefficient,    &h.amplitude,
                        &h.amplitude_se,           &h.amplitude_ci_lower, &h.amplitude_ci_upper,
                        &h.acrophase_deg,          &h.acrophase_se_deg,   &h.acrophase_ci_lower_deg,
                        &h.acrophase_ci_upper_deg, &h.peak_time,          &h.peak_time_se};
    for (std::size_t k = 0; k < std::size(fields); ++k)
      *fields[k] = v[k];
    return h;
  };
  auto harmonic_class = bound_class<CosinorHarmonic>(m, "CosinorHarmonic");
  harmonic_class.def(py::pickle(harmonic_state, harmonic_from));
  add_copying(harmonic_class);

  auto cosinor_class = bound_class<CosinorResult>(m, "CosinorResult");
  // Both lambdas capture their helper by value, because the helpers are locals of this function
  // while the pickling functions stay with the class.
  cosinor_class.def(py::pickle(
      [harmonic_state](const CosinorResult& r) {
        py::tuple harmonics(r.harmonics.size());
        for (std::size_t k = 0; k < r.harmonics.size(); ++k)
          harmonics[k] = harmonic_state(r.harmonics[k]);
        // Seventeen entries, read back by position below. confidence_level is included although no
        // Python property shows it, so a restored result is complete on the C++ side as well.
        return make_state(r.period, r.mesor, r.mesor_se, to_array(r.coefficients),
                          to_array(r.standard_errors), to_array(r.t_values), to_array(r.p_values),
                          to_array(r.covariance), harmonics, r.f_statistic, r.f_pvalue, r.r_squared,
                          r.adjusted_r_squared, r.residual_sum_of_squares, r.points,
                          r.degrees_of_freedom, r.confidence_level);
      },
      [harmonic_from](const py::tuple& t) {
        StateReader s(t, "CosinorResult", 17);
        CosinorResult r;
        r.period = s.next<double>();
        r.mesor = s.next<double>();
        r.mesor_se = s.next<double>();
        r.coefficients = s.next_doubles();
        r.standard_errors = s.next_doubles();
        r.t_values = s.next_doubles();
        r.p_values = s.next_doubles();
        r.covariance = s.next_doubles();
        // The number of coefficients fixes every other size. It must be odd, one mesor plus a
        // cosine and a sine per harmonic, which also rules out an empty array, as 0 % 2 is 0. With
        // p = 5, the three other vectors need 5 values and the covariance 25. Without this check,
        // cov_params could copy more values than its p x p array holds.
        const std::size_t p = r.coefficients.size();
        if (p % 2 != 1 || r.standard_errors.size() != p || r.t_values.size() != p ||
            r.p_values.size() != p || r.covariance.size() != p * p)
          s.fail("has arrays of inconsistent lengths");
        for (const auto h : s.next<py::tuple>())
          r.harmonics.push_back(harmonic_from(h.cast<py::tuple>()));
        // Integer division drops the mesor: p = 5 gives 5 / 2 = 2 harmonics. This can be tested
        // only after the loop has read them.
        if (r.harmonics.size() != p / 2) s.fail("has the wrong number of harmonics");
        // These five doubles come after the harmonics in the state, so they must be read after
        // that loop and in this order, followed by the two counts and the confidence level.
        for (double* v : {&r.f_statistic, &r.f_pvalue, &r.r_squared, &r.adjusted_r_squared,
                          &r.residual_sum_of_squares})
          *v = s.next<double>();
        r.points = s.next<std::size_t>();
        r.degrees_of_freedom = s.next<std::size_t>();
        r.confidence_level = s.next<double>();
        return r;
      }));
  add_copying(cosinor_class);
}

}  // namespace zelpy
