/*
 * Fits a curve of any model type from options and points whose sizes are known only at run time,
 * by way of arrays sized by the model's kParameters. FitCurve runs the stages in a fixed order:
 * CheckCurveOptions yields the settings and the held flags, CheckCurvePoints narrows the spans to
 * usable points, FitPointsWith fills a CurveRecord, and ToCurveResult turns that into vectors. The
 * lengths are checked first because the later copies into fixed arrays index without checks.
 * EvaluatorFor then hides the model type behind a virtual interface, so the result can predict
 * without being a template.
 */
#pragma once
// The fit of any model type with a run-time number of options: the checks of the options and the
// points, the engine's fit on fixed-size arrays, and the CurveFitResult with the model's
// evaluator for predictions.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "zel/core/numeric_error.hpp"
#include "zel/fit/curve_models.hpp"
#include "zel/fit/internal/fit_engine.hpp"

namespace zel::fit::internal {

// The engine's options for a P-parameter model.
template <std::size_t P>
struct CurveSettings {
  // Empty when the caller gave no start; FitCurve also reads this to choose the exception for a
  // start that fails.
  std::optional<std::array<double, P>> p0;
  std::array<double, P> lower;
  std::array<double, P> upper;
  double ftol, xtol, gtol;
  int max_iterations;
  double confidence_level;
  bool absolute_sigma;
  bool statistics;
  bool refine;
};

// The engine's result for a P-parameter model, the fields of FitResult.
template <std::size_t P>
struct CurveRecord {
  FitStatus status = FitStatus::iteration_limit;
  std::string message;
  std::array<double, P> parameters{}, standard_errors{}, ci_lower{}, ci_upper{};
  // Flat P x P matrices: 16 values each for a four-parameter model.
  std::array<double, P * P> covariance{}, correlation{};
  std::array<bool, P> fixed{};
  double confidence_level = 0.95;
  std::size_t points = 0, free_parameters = 0, degrees_of_freedom = 0;
  double chi_square = 0, initial_chi_square = 0, reduced_chi_square = 0, chi_square_pvalue = 0;
  double r_squared = 0, adjusted_r_squared = 0, aic = 0, bic = 0;
  bool absolute_sigma = false;
  std::vector<double> residuals;
  int iterations = 0, evaluations = 0;
};

// True where M has static inverse(a, q, x, g).
template <class M>
concept HasInverse = requires(const std::array<double, M::kParameters>& a, double q, double& x,
                              std::array<double, M::kParameters>& g) {
  { M::inverse(a, q, x, g) } -> std::convertible_to<bool>;
};

// True where M has admits(x); a model without it takes every finite x.
template <class M>
bool Admits(const M& model, double x) {
  // Decided at compile time, so a model without admits() still compiles.
  if constexpr (requires { model.admits(x); }) {
    return model.admits(x);
  } else {
    return true;
  }
}

// Adapts a model with fixed-size arrays to the span interface. It owns a copy of the model. The
// parameter span must hold no more than kParameters values, since std::copy into the array checks
// nothing.
template <class M>
class EvaluatorFor final : public zel::fit::detail::CurveEvaluator {
 public:
  explicit EvaluatorFor(M model) : model_(std::move(model)) {}
  // Returns the index of the first point found unusable, or x.size() when all are good. var may be
  // null when no variances are wanted.
  std::size_t values(std::span<const double> x, std::span<const double> a, const double* C,
                     double* f, double* var) const override {
    std::array<double, M::kParameters> p;
    std::copy(a.begin(), a.end(), p.begin());
    const std::size_t bad = Values(model_, x, p, C, f, var);
    if (bad < x.size()) return bad;
    // Values may finish and still leave an overflowed or NaN result, so the outputs are scanned as
    // well.
    for (std::size_t i = 0; i < x.size(); ++i)
      if (!std::isfinite(f[i]) || (var != nullptr && !std::isfinite(var[i]))) return i;
    return x.size();
  }
  bool admits(double x) const override { return Admits(model_, x); }
  // g needs room for kParameters values and is written only on success.
  bool inverse(std::span<const double> a, double q, double& x, double* g) const override {
    if constexpr (HasInverse<M>) {
      std::array<double, M::kParameters> p;
      // Zeroed so that a parameter the model's inverse does not touch has derivative 0.
      std::array<double, M::kParameters> grad{};
      std::copy(a.begin(), a.end(), p.begin());
      if (!M::inverse(p, q, x, grad)) return false;
      std::copy(grad.begin(), grad.end(), g);
      return true;
    } else {
      (void)a, (void)q, (void)x, (void)g;
      return false;
    }
  }

