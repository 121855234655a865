#include "zel/regression/moment.hpp"

#include <cmath>

#include "zel/core/exc_zel.hpp"

namespace zel::regression {

void moment(const ZELVec<double>& data, double& ave, double& adev, double& sdev, double& var,
            double& skew, double& curt) {
  const int count = data.size();
  if (count <= 1) ThrowNumericError("n must be at least 2 in moment");
  const double* values = data.data();
  const double n = count;
  double s = 0;
  for (int j = 0; j < count; ++j)
    s = s + values[j];
  const double mean = s / n;
  ave = mean;
  // Sums of |d|, d^2, d^3 and d^4 over d = data[j] - ave, kept in locals while they run.
  // ep, the sum of the deviations, is 0 in exact arithmetic; it corrects the variance for the
  // rounding of ave (corrected two-pass formula).
  double sum_abs = 0;
  double sum2 = 0;
  double sum3 = 0;
  double sum4 = 0;
  double ep = 0;
  for (int j = 0; j < count; ++j) {
    const double d = values[j] - mean;
    ep = ep + d;
    sum_abs = sum_abs + std::fabs(d);
    double p = d * d;
    sum2 = sum2 + p;
    p = p * d;
    sum3 = sum3 + p;
    p = p * d;
    sum4 = sum4 + p;
  }
  adev = sum_abs / n;
  const double variance = (sum2 - ep * ep / n) / (n - 1);
  var = variance;
  const double sd = std::sqrt(variance);
  sdev = sd;
  skew = sum3;
  curt = sum4;
  if (variance == 0) ThrowNumericError("No skew/kurtosis when variance = 0 (in moment)");
  skew = sum3 / (variance * n * sd);
  curt = sum4 / (variance * n * variance) - 3;
}

}  // namespace zel::regression
