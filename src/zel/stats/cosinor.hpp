#pragma once
/// Cosinor (harmonic) regression: y = M + sum_k [b_k cos(k w t) + g_k sin(k w t)],
/// w = 2 pi / period, written per harmonic as A_k cos(k w t - phi_k).

#include <cstddef>
#include <span>
#include <vector>

namespace zel::stats {

/// Settings of cosinor(). The defaults give an ordinary least-squares fit.
struct CosinorOptions {
  /// Per-point standard deviations (empty: equal weights); a weighted fit with weights
  /// 1 / sigma^2, the covariance scaled by the residual variance as in a WLS fit.
  std::span<const double> sigma;
  /// Level of the confidence intervals, in (0, 1).
  double confidence_level = 0.95;
};

/// One harmonic k of a cosinor fit. Standard errors by the delta method from the covariance of
/// (b_k, g_k); interval ends are estimate -+ t(level, n - 2K - 1) se.
struct CosinorHarmonic {
  int order = 1;               ///< k
  double cos_coefficient = 0;  ///< b_k
  double sin_coefficient = 0;  ///< g_k
  double amplitude = 0;        ///< A_k = hypot(b_k, g_k)
  double amplitude_se = 0;
  double amplitude_ci_lower = 0;
  double amplitude_ci_upper = 0;
  double acrophase_deg = 0;  ///< phi_k = atan2(g_k, b_k) in degrees, in (-180, 180]
  double acrophase_se_deg = 0;
  double acrophase_ci_lower_deg = 0;
  double acrophase_ci_upper_deg = 0;
  double peak_time = 0;  ///< first peak of the harmonic, phi_k / (k w) taken into [0, period / k)
  double peak_time_se = 0;  ///< acrophase_se in time units
};

/// Result of cosinor(). Coefficients are ordered [M, b_1, g_1, b_2, g_2, ...], the order of the
/// regressors [1, cos(w t), sin(w t), cos(2 w t), ...]; covariance is row-major of that size.
struct CosinorResult {
  double period = 0;
  double mesor = 0;
  double mesor_se = 0;
  std::vector<double> coefficients;
  std::vector<double> standard_errors;
  std::vector<double> t_values;
  std::vector<double> p_values;  ///< two-sided, Student's t with n - 2K - 1 dof
  std::vector<double> covariance;
  std::vector<CosinorHarmonic> harmonics;
  double f_statistic = 0;  ///< zero-amplitude test of all harmonics: F(2K, n - 2K - 1)
  double f_pvalue = 0;
  double r_squared = 0;
  double adjusted_r_squared = 0;
  double residual_sum_of_squares = 0;  ///< weighted
  std::size_t points = 0;
  std::size_t degrees_of_freedom = 0;  ///< n - 2K - 1
  double confidence_level = 0.95;
};

/// Fits `harmonics` >= 1 harmonics of `period` (> 0, in the units of t) to (t[i], y[i]) in one
/// pass over the points: chunks of the weighted design are folded into the triangular factor of a
/// Householder QR (memory O(K^2) whatever the number of points), with y and sigma scaled by
/// powers of two so that no sum overflows or underflows, and each t reduced exactly to a fraction
/// of the period before its sines and cosines, so large times (Unix-epoch seconds) lose no phase.
/// Throws std::invalid_argument naming the argument for lengths that differ, a non-finite value, a
/// period not finite and > 0, harmonics < 1, fewer than 2K + 2 points, a sigma of another length
/// or not finite and > 0, or a level outside (0, 1); zel::numeric_error when the time points
/// cannot separate the regressors (rank-deficient design), y has no spread about its mean, or a
/// reported value (coefficients, standard errors, covariance, weighted residual sum of squares,
/// amplitude intervals) would overflow or underflow the double range at this scale of y or sigma,
/// the message saying which. An acrophase standard error is +inf when the amplitude is 0.
CosinorResult cosinor(std::span<const double> t, std::span<const double> y, double period,
                      int harmonics = 1, const CosinorOptions& options = {});

}  // namespace zel::stats
