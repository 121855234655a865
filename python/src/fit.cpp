/// zel.fit: Boltzmann and logistic curves over arrays, the library's sigmoid fit with its automatic
/// start values, and the sample grids.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/stl.h>

#include "binding_support.hpp"
#include "pickling.hpp"
#include "subjects.hpp"
#include "zel/zel.hpp"

namespace zelpy {

namespace {

using ZelLibNet::CFitStartParametersNet;
using ZelLibNet::CZelFitNet;
using ZelLibNet::EnFitFunctionNet;

// Upper limit of count for both grids. At 2^26 = 67108864 intervals the result has one value more
// than that, about 512 MiB of doubles, and the limit still fits the int that as_int32 returns.
constexpr std::int64_t kMaxGridCount = std::int64_t{1} << 26;

/// A sigmoid curve at every element of `x` (any shape), through the library's curve synthesis.
template <typename Curve>
py::array_t<double> curve(const char* fn, py::handle x_obj, const std::array<double, 4>& param,
                          Curve synthesise) {
  // The parameters are checked before x is converted, so a bad parameter is reported first. A NaN
  // dx or x0 gets past the callers' tests for zero, since NaN == 0 is false, and is stopped here.
  for (std::size_t i = 0; i < 4; ++i) {
    static constexpr const char* names[] = {"a1", "a2", "x0", "width"};
    require_finite(param[i], fn, names[i]);
  }
  DoubleArray x = as_double_array(x_obj, fn, "x");
  // xs is a view into x's buffer and is read again for the error message below, so x has to
  // outlive it.
  const std::span<const double> xs = span_of(x);
  require_finite(xs, fn, "x");
  std::vector<double> values;
  {
    // Only the raw buffer and C++ vectors are used in this block; Python objects must not be
    // created or touched until it ends. The input is copied because the library takes vectors, not
    // spans.
    const ReleaseGilIf release(true);
    const std::vector<double> xv(xs.begin(), xs.end());
    values = synthesise(xv, std::vector<double>(param.begin(), param.end()));
  }
  // Finite inputs can still give a value that is not finite: a logistic curve at x = -1 with x0 =
  // 2 and p = 0.5 takes a fractional power of -0.5, which is NaN. The first such element is named
  // and no array is returned.
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!std::isfinite(values[i])) {
      throw py::value_error(std::string(fn) + ": the curve is not finite at x=" +
                            format_double(xs[i]) + " for these parameters");
    }
  }
  // The library works on a flat list, so the shape of x is put back here; a zero-dimensional x
  // gives a zero-dimensional result.
  py::array_t<double> out(std::vector<py::ssize_t>(x.shape(), x.shape() + x.ndim()));
  std::copy(values.begin(), values.end(), out.mutable_data());
  return out;
}

/// Result of fit_sigmoid. Keeps the data and settings so that n_steps can be found on demand.
struct SigmoidFit {
  std::string model;
  // All zeros after a converged fit means that no parameters were delivered, which fit_sigmoid
  // turns into an error.
  std::array<double, 4> params{};
  double chisq = 0;
  bool converged = false;
  // The limit the fit was run with. For a converged fit it is also a limit known to suffice, which
  // n_steps uses as the upper end of its search.
  int max_steps = 0;
  // Copies of the caller's data, so that changing the original arrays later cannot alter what
  // n_steps finds.
  std::vector<double> x;
  std::vector<double> y;
  // Must agree with model. It is not pickled but derived again from the name on loading.
  EnFitFunctionNet ff = EnFitFunctionNet::boltzmann;
  CFitStartParametersNet settings;
  // Start values given by the caller, or empty when the library takes them from the data. Kept
  // unchanged by the fit, because the refits of n_steps must start from the same point.
  std::vector<double> p0;
  // Empty both before the search and for a fit that did not converge; steps_known tells the two
  // apart.
  std::optional<int> steps;
  bool steps_known = false;

