/// zel.fit.fit on the catalog of curve models, curve_models, parameter_names and CurveFitResult.

#include <pybind11/stl.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "binding_support.hpp"
#include "pickling.hpp"
#include "subjects.hpp"
#include "zel/fit/curve_models.hpp"

namespace zelpy {

namespace {

using zel::fit::CurveFitResult;
using zel::fit::CurveOptions;

// Expands a flat row-major p x p matrix into a new NumPy array; with p = 3, entry (1, 2) comes
// from m[5]. The whole of m is copied, so it must hold exactly p * p values. The length check on
// unpickling upholds this for restored results.
py::array_t<double> Square(const std::vector<double>& m, std::size_t p) {
  const auto n = static_cast<py::ssize_t>(p);
  py::array_t<double> out({n, n});
  std::copy(m.begin(), m.end(), out.mutable_data());
  return out;
}

// Reads one value per parameter and returns a copy that no longer depends on the Python object.
// With scalar_ok a single value is repeated: for p = 3, a bound of 0 becomes {0, 0, 0}. Starting
// values are read without it, so one number for three parameters is refused instead of being
// spread over them.
std::vector<double> PerParameter(py::handle obj, std::size_t p, const char* fn, const char* name,
                                 bool scalar_ok) {
  DoubleArray a = as_double_array(obj, fn, name);
  if (scalar_ok && (a.ndim() == 0 || a.size() == 1)) return std::vector<double>(p, a.data()[0]);
  // The dimension test matters as well as the size: a 2 x 2 array has the four values a
  // 4-parameter model needs but is still refused.
  if (a.ndim() > 1 || static_cast<std::size_t>(a.size()) != p) {
    throw py::value_error(std::string(fn) + ": " + name + " must hold " + std::to_string(p) +
                          " values (one per parameter), got " + std::to_string(a.size()));
  }
  return std::vector<double>(a.data(), a.data() + a.size());
}

}  // namespace

// Turns the Python arguments common to fit and fit_many into CurveOptions, raising errors that
// start with fn so that the user sees the function they called. Arguments given as None leave the
// matching field as CurveOptions sets it. Sigma is left to the caller, since its allowed shapes
// differ between the two.
CurveOptions CurveOptionsFrom(const char* fn, std::size_t p, py::handle p0, bool absolute_sigma,
                              py::handle bounds, py::handle fixed, const std::string& nan_policy,
                              double xtol, double ftol, double gtol, int max_iterations,
                              double confidence_level) {
  CurveOptions o;
  if (!p0.is_none()) o.p0 = PerParameter(p0, p, fn, "p0", false);
  o.absolute_sigma = absolute_sigma;
  if (!bounds.is_none()) {
    // Borrowed without a conversion or type check; an object that has no length makes py::len
    // raise a Python error.
    const auto pair = py::reinterpret_borrow<py::sequence>(bounds);
    if (py::len(pair) != 2)
      throw py::value_error(std::string(fn) + ": bounds must be a pair (lower, upper)");
    // Each side may be a single number or one value per parameter, independently of the other, so
    // a pair such as (0, [1, 2, 3]) works for three parameters.
    o.lower = PerParameter(pair[0], p, fn, "bounds[0]", true);
    o.upper = PerParameter(pair[1], p, fn, "bounds[1]", true);
  }
  if (!fixed.is_none()) {
    const auto seq = py::reinterpret_borrow<py::sequence>(fixed);
    // One flag per parameter is required, with no single-value shorthand as for bounds, so o.fixed
    // ends up either untouched or exactly p long.
    if (static_cast<std::size_t>(py::len(seq)) != p) {
      throw py::value_error(std::string(fn) + ": fixed must hold " + std::to_string(p) +
                            " booleans, got " + std::to_string(py::len(seq)));
    }
    for (std::size_t k = 0; k < p; ++k)
      o.fixed.push_back(seq[k].cast<bool>());
  }
  // "raise" matches no assignment and leaves the policy that CurveOptions starts with, so that
  // default must remain the raising one. "propagate" is picked out before the general error so
  // that it is reported as unsupported and not as a misspelling.
  if (nan_policy == "omit") {
    o.nan_policy = zel::fit::NanPolicy::omit;
  } else if (nan_policy != "raise") {
    if (nan_policy == "propagate") {
      throw_not_implemented(std::string(fn) +
                            ": nan_policy='propagate' is not supported (a fit never returns NaN "
                            "as a result)");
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

// Sets up the fitting bindings, including those of the callable and many-curve files, so one call
// from the module is enough. The class registered here is what _fit_curve returns: its getters
// read the stored fit, and predict and effective_x compute from it.
void init_fit_models(py::module_& m) {
  init_fit_callable(m);
  init_fit_curve_many(m);
  py::class_<CurveFitResult>(
      m, "CurveFitResult",
      "Result of zel.fit.fit: the fields of FitResult for any model. It pickles and deep-copies; "
      "an unpickled result of a callable has no model to predict with.")
      .def_readonly("model", &CurveFitResult::model)
      .def_property_readonly(
          "parameter_names",
          [](const CurveFitResult& r) { return py::tuple(py::cast(r.parameter_names)); })
      .def_property_readonly("params",
                             [](const CurveFitResult& r) { return to_array(r.parameters); })
      .def_property_readonly("stderr",
                             [](const CurveFitResult& r) { return to_array(r.standard_errors); })
      .def_property_readonly(
          "covariance",
          [](const CurveFitResult& r) { return Square(r.covariance, r.parameters.size()); })
      .def_property_readonly(
          "correlation",
          [](const CurveFitResult& r) { return Square(r.correlation, r.parameters.size()); })
      .def_property_readonly("ci_lower",
                             [](const CurveFitResult& r) { return to_array(r.ci_lower); })
      .def_property_readonly("ci_upper",
                             [](const CurveFitResult& r) { return to_array(r.ci_upper); })
      .def_property_readonly("fixed",
                             [](const CurveFitResult& r) {
                               py::array_t<bool> out(static_cast<py::ssize_t>(r.fixed.size()));
                               for (std::size_t k = 0; k < r.fixed.size(); ++k)
                                 out.mutable_data()[k] = r.fixed[k];
                               return out;
                             })
      .def_readonly("confidence_level", &CurveFitResult::confidence_level)
      .def_readonly("chi_square", &CurveFitResult::chi_square)
      .def_readonly("initial_chi_square", &CurveFitResult::initial_chi_square)
      .def_readonly("reduced_chi_square", &CurveFitResult::reduced_chi_square)
      .def_readonly("chi_square_pvalue", &CurveFitResult::chi_square_pvalue)
      .def_readonly("r_squared", &CurveFitResult::r_squared)
      .def_readonly("adjusted_r_squared", &CurveFitResult::adjusted_r_squared)
      .def_readonly("aic", &CurveFitResult::aic)
      .def_readonly("bic", &CurveFitResult::bic)
      .def_readonly("n_points", &CurveFitResult::points)
      .def_readonly("dof", &CurveFitResult::degrees_of_freedom)
      .def_readonly("iterations", &CurveFitResult::iterations)
      .def_readonly("evaluations", &CurveFitResult::evaluations)
      .def_property_readonly("residuals",
                             [](const CurveFitResult& r) { return to_array(r.residuals); })
      .def_property_readonly("status",
                             [](const CurveFitResult& r) { return zel::fit::to_string(r.status); })
      .def_readonly("message", &CurveFitResult::message)
      .def_property_readonly("converged",
                             [](const CurveFitResult& r) { return zel::fit::converged(r.status); })
      .def(
          "predict",
          [](const CurveFitResult& r, py::handle x_obj, const std::string& band, double level,
             py::handle sigma_obj) {
            const char* fn = "CurveFitResult.predict";
            // Confidence is the starting value, so the checks below need to change it for
            // "prediction" alone, and any other spelling raises before x is read.
            zel::fit::Band b = zel::fit::Band::confidence;
            if (band == "prediction") {
              b = zel::fit::Band::prediction;
            } else if (band != "confidence") {
              throw py::value_error(std::string(fn) +
                                    ": band must be 'confidence' or 'prediction', got '" + band +
                                    "'");
            }
            DoubleArray x = as_vector(x_obj, fn, "x");
            // s owns the converted array and ss views it, so s is declared outside the branch to
            // live through the predict call. Without sigma, ss stays an empty span.
            std::optional<DoubleArray> s;
            std::span<const double> ss;
            if (!sigma_obj.is_none()) {
              s = as_vector(sigma_obj, fn, "sigma");
              ss = span_of(*s);
            }
            const auto p = r.predict(span_of(x), b, level, ss);
            return py::make_tuple(to_array(p.y), to_array(p.lower), to_array(p.upper));
          },
          py::arg("x"), py::arg("band") = "confidence", py::arg("level") = 0.95,
          py::arg("sigma") = py::none(),
          "The fitted curve at x with a confidence or prediction band, as (y, lower, upper).")
      .def(
          "effective_x",
          [](const CurveFitResult& r, double fraction) {
            const auto e = r.effective_x(fraction);
            return py::make_tuple(e.value, e.standard_error);
          },
          py::arg("fraction"),
          "The x a fraction of the way between the model's two asymptotes, with its standard "
          "error, as (x, se).")
      .def("to_dict",
           [](const CurveFitResult& r) {
             // A summary and not the full state: the intervals, residuals and counts, among
             // others, are left out. Pickling is the way to keep a whole result.
             py::dict d;
             d["model"] = r.model;
             d["parameter_names"] = py::tuple(py::cast(r.parameter_names));
             d["params"] = to_array(r.parameters);
             d["stderr"] = to_array(r.standard_errors);
             d["covariance"] = Square(r.covariance, r.parameters.size());
             d["chi_square"] = r.chi_square;
             d["r_squared"] = r.r_squared;
             d["status"] = zel::fit::to_string(r.status);
             d["message"] = r.message;
             return d;
           })
      .def(py::pickle(
          [](const CurveFitResult& r) {
            // The flags travel as integers, and the loader turns them back with f != 0.
            std::vector<int> fixed(r.fixed.begin(), r.fixed.end());
            // Four groups that the loader reads back by position, so a field added or moved here
            // needs the same change there. The evaluator is not part of the state, which is why
            // the loader has to find it again.
            return py::make_tuple(
                py::make_tuple(r.model, r.parameter_names, static_cast<int>(r.status), r.message,
                               r.parameters, r.standard_errors, r.covariance, r.correlation),
                py::make_tuple(fixed, r.confidence_level, r.ci_lower, r.ci_upper, r.points,
                               r.free_parameters, r.degrees_of_freedom),
                py::make_tuple(r.chi_square, r.initial_chi_square, r.reduced_chi_square,
                               r.chi_square_pvalue, r.r_squared, r.adjusted_r_squared, r.aic, r.bic,
                               r.absolute_sigma),
                py::make_tuple(r.residuals, r.iterations, r.evaluations));
          },
          [](const py::tuple& t) {
            CurveFitResult r;
            const auto a = t[0].cast<py::tuple>();
            const auto b = t[1].cast<py::tuple>();
            const auto c = t[2].cast<py::tuple>();
            const auto d = t[3].cast<py::tuple>();
            r.model = a[0].cast<std::string>();
            r.parameter_names = a[1].cast<std::vector<std::string>>();
            const int status = a[2].cast<int>();
            // The range is tested on the plain integer, before the cast, so r.status cannot end up
            // holding a value outside the enumeration. The bound is cancelled, so an enumerator
            // added after it would be refused.
            if (status < 0 || status > static_cast<int>(zel::fit::FitStatus::cancelled))
              throw py::value_error("CurveFitResult: the pickled state has a status out of range");
            r.status = static_cast<zel::fit::FitStatus>(status);
            r.message = a[3].cast<std::string>();
            r.parameters = a[4].cast<std::vector<double>>();
            r.standard_errors = a[5].cast<std::vector<double>>();
            r.covariance = a[6].cast<std::vector<double>>();
            r.correlation = a[7].cast<std::vector<double>>();
            for (const int f : b[0].cast<std::vector<int>>())
              r.fixed.push_back(f != 0);
            r.confidence_level = b[1].cast<double>();
            r.ci_lower = b[2].cast<std::vector<double>>();
            r.ci_upper = b[3].cast<std::vector<double>>();
            r.points = b[4].cast<std::size_t>();
            r.free_parameters = b[5].cast<std::size_t>();
            r.degrees_of_freedom = b[6].cast<std::size_t>();
            r.chi_square = c[0].cast<double>();
            r.initial_chi_square = c[1].cast<double>();
            r.reduced_chi_square = c[2].cast<double>();
            r.chi_square_pvalue = c[3].cast<double>();
            r.r_squared = c[4].cast<double>();
            r.adjusted_r_squared = c[5].cast<double>();
            r.aic = c[6].cast<double>();
            r.bic = c[7].cast<double>();
            r.absolute_sigma = c[8].cast<bool>();
            r.residuals = d[0].cast<std::vector<double>>();
            r.iterations = d[1].cast<int>();
            r.evaluations = d[2].cast<int>();
            // One entry per parameter everywhere, p x p matrices: predict reads them so.
            const std::size_t p = r.parameters.size();
            // For p = 2 both matrices must hold 4 values and the five vectors in the loop 2 each.
            // Square depends on this too, as it copies a whole matrix into an array sized from p.
            // An empty parameter list is refused outright.
            bool consistent =
                p > 0 && r.covariance.size() == p * p && r.correlation.size() == p * p;
            for (const std::size_t size : {r.parameter_names.size(), r.standard_errors.size(),
                                           r.fixed.size(), r.ci_lower.size(), r.ci_upper.size()})
              consistent = consistent && size == p;
            if (!consistent)
              throw py::value_error(
                  "CurveFitResult: the pickled state has fields of inconsistent lengths");
            // A catalog model's evaluator comes back by name; a callable's does not travel.
            for (const auto model : zel::fit::curve_models()) {
              // Both the model name and the parameter names must match, so a callable that merely
              // shares a catalog model's name does not receive that model's evaluator. The
              // four-iterator std::equal also compares the lengths, so a shorter or longer list
              // does not match. With no match the evaluator stays as a new result has it.
              const auto names = zel::fit::parameter_names(model);
              if (zel::fit::to_string(model) == r.model &&
                  std::equal(names.begin(), names.end(), r.parameter_names.begin(),
                             r.parameter_names.end()))
                r.evaluator = zel::fit::catalog_evaluator(model);
            }
            return r;
          }))
      .def("__repr__", [](const CurveFitResult& r) {
        std::string s = "CurveFitResult(model='" + r.model + "', params=[";
        // The separator goes before each value but the first, so an empty list prints as [] and
        // nothing trails the last value.
        for (std::size_t k = 0; k < r.parameters.size(); ++k)
          s += (k ? ", " : "") + format_double(r.parameters[k]);
        return s + "], status='" + zel::fit::to_string(r.status) + "')";
      });
  // The chained definitions above were not kept in a variable, so the class is looked up again to
  // be handed to add_copying.
  auto curve_fit_class = bound_class<CurveFitResult>(m, "CurveFitResult");
  add_copying(curve_fit_class);

  m.def(
      "curve_models",
      [] {
        // The names come from the same conversion the loader compares with r.model, so they match
        // the model field of a catalog fit's result.
        py::list names;
        for (const auto model : zel::fit::curve_models())
          names.append(std::string(zel::fit::to_string(model)));
        return py::tuple(names);
      },
      "Names of the models of zel.fit.fit's catalog.");
  m.def(
      "parameter_names",
      [](const std::string& name) {
        py::list names;
        // The order matters to callers: p0, bounds and fixed are matched to parameters by
        // position, not by name.
        for (const auto n : zel::fit::parameter_names(zel::fit::curve_model(name)))
          names.append(std::string(n));
        return py::tuple(names);
      },
      py::arg("model"), "Names of the parameters of a catalog model, in order.");

  // The single-curve counterpart of _fit_curve_many, taking its arguments by position since no
  // names are registered. The model is resolved first because its parameter count is what
  // CurveOptionsFrom checks p0, bounds and fixed against.
  m.def("_fit_curve", [](const std::string& name, py::handle x_obj, py::handle y_obj, py::handle p0,
                         py::handle sigma_obj, bool absolute_sigma, py::handle bounds,
                         py::handle fixed, const std::string& nan_policy, double xtol, double ftol,
                         double gtol, int max_iterations, double confidence_level) {
    const char* fn = "fit";
    const auto model = zel::fit::curve_model(name);
    const std::size_t p = zel::fit::parameter_names(model).size();
    DoubleArray x = as_vector(x_obj, fn, "x");
    DoubleArray y = as_vector(y_obj, fn, "y");
    CurveOptions o = CurveOptionsFrom(fn, p, p0, absolute_sigma, bounds, fixed, nan_policy, xtol,
                                      ftol, gtol, max_iterations, confidence_level);
    // Declared at this level because o.sigma views the array's memory, which has to last until the
    // fit is done.
    std::optional<DoubleArray> sigma;
    if (!sigma_obj.is_none()) {
      sigma = as_vector(sigma_obj, fn, "sigma");
      o.sigma = span_of(*sigma);
    }
    // The spans are taken while the GIL is still held, so the fit itself works on plain memory and
    // needs no Python call.
    const auto xs = span_of(x);
    const auto ys = span_of(y);
    // Fits with fewer points than kReleaseGilPoints run with the GIL held. The position of this
    // line matters: locals are destroyed in reverse order, so the GIL is back before sigma, y and
    // x drop their references. Code that touches Python objects must stay above it.
    const ReleaseGilIf release(xs.size() >= kReleaseGilPoints);
    return zel::fit::fit(model, xs, ys, o);
  });
}

}  // namespace zelpy
