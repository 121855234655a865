/*
 * Holds the table of catalog models and the operations on a single fitted curve. Names, parameter
 * names and the model list are read from that one table, mostly through Find(). fit() and
 * catalog_evaluator() use WithCurveModel() to go from the enum value to the concrete model type.
 * The evaluator made there hides that type again, and CurveFitResult::predict() and effective_x()
 * work through it together with the stored parameters and covariance.
 */
#include "zel/fit/curve_models.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "zel/core/numeric_error.hpp"
#include "zel/fit/internal/catalog_dispatch.hpp"
#include "zel/fit/internal/curve_driver.hpp"

namespace zel::fit {

namespace {

using internal::Format;
using internal::InvalidCurve;
using internal::WithCurveModel;

// names has room for the largest model; just the first count entries are real and the rest are
// empty views, so readers must stop at count.
struct Entry {
  CurveModel model;
  std::string_view name;
  std::array<std::string_view, kMaxParameters> names;
  std::size_t count;
};

// The order of the names is the order of the parameter values: entry k names element k of the
// parameters, start values and bounds. The order of the rows is the one curve_models() returns.
constexpr Entry kCatalog[] = {
    {CurveModel::boltzmann, "boltzmann", {"A1", "A2", "X0", "dx"}, 4},
    {CurveModel::logistic, "logistic", {"A1", "A2", "X0", "p"}, 4},
    {CurveModel::richards, "richards", {"A1", "A2", "X0", "p", "s"}, 5},
    {CurveModel::double_boltzmann,
     "double_boltzmann",
     {"A1", "A2", "h", "X01", "k1", "X02", "k2"},
     7},
    {CurveModel::exponential_decay, "exponential_decay", {"y0", "A", "t"}, 3},
    {CurveModel::exponential_decay2, "exponential_decay2", {"y0", "A1", "t1", "A2", "t2"}, 5},
    {CurveModel::exponential_rise, "exponential_rise", {"y0", "A", "t"}, 3},
    {CurveModel::exponential_rise2, "exponential_rise2", {"y0", "A1", "t1", "A2", "t2"}, 5},
    {CurveModel::michaelis_menten, "michaelis_menten", {"Vmax", "Km"}, 2},
    {CurveModel::hill_binding, "hill_binding", {"Bmax", "Kd", "h"}, 3},
    {CurveModel::gaussian, "gaussian", {"y0", "A", "xc", "w"}, 4},
    {CurveModel::lorentzian, "lorentzian", {"y0", "A", "xc", "w"}, 4},
    {CurveModel::power_law, "power_law", {"A", "b"}, 2},
    {CurveModel::weibull1, "weibull1", {"b", "c", "d", "e"}, 4},
    {CurveModel::weibull2, "weibull2", {"b", "c", "d", "e"}, 4},
};

// Derived from the table at compile time, so a model added there appears here too. Its static
// storage is what allows curve_models() to return a span.
constexpr std::array<CurveModel, std::size(kCatalog)> kModels = [] {
  std::array<CurveModel, std::size(kCatalog)> m{};
  for (std::size_t i = 0; i < m.size(); ++i)
    m[i] = kCatalog[i].model;
  return m;
}();

// Returns null for a value outside the table, which callers must test before using the entry.
const Entry* Find(CurveModel model) noexcept {
  for (const Entry& e : kCatalog)
    if (e.model == model) return &e;
  return nullptr;
}

// Throws numeric_error unless every parameter is finite (a row of a fit that was not fitted).
void CheckUsable(const CurveFitResult& r, const char* fn) {
  // Catches a default-constructed result, whose evaluator must not be dereferenced; the loop below
  // catches rows that hold NaN because they were not fitted.
  if (r.evaluator == nullptr || r.parameters.empty())
    throw numeric_error(std::string(fn) + ": the result holds no fitted model");
  for (double v : r.parameters)
    if (!std::isfinite(v)) throw numeric_error(std::string(fn) + ": the fit has no parameters");
}

}  // namespace

std::string_view to_string(CurveModel model) noexcept {
  const Entry* e = Find(model);
  return e != nullptr ? e->name : std::string_view("unknown");
}

// The match is exact, including case. A miss lists the accepted names in table order; nothing is
// returned after InvalidCurve(), so that call must not come back.
CurveModel curve_model(std::string_view name) {
  for (const Entry& e : kCatalog)
    if (e.name == name) return e.model;
  std::string known;
  for (const Entry& e : kCatalog) {
    if (!known.empty()) known += ", ";
    known += e.name;
  }
  InvalidCurve("curve_model: model must be one of " + known + "; got '" + std::string(name) + "'");
}

std::span<const CurveModel> curve_models() noexcept {
  return kModels;
}

// The span points into the static table and stays valid after the call. It covers the real names
// alone, two for michaelis_menten.
std::span<const std::string_view> parameter_names(CurveModel model) noexcept {
  const Entry* e = Find(model);
  if (e == nullptr) return {};
  return {e->names.data(), e->count};
}

CurveFitResult fit(CurveModel model, std::span<const double> x, std::span<const double> y,
                   const CurveOptions& options) {
  const Entry* e = Find(model);
  if (e == nullptr) {
    InvalidCurve(
        Format("fit: model must be one of the catalog's, got %d", static_cast<int>(model)));
  }
  std::vector<std::string> names(e->names.begin(), e->names.begin() + e->count);
  return WithCurveModel(model, [&](const auto& m) {
    return internal::FitCurve("fit", m, std::string(e->name), std::move(names), x, y, options);
  });
}

namespace {

// A function object with a templated call, so that M can be named from the model it is given and
// used to choose the evaluator type.
struct MakeEvaluator {
  template <class M>
  std::shared_ptr<const detail::CurveEvaluator> operator()(const M& m) const {
    return std::make_shared<const internal::EvaluatorFor<M>>(m);
  }
};

}  // namespace

std::shared_ptr<const detail::CurveEvaluator> catalog_evaluator(CurveModel model) {
  if (Find(model) == nullptr) {
    InvalidCurve(Format("catalog_evaluator: model must be one of the catalog's, got %d",
                        static_cast<int>(model)));
  }
  // The evaluator leaves through this captured variable; the CurveFitResult returned by the lambda
  // is empty and ignored.
  std::shared_ptr<const detail::CurveEvaluator> e;
  WithCurveModel(model, [&](const auto& m) {
    e = MakeEvaluator{}(m);
    return CurveFitResult{};
  });
  return e;
}

Prediction CurveFitResult::predict(std::span<const double> x, Band band, double level,
                                   std::span<const double> sigma_new) const {
  constexpr const char* fn = "CurveFitResult::predict";
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Written as a negation so that a NaN level is rejected as well.
  if (!(level > 0 && level < 1))
    InvalidCurve(Format("%s: level must be in (0, 1), got %.17g", fn, level));
  if (band != Band::confidence && band != Band::prediction) {
    InvalidCurve(
        Format("%s: band must be confidence or prediction, got %d", fn, static_cast<int>(band)));
  }
  if (!sigma_new.empty() && sigma_new.size() != x.size()) {
    InvalidCurve(Format("%s: sigma_new must be empty or as long as x (%zu), got %zu", fn, x.size(),
                        sigma_new.size()));
  }
  // Has to precede the loop, which calls the evaluator for each x.
  CheckUsable(*this, fn);
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!std::isfinite(x[i]))
      InvalidCurve(Format("%s: x must be finite, got x[%zu] = %.17g", fn, i, x[i]));
    if (!evaluator->admits(x[i])) {
      InvalidCurve(Format("%s: x[%zu] = %.17g lies outside the model's domain", fn, i, x[i]));
    }
    if (!sigma_new.empty() && !(sigma_new[i] > 0 && std::isfinite(sigma_new[i]))) {
      InvalidCurve(Format("%s: sigma_new must be finite and > 0, got sigma_new[%zu] = %.17g", fn, i,
                          sigma_new[i]));
    }
  }
  const double t = internal::StudentQuantile(fn, level, degrees_of_freedom);
  // Scale for the variance of a new observation: 1 when the sigmas are absolute, otherwise the
  // reduced chi-square, as the sigmas are then only relative weights.
  const double s2 = absolute_sigma ? 1.0 : reduced_chi_square;
  // A singular fit still has usable parameters, so y is computed as usual, but no variances are
  // requested and the band becomes infinite.
  const bool noCovariance = status == FitStatus::singular_curvature;
  Prediction out;
  out.y.resize(x.size());
  out.lower.resize(x.size());
  out.upper.resize(x.size());
  // Shares storage with out.lower to save a vector. The loop below must therefore read var[i]
  // before it writes out.lower[i].
  std::vector<double>& var = out.lower;  // g' C g, then the lower ends
  const std::size_t bad = evaluator->values(x, parameters, covariance.data(), out.y.data(),
                                            noCovariance ? nullptr : var.data());
  // An index below x.size() marks a point where the model could not be evaluated; x.size() itself
  // means success.
  if (bad < x.size()) {
    throw numeric_error(
        Format("%s: the model leaves its range near x[%zu] = %.17g", fn, bad, x[bad]));
  }
  for (std::size_t i = 0; i < x.size(); ++i) {
    double v = noCovariance ? 0.0 : var[i];
    // The prediction band adds the scatter of a new point to the variance of the curve: with s2 =
    // 4 and sigma_new = 0.5 it adds 4 * 0.25 = 1.
    if (band == Band::prediction) {
      const double sn = sigma_new.empty() ? 1.0 : sigma_new[i];
      v += s2 * sn * sn;
    }
    // Rounding can leave a tiny negative variance, which max() lifts to 0 so that sqrt() gives no
    // NaN. For v = 4 and t = 2 the band is y - 4 to y + 4.
    const double half = noCovariance ? kInf : t * std::sqrt(std::max(v, 0.0));
    out.lower[i] = out.y[i] - half;
    out.upper[i] = out.y[i] + half;
  }
  return out;
}

