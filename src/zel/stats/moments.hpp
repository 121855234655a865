#pragma once
/// Moments of a sample: mean, mean absolute deviation, variance, skewness and kurtosis.

#include <span>

namespace zel::stats {

/// Result of moments().
struct MomentsResult {
  double mean = 0;
  double adev = 0;      ///< mean absolute deviation from the mean
  double sdev = 0;      ///< standard deviation, sqrt(var)
  double var = 0;       ///< variance with the n - 1 denominator
  double skew = 0;      ///< sum d^3 / (n var sdev), d the deviations from the mean
  double kurtosis = 0;  ///< excess kurtosis sum d^4 / (n var^2) - 3
};

/// Moments of data with the definitions of the library's moment routine, computed so that they
/// keep their digits whatever the offset of the data relative to its spread: the mean is
/// corrected by the pairwise sum of the deviations from a first mean, and the sums of powers
/// are pairwise over the deviations from the corrected mean. Throws std::invalid_argument for
/// fewer than 2 values or a non-finite value, zel::numeric_error for a variance of 0 (no
/// skewness or kurtosis) or a sum that overflows.
MomentsResult moments(std::span<const double> data);

}  // namespace zel::stats