 private:
  M model_;
};

// Being noreturn, it can end a function that returns a value, as WithCurveModel does after its
// switch.
[[noreturn]] inline void InvalidCurve(std::string text) {
  throw std::invalid_argument(std::move(text));
}

// The options for a model of P parameters named `names`, checked whatever the data.
template <std::size_t P>
CurveSettings<P> CheckCurveOptions(const char* fn, const std::vector<std::string>& names,
                                   const CurveOptions& o, std::array<bool, P>& held) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Size 0 means "not given". For P = 4, sizes 0 and 4 pass and 3 throws; the loops below index up
  // to P - 1 on the strength of this.
  const auto length = [&](const char* what, std::size_t size) {
    if (size != 0 && size != P)
      InvalidCurve(Format("%s: %s must be empty or hold %zu values (one per parameter), got %zu",
                          fn, what, P, size));
  };
  length("p0", o.p0.size());
  length("fixed", o.fixed.size());
  length("lower", o.lower.size());
  length("upper", o.upper.size());
  CurveSettings<P> s;
  for (std::size_t k = 0; k < P; ++k) {
    // Absent bounds become infinities, so the comparisons below need no special case.
    s.lower[k] = o.lower.empty() ? -kInf : o.lower[k];
    s.upper[k] = o.upper.empty() ? kInf : o.upper[k];
    const double lo = s.lower[k];
    const double hi = s.upper[k];
    // NaN is tested by name because lo > hi is false for it. A lower bound of +inf or an upper one
    // of -inf would admit no finite value. Equal bounds pass.
    if (std::isnan(lo) || std::isnan(hi) || lo > hi || lo == kInf || hi == -kInf) {
      InvalidCurve(Format("%s: bounds of %s must satisfy lower <= upper, got [%.17g, %.17g]", fn,
                          names[k].c_str(), lo, hi));
    }
    // Bounds of [2, 2] hold a parameter just as its fixed flag does.
    held[k] = (!o.fixed.empty() && o.fixed[k]) || lo == hi;
  }
  const std::pair<const char*, double> tolerances[] = {
      {"ftol", o.ftol}, {"xtol", o.xtol}, {"gtol", o.gtol}};
  for (const auto& [name, value] : tolerances) {
    // The negated form also catches NaN; zero is accepted.
    if (!(value >= 0) || !std::isfinite(value))
      InvalidCurve(Format("%s: %s must be finite and >= 0, got %.17g", fn, name, value));
  }
  if (o.max_iterations < 1)
    InvalidCurve(Format("%s: max_iterations must be >= 1, got %d", fn, o.max_iterations));
  if (!(o.confidence_level > 0 && o.confidence_level < 1)) {
    InvalidCurve(
        Format("%s: confidence_level must be in (0, 1), got %.17g", fn, o.confidence_level));
  }
  if (std::all_of(held.begin(), held.end(), [](bool h) { return h; }))
    InvalidCurve(
        Format("%s: fixed and equal bounds hold every parameter; none is left to fit", fn));
  if (!o.p0.empty()) {
    std::array<double, P> p0;
    for (std::size_t k = 0; k < P; ++k) {
      const double v = o.p0[k];
      if (!std::isfinite(v)) {
        InvalidCurve(
            Format("%s: p0[%zu] (%s) must be finite, got %.17g", fn, k, names[k].c_str(), v));
      }
      // The bounds are inclusive, so a parameter with bounds [2, 2] accepts only p0 = 2. NaN has
      // to be rejected before this, as both comparisons are false for it.
      if (v < s.lower[k] || v > s.upper[k]) {
        InvalidCurve(Format("%s: p0[%zu] (%s) = %.17g lies outside its bounds [%.17g, %.17g]", fn,
                            k, names[k].c_str(), v, s.lower[k], s.upper[k]));
      }
      p0[k] = v;
    }
    s.p0 = p0;
  }
  s.ftol = o.ftol;
  s.xtol = o.xtol;
  s.gtol = o.gtol;
  s.max_iterations = o.max_iterations;
  s.confidence_level = o.confidence_level;
  s.absolute_sigma = o.absolute_sigma;
  s.statistics = o.statistics;
  s.refine = o.refine;
  return s;
}

