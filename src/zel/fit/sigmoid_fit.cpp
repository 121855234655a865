/*
 * Checks the arguments of a sigmoid fit, leaves out points with NaN when the options allow it, and
 * hands the rest to an engine template instantiated for the chosen model. Options are checked
 * before the data, and the data before the engine runs, so the engine call starts from validated
 * input. A finished FitResult then works without the original points: its parameters, covariance
 * and status feed the band of predict and the standard error of effective_x, and a singular
 * curvature turns both uncertainties into infinity instead of an exception.
 */
#include "zel/fit/sigmoid_fit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "zel/core/numeric_error.hpp"
#include "zel/fit/internal/fit_engine.hpp"
#include "zel/fit/internal/sigmoid_core.hpp"
#include "zel/fit/internal/sigmoid_models.hpp"

namespace zel::fit {

using internal::Format;

namespace {

constexpr std::size_t kP = kSigmoidParameters;
constexpr double kInf = std::numeric_limits<double>::infinity();

[[noreturn]] void Invalid(std::string text) {
  throw std::invalid_argument(std::move(text));
}

// Any value other than boltzmann yields the logistic name, so a caller with an unchecked model has
// to test it first, as fit does.
const char* ModelName(Model model) {
  return model == Model::boltzmann ? "fit_boltzmann" : "fit_logistic";
}

// Calls f with the model type of `model`.
template <class F>
decltype(auto) WithModel(Model model, F&& f) {
  // Both returns must deduce the same type, so f has to give one result type whichever model it
  // receives.
  if (model == Model::boltzmann) return f(internal::BoltzmannModel{});
  return f(internal::LogisticModel{});
}

}  // namespace

namespace internal {

// Checks nothing itself: lengths, ranges and point count are the caller's duty. The held flags are
// worked out once here and passed on, so the engine sees fixed parameters and equal bounds as one
// mask.
void FitPoints(Model model, std::span<const double> x, std::span<const double> y,
               std::span<const double> sigma, const FitOptions& o, FitResult& r) {
  r.model = model;
  const auto held = HeldParameters(o);
  WithModel(model,
            [&](const auto& m) { FitPointsWith(m, ModelName(model), x, y, sigma, o, held, r); });
}

FitResult FitPoints(Model model, std::span<const double> x, std::span<const double> y,
                    std::span<const double> sigma, const FitOptions& options) {
  FitResult r;
  FitPoints(model, x, y, sigma, options, r);
  return r;
}

}  // namespace internal

FitResult fit(Model model, std::span<const double> x, std::span<const double> y,
              const FitOptions& options) {
  // CheckOptions rejects an unknown model, and its message needs a name before that happens; the
  // neutral "fit" avoids blaming fit_logistic.
  const char* fn =
      (model == Model::boltzmann || model == Model::logistic) ? ModelName(model) : "fit";
  internal::CheckOptions(fn, model, options);
  const std::span<const double> sigma = options.sigma;
  if (x.size() != y.size()) {
    Invalid(
        Format("%s: x and y must have the same length, got %zu and %zu", fn, x.size(), y.size()));
  }
  if (!sigma.empty() && sigma.size() != y.size()) {
    Invalid(Format("%s: sigma must be empty or as long as y (%zu), got %zu", fn, y.size(),
                   sigma.size()));
  }
  std::size_t missing = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double* s = sigma.empty() ? nullptr : &sigma[i];
    // Kind 0 is a usable point and kind 1 the one that NanPolicy::omit may drop. Any other kind,
    // or kind 1 under raise, ends in one of the throws below.
    const int kind = internal::PointKind(model, x[i], y[i], s);
    if (kind == 1 && options.nan_policy == NanPolicy::omit) {
      ++missing;
    } else if (kind != 0) {
      // An absent sigma counts as 1, which passes both sigma tests, so the message can then blame
      // x or y alone.
      const double sv = s != nullptr ? *s : 1.0;
      if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || !std::isfinite(sv)) {
        Invalid(Format("%s: data must be finite, got x[%zu] = %.17g, y[%zu] = %.17g, sigma = %.17g",
                       fn, i, x[i], i, y[i], sv));
      }
      if (!(sv > 0)) Invalid(Format("%s: sigma must be > 0, got sigma[%zu] = %.17g", fn, i, sv));
      Invalid(Format("%s: the logistic model needs x > 0, got x[%zu] = %.17g", fn, i, x[i]));
    }
  }
  std::vector<double> xs;
  std::vector<double> ys;
  std::vector<double> ss;
  std::span<const double> xu = x;
  std::span<const double> yu = y;
  std::span<const double> su = sigma;
  // Without omitted points the spans keep viewing the caller's arrays and nothing is copied.
  // Otherwise they view the three local vectors, which must outlive the engine call. With no
  // sigma, ss stays empty and still means unit weights.
  if (missing > 0) {
    internal::KeepUsable(model, x, y, sigma, xs, ys, ss);
    xu = xs;
    yu = ys;
    su = ss;
  }
  const std::size_t nfree = internal::FreeCount(options);
  // At least one degree of freedom must remain, because the reduced chi-square divides by n - p.
  // With 4 free parameters, 4 points are refused and 5 leave n - p = 1. The count is taken after
  // the omission, so dropped points do not help.
  if (xu.size() <= nfree) {
    Invalid(Format("%s: %zu free parameters need at least %zu points, got %zu", fn, nfree,
                   nfree + 1, xu.size()));
  }
  // Reading xu[0] is valid because CheckOptions guarantees a free parameter, so the test above
  // leaves at least two points.
  if (std::all_of(xu.begin(), xu.end(), [&](double v) { return v == xu[0]; })) {
    Invalid(Format("%s: x has no spread (every x is %.17g)", fn, xu[0]));
  }
  FitResult r = internal::FitPoints(model, xu, yu, su, options);
  // A start the model cannot be evaluated at is the caller's argument error when p0 was given, but
  // a numeric failure when the start was derived from the data. Other statuses are returned for
  // the caller to inspect.
  if (r.status == FitStatus::invalid_start) {
    if (options.p0) Invalid(std::string(fn) + ": p0: " + r.message);
    throw numeric_error(std::string(fn) + ": " + r.message);
  }
  return r;
}