  /// Runs the same fit with a step limit; true when it converges within it.
  bool converges_within(int limit) const {
    // FitIOCurve writes its result into p, so each trial gets a fresh copy of p0. The parameters
    // and chi-square of the trial are dropped, and the stored result stays as it was.
    std::vector<double> p = p0;
    double chi = 0;
    return CZelFitNet::FitIOCurve(x, y, ff, settings, p, chi, limit);
  }

  /// The smallest step limit with which the fit converges (the step that converged), found by
  /// bisection over repeated fits: a fit converging at step k converges under every limit >= k.
  std::optional<int> n_steps() {
    if (!steps_known) {
      // The search runs without the GIL and touches only the fit's inputs; the result is stored
      // with the GIL held, so threads reading the same result do not race (both may search).
      std::optional<int> found;
      // A fit that did not converge has no step to look for, so the empty value is stored without
      // any refit.
      if (converged) {
        const ReleaseGilIf release(true);
        // The answer stays within [lo, hi], and hi is a limit that converges. With max_steps = 100
        // and convergence at step 7, the limits tried are 50, 25, 13, 7, 4 and 6, after which lo =
        // hi = 7. Even max_steps = 1000000 needs no more than 20 refits.
        int lo = 1;
        int hi = max_steps;
        while (lo < hi) {
          // Rounds down, so mid < hi and setting hi = mid shrinks the range; rounding up could
          // loop forever once two candidates are left.
          const int mid = lo + (hi - lo) / 2;
          if (converges_within(mid)) {
            hi = mid;
          } else {
            // mid itself failed, so it is left out of the range.
            lo = mid + 1;
          }
        }
        found = lo;
      }
      steps = found;
      steps_known = true;
    }
    return steps;
  }
};

std::string format_params(const std::array<double, 4>& p) {
  std::string text = "[";
  for (std::size_t i = 0; i < 4; ++i)
    text += (i ? ", " : "") + format_double(p[i]);
  return text + "]";
}

// Settles the model first, since the rule for p0 depends on it, then checks shapes and settings
// with the GIL held, and last checks the values and fits. The returned object owns copies of all
// inputs, which n_steps and pickling rely on.
SigmoidFit fit_sigmoid(py::handle x_obj, py::handle y_obj, const std::string& model,
                       py::handle p0_obj, py::handle max_steps_obj, py::handle average_obj,
                       py::handle fraction_obj, bool auto_slope) {
  const char* fn = "fit_sigmoid";
  SigmoidFit fit;
  if (model == "boltzmann") {
    fit.ff = EnFitFunctionNet::boltzmann;
  } else if (model == "logistic") {
    fit.ff = EnFitFunctionNet::logistic;
  } else {
    throw py::value_error("fit_sigmoid: model must be 'boltzmann' or 'logistic', got '" + model +
                          "'");
  }
  fit.model = model;
  // x and y stay in scope to the end of the function because the block without the GIL reads their
  // buffers.
  DoubleArray x = as_vector(x_obj, fn, "x");
  DoubleArray y = as_vector(y_obj, fn, "y");
  require_same_size(span_of(x), span_of(y), fn, "x", "y");
  // Leaving p0 as None keeps fit.p0 empty, which is how the later code recognises automatic start
  // values.
  if (!p0_obj.is_none()) {
    if (fit.ff == EnFitFunctionNet::boltzmann) {
      throw_not_implemented(
          "fit_sigmoid: p0 is not supported with model='boltzmann' (its start values come from "
          "the data)");
    }
    DoubleArray p0 = as_vector(p0_obj, fn, "p0");
    if (p0.size() != 4) {
      throw py::value_error("fit_sigmoid: p0 must hold 4 values [a1, a2, x0, p], got " +
                            std::to_string(p0.size()));
    }
    require_finite(span_of(p0), fn, "p0");
    fit.p0.assign(p0.data(), p0.data() + 4);
  }
  // Four points are enough with automatic start values, but five are required when p0 is given.
  // The loading code below repeats this rule.
  require_min_size(span_of(x), fit.p0.empty() ? 4 : 5, fn, "x");
  const auto n = static_cast<std::int64_t>(x.size());
  fit.max_steps = as_int32(max_steps_obj, 0, 1000000, fn, "max_steps");
  fit.settings.AutoCalcSlope = auto_slope;
  // The number of points averaged cannot exceed the number of points there are, so the upper limit
  // depends on the data.
  fit.settings.NumStartEndAverage = as_int32(average_obj, 1, n, fn, "num_start_end_average");
  fit.settings.FitWidthFraction = as_int32(fraction_obj, 1, 1 << 30, fn, "fit_width_fraction");
  {
    // The checks of the data run without the GIL too; a short fit keeps it (kReleaseGilPoints).
    const ReleaseGilIf release(static_cast<std::size_t>(x.size()) >= kReleaseGilPoints);
    require_finite(span_of(x), fn, "x");
    require_finite(span_of(y), fn, "y");
    fit.x.assign(x.data(), x.data() + x.size());
    fit.y.assign(y.data(), y.data() + y.size());
    // p goes in as the start values and comes back as the parameters; working on a copy keeps
    // fit.p0 intact for later refits.
    std::vector<double> p = fit.p0;
    fit.converged =
        CZelFitNet::FitIOCurve(fit.x, fit.y, fit.ff, fit.settings, p, fit.chisq, fit.max_steps);
    std::copy(p.begin(), p.end(), fit.params.begin());
  }
  // Tested after the block, with the GIL held again. The test requires convergence because zeros
  // from an unconverged fit are just its start values, which may legitimately be zero.
  if (fit.converged && fit.params == std::array<double, 4>{}) {
    throw_arithmetic_error(
        "fit_sigmoid: the fit converged but its covariance is singular (no parameters)");
  }
  return fit;
}

}  // namespace

