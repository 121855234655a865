#pragma once
/// Moments of a sample.

#include "zel/core/zel_vec.hpp"

namespace zel::regression {

/// Mean, mean absolute deviation, standard deviation and variance (n - 1 denominator),
/// skewness and excess kurtosis of data. Throws ExcZel "n must be at least 2 in moment" for
/// fewer than two values (nothing written), and "No skew/kurtosis when variance = 0 (in moment)"
/// for a zero variance, after ave, adev, var and sdev got their values and skew and curt the
/// sums of cubed and fourth-power deviations.
void moment(const ZELVec<double>& data, double& ave, double& adev, double& sdev, double& var,
            double& skew, double& curt);

}  // namespace zel::regression

namespace ZEL {
using zel::regression::moment;
}  // namespace ZEL