FitResult fit_boltzmann(std::span<const double> x, std::span<const double> y,
                        const FitOptions& options) {
  return fit(Model::boltzmann, x, y, options);
}

FitResult fit_logistic(std::span<const double> x, std::span<const double> y,
                       const FitOptions& options) {
  return fit(Model::logistic, x, y, options);
}

namespace {

// Curves that were not fitted carry NaN parameters; stopping here keeps them from spreading
// silently into bands and x values.
void CheckUsable(const FitResult& r, const char* fn) {
  for (double v : r.parameters)
    if (!std::isfinite(v)) throw numeric_error(std::string(fn) + ": the fit has no parameters");
}

}  // namespace

// The curve and its gradient at each x through the fit's own pass (so that y - predict(x) is the
// fit's residual to the bit), then the band half-width t sqrt(g' C g [+ s^2]).
Prediction FitResult::predict(std::span<const double> x, Band band, double level,
                              std::span<const double> sigma_new) const {
  constexpr const char* fn = "FitResult::predict";
  // The negated form also refuses NaN, for which both comparisons are false.
  if (!(level > 0 && level < 1))
    Invalid(Format("%s: level must be in (0, 1), got %.17g", fn, level));
  if (band != Band::confidence && band != Band::prediction) {
    Invalid(
        Format("%s: band must be confidence or prediction, got %d", fn, static_cast<int>(band)));
  }
  if (!sigma_new.empty() && sigma_new.size() != x.size()) {
    Invalid(Format("%s: sigma_new must be empty or as long as x (%zu), got %zu", fn, x.size(),
                   sigma_new.size()));
  }
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!std::isfinite(x[i]))
      Invalid(Format("%s: x must be finite, got x[%zu] = %.17g", fn, i, x[i]));
    if (model == Model::logistic && !(x[i] > 0)) {
      Invalid(Format("%s: the logistic model needs x > 0, got x[%zu] = %.17g", fn, i, x[i]));
    }
    if (!sigma_new.empty() && !(sigma_new[i] > 0 && std::isfinite(sigma_new[i]))) {
      Invalid(Format("%s: sigma_new must be finite and > 0, got sigma_new[%zu] = %.17g", fn, i,
                     sigma_new[i]));
    }
  }
  CheckUsable(*this, fn);
  const double t = internal::StudentQuantile(fn, level, degrees_of_freedom);
  // Variance of a new observation with sigma 1: absolute sigmas are taken as they are, relative
  // ones are scaled by the scatter found in the fit.
  const double s2 = absolute_sigma ? 1.0 : reduced_chi_square;
  const bool noCovariance = status == FitStatus::singular_curvature;
  Prediction out;
  out.y.resize(x.size());
  out.lower.resize(x.size());
  out.upper.resize(x.size());
  // Shares storage with the lower ends to save an allocation, so each var[i] must be read before
  // out.lower[i] is written.
  std::vector<double>& var = out.lower;  // g' C g, then the lower ends
  // A null variance pointer asks for the curve alone when there is no covariance. An index below
  // x.size() names the point where evaluation failed.
  const std::size_t bad = WithModel(model, [&](const auto& m) {
    return internal::Values(m, x, parameters, covariance.data(), out.y.data(),
                            noCovariance ? nullptr : var.data());
  });
  if (bad < x.size()) {
    throw numeric_error(
        Format("%s: the model leaves its range near x[%zu] = %.17g", fn, bad, x[bad]));
  }
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double f = out.y[i];
    double v = noCovariance ? 0.0 : var[i];
    if (band == Band::prediction) {
      const double sn = sigma_new.empty() ? 1.0 : sigma_new[i];
      v += s2 * sn * sn;
    }
    // Rounding can push a variance near zero below it, hence the clamp before the root. With t =
    // 2, curve variance 0.09 and s2 * sn * sn = 0.16, v is 0.25 and half is 1, so f = 5 gives the
    // band [4, 6].
    const double half = noCovariance ? kInf : t * std::sqrt(std::max(v, 0.0));
    out.lower[i] = f - half;
    out.upper[i] = f + half;
  }
  return out;
}