void init_fit(py::module_& m) {
  m.def(
      "boltzmann",
      [](ArrayLike x, double a1, double a2, double x0, double dx) {
        // dx is a divisor in the exponent. A negative dx is accepted and swaps the two plateaus.
        if (dx == 0) throw py::value_error("boltzmann: dx must not be 0");
        return curve("boltzmann", x, {a1, a2, x0, dx}, CZelFitNet::GetBoltzmannCurve);
      },
      py::arg("x"), py::arg("a1"), py::arg("a2"), py::arg("x0"), py::arg("dx"),
      R"doc(Boltzmann curve y = a1 + (a2 - a1) / (1 + exp(-(x - x0) / dx)).

Parameters
----------
x : array_like
    Inputs, any shape, finite.
a1, a2 : float
    Plateaus at x -> -inf and x -> +inf (for dx > 0).
x0 : float
    Centre, where y is half way.
dx : float
    Width (non-zero).

Returns
-------
ndarray
    The curve at every element of x, in the shape of x.

Raises
------
ValueError
    For non-finite arguments or dx = 0.

Examples
--------
>>> import zel.fit
>>> zel.fit.boltzmann([10.0], 1.0, 5.0, 10.0, 2.0)
array([3.])
)doc");
  m.def(
      "logistic",
      [](ArrayLike x, double a1, double a2, double x0, double p) {
        // x is divided by x0. A negative x0 is allowed: x = -4 with x0 = -2 gives the ratio 2.
        if (x0 == 0) throw py::value_error("logistic: x0 must not be 0");
        return curve("logistic", x, {a1, a2, x0, p}, CZelFitNet::GetLogisticCurve);
      },
      py::arg("x"), py::arg("a1"), py::arg("a2"), py::arg("x0"), py::arg("p"),
      R"doc(Logistic (dose-response) curve y = a2 + (a1 - a2) / (1 + (x / x0)^p).

Parameters
----------
x : array_like
    Inputs, any shape, finite; x / x0 must be >= 0 unless p is an integer.
a1, a2 : float
    Values at x = 0 and x -> inf (for p > 0).
x0 : float
    Centre (non-zero).
p : float
    Power (steepness).

Returns
-------
ndarray
    The curve at every element of x, in the shape of x.

Raises
------
ValueError
    For non-finite arguments, x0 = 0, or a curve value that is not finite.

Examples
--------
>>> import zel.fit
>>> zel.fit.logistic([2.0], 0.0, 1.0, 2.0, 3.0)
array([0.5])
)doc");

  // No constructor is bound, so Python gets instances from _fit_sigmoid, by unpickling or by
  // copying.
  py::class_<SigmoidFit>(m, "SigmoidFit", "Result of fit_sigmoid.")
      .def_readonly("model", &SigmoidFit::model, "'boltzmann' or 'logistic'.")
      .def_property_readonly(
          "params", [](const SigmoidFit& f) { return to_array(std::span<const double>(f.params)); },
          "[a1, a2, x0, dx] (Boltzmann) or [a1, a2, x0, p] (logistic); the start values when the "
          "fit did not converge.")
      .def_readonly("chisq", &SigmoidFit::chisq,
                    "Chi-square with every point given standard deviation 0.1, that is 100 times "
                    "the sum of squared residuals.")
      .def_readonly("converged", &SigmoidFit::converged,
                    "True when an accepted step lowered chisq by less than 0.01.")
      .def_property_readonly("n_steps", &SigmoidFit::n_steps,
                             "Minimiser steps up to convergence (None when not converged); found "
                             "on first access by repeating the fit with smaller step limits.")
      .def("__repr__", [](SigmoidFit& f) {
        // Printing a converged result whose step count is still unknown runs the whole bisection,
        // which can be slow for large data. This is why the lambda takes a non-const reference.
        const auto steps = f.n_steps();
        return "SigmoidFit(model='" + f.model + "', params=" + format_params(f.params) +
               ", chisq=" + format_double(f.chisq) +
               ", converged=" + (f.converged ? "True" : "False") +
               ", n_steps=" + (steps ? std::to_string(*steps) : std::string("None")) + ")";
      });

  // Positional only: zel.fit.fit_sigmoid (python/zel/fit.py) takes the keywords, which Python
  // binds faster than the dispatcher.
  m.def("_fit_sigmoid", &fit_sigmoid, py::arg("x"), py::arg("y"), py::arg("model"), py::arg("p0"),
        py::arg("max_steps"), py::arg("num_start_end_average"), py::arg("fit_width_fraction"),
        py::arg("auto_slope"), "fit_sigmoid with every argument positional.");

  m.def(
      "equal_grid",
      [](double lower, double upper, IntArg count, bool first_x_is_zero) {
        // lower is checked even when first_x_is_zero makes it irrelevant to the grid.
        require_finite(lower, "equal_grid", "lower");
        require_finite(upper, "equal_grid", "upper");
        const int n = as_int32(count, 1, kMaxGridCount, "equal_grid", "count");
        std::vector<double> v;
        {
          const ReleaseGilIf release(true);
          v = CZelFitNet::GetEqualyDistributedSamplePoints(lower, upper, n, first_x_is_zero);
        }
        // Finite limits can still overflow: from -1e308 to 1e308 the difference exceeds the
        // largest double, and the step becomes infinite.
        require_finite_result(v, "equal_grid", "the grid");
        return to_array(v);
      },
      py::arg("lower"), py::arg("upper"), py::arg("count"), py::arg("first_x_is_zero") = false,
      R"doc(count + 1 evenly spaced values i * step + lower, step = (upper - lower) / count.

With first_x_is_zero the grid runs from 0 to upper instead (lower is not used).

Raises
------
ValueError
    For non-finite limits or count outside [1, 2**26].

Examples
--------
>>> import zel.fit
>>> zel.fit.equal_grid(0.0, 1.0, 4)
array([0.  , 0.25, 0.5 , 0.75, 1.  ])
)doc");
  m.def(
      "log10_grid",
      [](double lower, double upper, IntArg count) {
        // Written as !(lower > 0) so that NaN is rejected too, since comparisons with NaN are
        // false; isfinite then catches infinity. The order of lower and upper is not checked.
        if (!(lower > 0) || !std::isfinite(lower)) {
          throw_value_error("log10_grid", "lower", "positive and finite", lower);
        }
        if (!(upper > 0) || !std::isfinite(upper)) {
          throw_value_error("log10_grid", "upper", "positive and finite", upper);
        }
        const int n = as_int32(count, 1, kMaxGridCount, "log10_grid", "count");
        std::vector<double> v;
        {
          const ReleaseGilIf release(true);
          v = CZelFitNet::GetEqualyDistributedLog10SamplePoints(lower, upper, n);
        }
        require_finite_result(v, "log10_grid", "the grid");
        return to_array(v);
      },
      py::arg("lower"), py::arg("upper"), py::arg("count"),
      R"doc(count + 1 values from lower to upper, evenly spaced in log10.

Raises
------
ValueError
    For a non-positive or non-finite limit or count outside [1, 2**26].

Examples
--------
>>> import zel.fit
>>> zel.fit.log10_grid(1.0, 100.0, 2)
array([  1.,  10., 100.])
)doc");

  // Pickling and copying: the fit keeps its data and settings, so n_steps works after a load.
  auto sigmoid_class = bound_class<SigmoidFit>(m, "SigmoidFit");
  // The class is looked up by name, so it must already have been registered above.
  sigmoid_class.def(py::pickle(
      [](const SigmoidFit& f) {
        // The 13 entries are read back by position, so the order here and in the loader must
        // change together, along with the count given to StateReader. ff is left out because it
        // follows from model.
        return make_state(f.model, floats(f.params), f.chisq, f.converged, f.max_steps,
                          to_array(f.x), to_array(f.y), f.settings.AutoCalcSlope,
                          f.settings.NumStartEndAverage, f.settings.FitWidthFraction,
                          to_array(f.p0), f.steps ? py::object(py::int_(*f.steps)) : py::none(),
                          f.steps_known);
      },
      [](const py::tuple& t) {
        StateReader s(t, "SigmoidFit", 13);
        SigmoidFit f;
        f.model = s.next<std::string>();
        if (f.model != "boltzmann" && f.model != "logistic") s.fail("has an unknown model");
        // The name was checked just above, so anything other than 'boltzmann' is 'logistic' here.
        f.ff = f.model == "boltzmann" ? EnFitFunctionNet::boltzmann : EnFitFunctionNet::logistic;
        f.params = s.next_array<4>();
        f.chisq = s.next<double>();
        f.converged = s.next<bool>();
        f.max_steps = s.next<int>();
        f.x = s.next_doubles();
        f.y = s.next_doubles();
        f.settings.AutoCalcSlope = s.next<bool>();
        f.settings.NumStartEndAverage = s.next<int>();
        f.settings.FitWidthFraction = s.next<int>();
        f.p0 = s.next_doubles();
        // Restored with steps_known, so a count found before pickling is not searched for again,
        // and one not yet found is still searched for on first access.
        f.steps = s.next<std::optional<int>>();
        f.steps_known = s.next<bool>();
        // The checks of fit_sigmoid, so that n_steps refits valid data.
        const bool finite =
            std::all_of(f.x.begin(), f.x.end(), [](double v) { return std::isfinite(v); }) &&
            std::all_of(f.y.begin(), f.y.end(), [](double v) { return std::isfinite(v); });
        // Without p0 at least 4 points are needed and with p0 at least 5, as in fit_sigmoid. The
        // size comparison comes first in the chain, and NumStartEndAverage is tested to be at
        // least 1 before its cast to an unsigned type, where a negative value would turn into a
        // huge one.
        if (f.x.size() != f.y.size() || !finite || !(f.p0.empty() || f.p0.size() == 4) ||
            f.x.size() < (f.p0.empty() ? 4u : 5u) || f.max_steps < 0 || f.max_steps > 1000000 ||
            f.settings.NumStartEndAverage < 1 ||
            static_cast<std::size_t>(f.settings.NumStartEndAverage) > f.x.size() ||
            f.settings.FitWidthFraction < 1)
          s.fail("holds data or settings fit_sigmoid does not accept");
        return f;
      }));
  add_copying(sigmoid_class);
}

}  // namespace zelpy
