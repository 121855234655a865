#pragma once
/// Straight-line least-squares fits y = intercept + slope x with their statistics.

#include <cstddef>
#include <span>

namespace zel::stats {

/// Result of linregress(), the fields of scipy.stats.linregress. (The standard error of the
/// slope is `slope_stderr`: `stderr` is a macro of <cstdio>.)
struct LinregressResult {
  double slope = 0;
  double intercept = 0;
  double rvalue = 0;            ///< Pearson correlation coefficient
  double pvalue = 0;            ///< two-sided p of the test slope = 0 (Student's t, n - 2 dof)
  double slope_stderr = 0;      ///< standard error of the slope
  double intercept_stderr = 0;  ///< standard error of the intercept
};

/// Ordinary least-squares line through (x[i], y[i]), computed as scipy.stats.linregress does
/// (population moments about the means, r clipped to [-1, 1]). Throws std::invalid_argument
/// naming the argument for lengths that differ, fewer than 3 points, a non-finite value, or x
/// without spread.
LinregressResult linregress(std::span<const double> x, std::span<const double> y);

/// Result of weighted_linregress().
struct WeightedLinregressResult {
  double slope = 0;
  double intercept = 0;
  double rvalue = 0;  ///< weighted correlation coefficient
  double pvalue = 0;  ///< two-sided p of slope = 0 from t = slope / slope_stderr, n - 2 dof
  double slope_stderr = 0;
  double intercept_stderr = 0;
  double covariance = 0;               ///< covariance of slope and intercept
  double chi_square = 0;               ///< sum ((y - intercept - slope x) / sigma)^2
  std::size_t degrees_of_freedom = 0;  ///< n - 2
};

/// Weighted least-squares line with weights 1 / sigma[i]^2. The parameter covariance is
/// (X' W X)^-1, scaled by chi_square / (n - 2) unless absolute_sigma, as in
/// scipy.optimize.curve_fit. Throws std::invalid_argument as linregress, and for a sigma of
/// another length or a sigma not finite and > 0.
WeightedLinregressResult weighted_linregress(std::span<const double> x, std::span<const double> y,
                                             std::span<const double> sigma,
                                             bool absolute_sigma = false);

}  // namespace zel::stats