Estimate CurveFitResult::effective_x(double fraction) const {
  constexpr const char* fn = "CurveFitResult::effective_x";
  if (!(fraction > 0 && fraction < 1))
    InvalidCurve(Format("%s: fraction must be in (0, 1), got %.17g", fn, fraction));
  CheckUsable(*this, fn);
  const std::size_t p = parameters.size();
  std::array<double, kMaxParameters> g{};
  double value = 0;
  // On success the evaluator has filled value with the x sought and g with its derivatives by the
  // parameters; models without two asymptotes return false.
  if (!evaluator->inverse(parameters, fraction, value, g.data())) {
    InvalidCurve(Format("%s: the %s model has no two asymptotes to go between", fn, model.c_str()));
  }
  if (!std::isfinite(value))
    throw numeric_error(Format("%s: the x at fraction %.17g is not finite", fn, fraction));
  // The position is known but its error is not, so the error is given as infinite.
  if (status == FitStatus::singular_curvature)
    return {value, std::numeric_limits<double>::infinity()};
  // Error propagation, the sum of g[k] C[k, l] g[l] over the free parameters. Zero derivatives are
  // skipped because 0 times a non-finite covariance would be NaN. With p = 4, g = (0, 0, 1, 0) and
  // covariance[10] = 0.04, the standard error is 0.2.
  double var = 0;
  for (std::size_t k = 0; k < p; ++k)
    for (std::size_t l = 0; l < p; ++l)
      if (!fixed[k] && !fixed[l] && g[k] != 0 && g[l] != 0)
        var += g[k] * covariance[k * p + l] * g[l];
  return {value, std::sqrt(std::max(var, 0.0))};
}

}  // namespace zel::fit