// The usable points of (x, y, sigma) into xs, ys, ss (the input itself where nothing is left
// out); throws std::invalid_argument for lengths that differ, non-finite data (NaN allowed
// under NanPolicy::omit), sigma <= 0 or an x outside the model's domain.
template <class M>
void CheckCurvePoints(const char* fn, const M& model, std::span<const double>& x,
                      std::span<const double>& y, std::span<const double>& sigma, NanPolicy policy,
                      std::vector<double>& xs, std::vector<double>& ys, std::vector<double>& ss) {
  if (x.size() != y.size()) {
    InvalidCurve(
        Format("%s: x and y must have the same length, got %zu and %zu", fn, x.size(), y.size()));
  }
  if (!sigma.empty() && sigma.size() != y.size()) {
    InvalidCurve(Format("%s: sigma must be empty or as long as y (%zu), got %zu", fn, y.size(),
                        sigma.size()));
  }
  bool missing = false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    // 1 stands in for an absent sigma and passes each check below.
    const double s = sigma.empty() ? 1.0 : sigma[i];
    // Under omit, a NaN in one column drops the whole point before its other values are checked,
    // so x = NaN with y = inf is skipped. Under another policy the NaN falls through to the
    // finiteness test and throws, as an infinity does under either.
    if (std::isnan(x[i]) || std::isnan(y[i]) || std::isnan(s)) {
      if (policy == NanPolicy::omit) {
        missing = true;
        continue;
      }
    }
    if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || !std::isfinite(s)) {
      InvalidCurve(
          Format("%s: data must be finite, got x[%zu] = %.17g, y[%zu] = %.17g, "
                 "sigma = %.17g",
                 fn, i, x[i], i, y[i], s));
    }
    if (!(s > 0)) InvalidCurve(Format("%s: sigma must be > 0, got sigma[%zu] = %.17g", fn, i, s));
    if (!Admits(model, x[i])) {
      InvalidCurve(Format("%s: x[%zu] = %.17g lies outside the model's domain", fn, i, x[i]));
    }
  }
  // Nothing was dropped: the spans keep pointing at the caller's data and no copy is made.
  if (!missing) return;
  xs.clear();
  ys.clear();
  ss.clear();
  // Repeats the NaN test of the first pass, so the points kept are those already validated. With x
  // = {1, NaN, 3} and y = {2, 5, 6}, xs becomes {1, 3} and ys {2, 6}.
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double s = sigma.empty() ? 1.0 : sigma[i];
    if (std::isnan(x[i]) || std::isnan(y[i]) || std::isnan(s)) continue;
    xs.push_back(x[i]);
    ys.push_back(y[i]);
    // ss stays empty without sigma, so the fit still sees an unweighted data set.
    if (!sigma.empty()) ss.push_back(s);
  }
  // The spans now view these vectors, which must outlive them and must not grow while they are in
  // use.
  x = xs;
  y = ys;
  sigma = ss;
}

