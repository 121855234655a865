#pragma once
/// Straight-line least-squares fits y = intercept + slope x with their statistics.

#include <cstddef>
#include <span>

namespace zel::stats {

/// Alternative hypothesis of the test of slope = 0: slope != 0, slope < 0 or slope > 0.
enum class Alternative { TwoSided, Less, Greater };

/// Result of linregress(), the fields of scipy.stats.linregress. (The standard error of the
/// slope is `slope_stderr`: `stderr` is a macro of <cstdio>.)
struct LinregressResult {
  double slope = 0;
  double intercept = 0;
  double rvalue = 0;            ///< Pearson correlation coefficient
  double pvalue = 0;            ///< p of the test slope = 0 (Student's t, n - 2 dof)
  double slope_stderr = 0;      ///< standard error of the slope
  double intercept_stderr = 0;  ///< standard error of the intercept
};

/// Ordinary least-squares line through (x[i], y[i]) with the conventions of
/// scipy.stats.linregress: population moments about the means, r clipped to [-1, 1], the
/// p-value of Student's t = slope / stderr on n - 2 degrees of freedom for `alternative`; for
/// two points p is 1 when y[0] == y[1] and 0 otherwise, and both standard errors are 0. The
/// means and sums of squares are accurate whatever the offset of x and y relative to their
/// spread (sums about a shift near the mean, pairwise, with the shift's error corrected).
/// Throws std::invalid_argument naming the argument for lengths that differ, fewer than 2
/// points, a non-finite value, or x without spread; zel::numeric_error when a sum or a result
/// overflows.
LinregressResult linregress(std::span<const double> x, std::span<const double> y,
                            Alternative alternative = Alternative::TwoSided);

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
/// scipy.optimize.curve_fit. Accurate at any offset as linregress. Throws std::invalid_argument
/// as linregress (at least 3 points), and for a sigma of another length or a sigma not finite
/// and > 0; zel::numeric_error when a weighted sum overflows.
WeightedLinregressResult weighted_linregress(std::span<const double> x, std::span<const double> y,
                                             std::span<const double> sigma,
                                             bool absolute_sigma = false);

}  // namespace zel::stats