// The x at A1 + q (A2 - A1) by the model's inverse, with the delta-method error sqrt(g' C g).
Estimate FitResult::effective_x(double fraction) const {
  constexpr const char* fn = "FitResult::effective_x";
  if (!(fraction > 0 && fraction < 1)) {
    Invalid(Format("%s: fraction must be in (0, 1), got %.17g", fn, fraction));
  }
  CheckUsable(*this, fn);
  // Log-odds of the fraction, the form in which both sigmoids invert directly: 0.5 gives 0, hence
  // the midpoint X0, and 0.9 gives ln 9, about 2.197.
  const double L = std::log(fraction / (1 - fraction));
  std::array<double, kP> g{};
  const double value = WithModel(model, [&](const auto& m) { return m.inverse(parameters, L, g); });
  if (!std::isfinite(value)) {
    throw numeric_error(Format("%s: the x at fraction %.17g is not finite", fn, fraction));
  }
  double var = 0;
  // Fixed parameters add no uncertainty. Zero gradients are skipped because zero times an infinite
  // covariance entry would be NaN.
  for (std::size_t k = 0; k < kP; ++k)
    for (std::size_t l = 0; l < kP; ++l)
      if (!fixed[k] && !fixed[l] && g[k] != 0 && g[l] != 0)
        var += g[k] * covariance[k * kP + l] * g[l];
  // The x itself is still meaningful without a covariance, so it is returned with an infinite
  // error.
  if (status == FitStatus::singular_curvature) return {value, kInf};
  return {value, std::sqrt(std::max(var, 0.0))};
}

}  // namespace zel::fit
