/*
 * Decides what a sigmoid fit may start from: which options are acceptable, which parameters are
 * held, and which points survive compaction. The held mask is derived in one place and reused for
 * the free count and for the result of an unfitted curve, so these agree. Option checks need no
 * data and throw std::invalid_argument at the first violation, while an unfitted curve is
 * described by a result filled with NaN.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "zel/fit/internal/fit_messages.hpp"
#include "zel/fit/internal/sigmoid_core.hpp"

// Options and points of the sigmoid fits: the checks whatever the data, the classification and
// compaction of points, and the result of a curve not fitted.

namespace zel::fit::internal {

namespace {

constexpr int kP = 4;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr const char* kNames[kP] = {"A1", "A2", "X0", "w"};

[[noreturn]] void Invalid(std::string text) {
  throw std::invalid_argument(std::move(text));
}

}  // namespace

// Equal bounds hold a parameter just as its fixed flag does: lower = upper = 2 leaves nothing to
// vary. The default infinite bounds differ in sign, so they do not match.
std::array<bool, kSigmoidParameters> HeldParameters(const FitOptions& options) noexcept {
  std::array<bool, kSigmoidParameters> held = options.fixed;
  for (std::size_t k = 0; k < kSigmoidParameters; ++k)
    held[k] = held[k] || options.lower[k] == options.upper[k];
  return held;
}

std::size_t FreeCount(const FitOptions& options) noexcept {
  const auto held = HeldParameters(options);
  return static_cast<std::size_t>(std::count(held.begin(), held.end(), false));
}

// Bounds are tested before the free parameters are counted, since the count relies on comparing
// them, and before p0 is compared with them.
void CheckOptions(const char* fn, Model model, const FitOptions& o) {
  if (model != Model::boltzmann && model != Model::logistic) {
    Invalid(Format("%s: model must be boltzmann or logistic, got %d", fn, static_cast<int>(model)));
  }
  for (int k = 0; k < kP; ++k) {
    const double lo = o.lower[static_cast<std::size_t>(k)];
    const double hi = o.upper[static_cast<std::size_t>(k)];
    // The infinity tests catch intervals such as [inf, inf], which satisfy lower <= upper but
    // contain no finite value.
    if (std::isnan(lo) || std::isnan(hi) || lo > hi || lo == kInf || hi == -kInf) {
      Invalid(Format("%s: bounds of %s must satisfy lower <= upper, got [%.17g, %.17g]", fn,
                     kNames[k], lo, hi));
    }
  }
  const std::pair<const char*, double> tolerances[] = {
      {"ftol", o.ftol}, {"xtol", o.xtol}, {"gtol", o.gtol}};
  for (const auto& [name, value] : tolerances) {
    // Zero is allowed; the negated comparison catches NaN and the second test catches +inf.
    if (!(value >= 0) || !std::isfinite(value)) {
      Invalid(Format("%s: %s must be finite and >= 0, got %.17g", fn, name, value));
    }
  }
  if (o.max_iterations < 1) {
    Invalid(Format("%s: max_iterations must be >= 1, got %d", fn, o.max_iterations));
  }
  if (!(o.confidence_level > 0 && o.confidence_level < 1)) {
    Invalid(Format("%s: confidence_level must be in (0, 1), got %.17g", fn, o.confidence_level));
  }
  if (FreeCount(o) == 0)
    Invalid(Format("%s: fixed and equal bounds hold every parameter; none is left to fit", fn));
  // An absent p0 is not an error, and automatic start values are not compared with the bounds
  // here.
  if (o.p0) {
    for (int k = 0; k < kP; ++k) {
      const auto u = static_cast<std::size_t>(k);
      const double v = (*o.p0)[u];
      if (!std::isfinite(v)) {
        Invalid(Format("%s: p0[%d] (%s) must be finite, got %.17g", fn, k, kNames[k], v));
      }
      // Bounds are inclusive and apply to fixed parameters too. With lower = upper = 2, a p0 of 2
      // passes and 2.1 is refused.
      if (v < o.lower[u] || v > o.upper[u]) {
        Invalid(Format("%s: p0[%d] (%s) = %.17g lies outside its bounds [%.17g, %.17g]", fn, k,
                       kNames[k], v, o.lower[u], o.upper[u]));
      }
    }
  }
}

// Copies points of kind 0 in input order, so the outputs stay aligned index by index. They are
// cleared first and must not back the input spans. Without sigma, ss stays empty, which keeps its
// meaning of unit weights.
void KeepUsable(Model model, std::span<const double> x, std::span<const double> y,
                std::span<const double> sigma, std::vector<double>& xs, std::vector<double>& ys,
                std::vector<double>& ss) {
  xs.clear();
  ys.clear();
  ss.clear();
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double* s = sigma.empty() ? nullptr : &sigma[i];
    if (PointKind(model, x[i], y[i], s) != 0) continue;
    xs.push_back(x[i]);
    ys.push_back(y[i]);
    if (s != nullptr) ss.push_back(*s);
  }
}

// NaN marks the figures as not computed, and makes predict and effective_x throw. Counts keep
// their default 0 and residuals stay empty, while the held mask and the settings still describe
// what was requested.
FitResult Unfitted(Model model, FitStatus status, const FitOptions& options, std::string message) {
  FitResult r;
  r.model = model;
  r.status = status;
  r.message = std::move(message);
  r.parameters.fill(kNaN);
  r.standard_errors.fill(kNaN);
  r.covariance.fill(kNaN);
  r.correlation.fill(kNaN);
  r.ci_lower.fill(kNaN);
  r.ci_upper.fill(kNaN);
  r.fixed = HeldParameters(options);
  r.confidence_level = options.confidence_level;
  r.absolute_sigma = options.absolute_sigma;
  r.chi_square = r.initial_chi_square = r.reduced_chi_square = r.chi_square_pvalue = kNaN;
  r.r_squared = r.adjusted_r_squared = r.aic = r.bic = kNaN;
  return r;
}

}  // namespace zel::fit::internal
