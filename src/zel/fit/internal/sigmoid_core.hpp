#pragma once
// The fit on validated, compacted data, shared by fit() and fit_many() so that both give the
// same bits for the same points.

#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "zel/fit/internal/fit_messages.hpp"
#include "zel/fit/sigmoid_fit.hpp"

namespace zel::fit::internal {

/// Throws std::invalid_argument (message starting with fn) for options that are wrong whatever
/// the data: bounds, tolerances, iteration limit, level, p0 not finite or outside the bounds,
/// no free parameter.
void CheckOptions(const char* fn, Model model, const FitOptions& options);

/// Classifies the point (x, y, sigma): 0 usable, 1 missing (NaN somewhere, left out under
/// NanPolicy::omit), 2 invalid (an infinity, sigma <= 0, logistic x <= 0).
inline int PointKind(Model model, double x, double y, const double* sigma) noexcept {
  const double s = sigma != nullptr ? *sigma : 1.0;
  if (std::isnan(x) || std::isnan(y) || std::isnan(s)) return 1;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(s) || !(s > 0)) return 2;
  if (model == Model::logistic && !(x > 0)) return 2;
  return 0;
}

/// The usable points (PointKind 0) of x, y and sigma (empty or as long as y) into xs, ys and ss
/// (ss stays empty without sigma), in order; the three are cleared first.
void KeepUsable(Model model, std::span<const double> x, std::span<const double> y,
                std::span<const double> sigma, std::vector<double>& xs, std::vector<double>& ys,
                std::vector<double>& ss);

/// The parameters held at their start value: fixed, or pinned by lower == upper.
std::array<bool, kSigmoidParameters> HeldParameters(const FitOptions& options) noexcept;

/// Number of free parameters of the options (neither fixed nor pinned by equal bounds).
std::size_t FreeCount(const FitOptions& options) noexcept;

/// The fit of the n points (x, y, sigma), all usable, n > free parameters, options checked.
/// sigma is empty or of length n and overrides options.sigma. A start at which the model cannot
/// be evaluated returns status invalid_start; nothing here throws but std::bad_alloc.
FitResult FitPoints(Model model, std::span<const double> x, std::span<const double> y,
                    std::span<const double> sigma, const FitOptions& options);
/// The same into r, every field of which it sets, reusing the storage of r's message and
/// residuals: a caller fitting many curves allocates nothing per curve.
void FitPoints(Model model, std::span<const double> x, std::span<const double> y,
               std::span<const double> sigma, const FitOptions& options, FitResult& r);

/// A result for a curve that was not fitted: NaN parameters, the given status and message.
FitResult Unfitted(Model model, FitStatus status, const FitOptions& options, std::string message);

}  // namespace zel::fit::internal