// Consumes the record: the message and residuals are moved, the fixed arrays copied into vectors.
// A field added to CurveRecord reaches the caller only if it is copied here too.
template <std::size_t P>
CurveFitResult ToCurveResult(CurveRecord<P>&& r, std::string model,
                             std::vector<std::string> names) {
  CurveFitResult c;
  c.model = std::move(model);
  c.parameter_names = std::move(names);
  c.status = r.status;
  c.message = std::move(r.message);
  c.parameters.assign(r.parameters.begin(), r.parameters.end());
  c.standard_errors.assign(r.standard_errors.begin(), r.standard_errors.end());
  c.covariance.assign(r.covariance.begin(), r.covariance.end());
  c.correlation.assign(r.correlation.begin(), r.correlation.end());
  c.fixed.assign(r.fixed.begin(), r.fixed.end());
  c.confidence_level = r.confidence_level;
  c.ci_lower.assign(r.ci_lower.begin(), r.ci_lower.end());
  c.ci_upper.assign(r.ci_upper.begin(), r.ci_upper.end());
  c.points = r.points;
  c.free_parameters = r.free_parameters;
  c.degrees_of_freedom = r.degrees_of_freedom;
  c.chi_square = r.chi_square;
  c.initial_chi_square = r.initial_chi_square;
  c.reduced_chi_square = r.reduced_chi_square;
  c.chi_square_pvalue = r.chi_square_pvalue;
  c.r_squared = r.r_squared;
  c.adjusted_r_squared = r.adjusted_r_squared;
  c.aic = r.aic;
  c.bic = r.bic;
  c.absolute_sigma = r.absolute_sigma;
  c.residuals = std::move(r.residuals);
  c.iterations = r.iterations;
  c.evaluations = r.evaluations;
  return c;
}

// The whole fit of `model` (named `name`, parameters `names`): checks, the engine, the result.
// A start at which the model cannot be evaluated is an invalid p0 when the caller gave it, a
// numeric_error otherwise.
template <class M>
CurveFitResult FitCurve(const char* fn, const M& model, std::string name,
                        std::vector<std::string> names, std::span<const double> x,
                        std::span<const double> y, const CurveOptions& o) {
  constexpr std::size_t kP = M::kParameters;
  static_assert(kP >= 1 && kP <= kMaxParameters);
  std::array<bool, kP> held{};
  const CurveSettings<kP> s = CheckCurveOptions<kP>(fn, names, o, held);
  std::span<const double> sigma = o.sigma;
  // Declared here because x, y and sigma may view them until the engine has finished.
  std::vector<double> xs, ys, ss;
  CheckCurvePoints(fn, model, x, y, sigma, o.nan_policy, xs, ys, ss);
  const auto nfree = static_cast<std::size_t>(std::count(held.begin(), held.end(), false));
  // Counted after NaN points are dropped. The strict comparison leaves at least one degree of
  // freedom: 4 free parameters need 5 points.
  if (x.size() <= nfree) {
    InvalidCurve(Format("%s: %zu free parameters need at least %zu points, got %zu", fn, nfree,
                        nfree + 1, x.size()));
  }
  // x[0] exists, because x holds more points than there are free parameters.
  if (std::all_of(x.begin(), x.end(), [&](double v) { return v == x[0]; }))
    InvalidCurve(Format("%s: x has no spread (every x is %.17g)", fn, x[0]));
  CurveRecord<kP> r;
  FitPointsWith(model, fn, x, y, sigma, s, held, r);
  // Only a failed start throws here; other statuses, such as iteration_limit, are returned in the
  // result.
  if (r.status == FitStatus::invalid_start) {
    if (s.p0) InvalidCurve(std::string(fn) + ": p0: " + r.message);
    throw numeric_error(std::string(fn) + ": " + r.message);
  }
  // r and names are moved from here, so neither may be read afterwards.
  CurveFitResult c = ToCurveResult(std::move(r), std::move(name), std::move(names));
  // Built from a copy of the model, so predictions do not depend on the lifetime of the caller's
  // object.
  c.evaluator = std::make_shared<const EvaluatorFor<M>>(model);
  return c;
}

}  // namespace zel::fit::internal
