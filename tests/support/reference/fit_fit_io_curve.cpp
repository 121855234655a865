// The curve-fit driver in the order of its algorithm, one numbered block per step.

#include "support/reference/fit_fit_io_curve.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "support/reference/fit_lm_step.hpp"
#include "support/reference/fit_model_functions.hpp"
#include "zel/core/exc_zel.hpp"

namespace zel_test::reference {
namespace {

double At(const std::vector<double>& v, std::int32_t i) {
  return v[static_cast<std::size_t>(i)];
}

// 3. Boltzmann start values [A1, A2, X0, dx].
void BoltzmannStart(const std::vector<double>& X, const std::vector<double>& Y, std::int32_t N,
                    const CFitStartParameters* Param, std::vector<double>& FFParam) {
  const std::int32_t h = N / 2;
  double A1 = 0;
  double A2 = 0;
  // 3.1 Plateaus.
  if (Param != nullptr) {
    const std::int32_t n = Param->NumStartEndAverage;
    // A larger n would make the loops below index outside the N points.
    if (n > N) throw std::out_of_range("invalid vector<T> subscript");
    double first = 0;
    for (std::int32_t i = 0; i < n; ++i)
      first = first + At(Y, i);
    double last = 0;
    for (std::int32_t i = 0; i < n; ++i)
      last = last + At(Y, N - 1 - i);
    A1 = first / static_cast<double>(n);
    A2 = last / static_cast<double>(n);
  } else {
    // N = 10 gives k = 3, averaging points 0..2 and 9..7; below three points k is 0 and both
    // plateaus stay 0.
    const std::int32_t k = N / 3;
    for (std::int32_t i = 0; i < k; ++i)
      A1 = A1 + At(Y, i) / static_cast<double>(k);
    for (std::int32_t i = 0; i < k; ++i)
      A2 = A2 + At(Y, N - 1 - i) / static_cast<double>(k);
  }
  // 3.2 Centre.
  const double X0 = At(X, h);
  // 3.3 Width.
  double dx = 0;
  if (Param == nullptr) {
    dx = (At(X, N - 1) - X[0]) / 3;
  } else {
    bool fromShape = false;
    if (Param->AutoCalcSlope) {
      // Halfway from the centre to the last point: N = 10 gives h = 5 and q = 7.
      const std::int32_t q = h + (N - h) / 2;
      const double d = At(Y, q) - Y[0];
      if (d != 0) {
        // On a rise of the form 1 / (1 + exp(-u)), r is 1 + exp(-u) at q, so |log(r - 1)| is the
        // distance from the centre in units of dx. With r = 1.25 that is about 1.386.
        const double r = std::fabs(Y.back() - Y[0]) / std::fabs(d);
        // The bound keeps the argument of the logarithm above 0.1.
        if (r > 1.1) {
          dx = (At(X, q) - At(X, h)) / std::fabs(std::log(r - 1));
          fromShape = true;
        }
      }
    }
    // Also the fallback when the shape gave no usable ratio, not just when AutoCalcSlope is off.
    if (!fromShape) dx = (At(X, N - 1) - X[0]) / static_cast<double>(Param->FitWidthFraction);
  }
  // 3.4
  FFParam = {A1, A2, X0, dx};
}

// 4. Logistic start values [A1, A2, X0, p].
void LogisticStart(const std::vector<double>& X, const std::vector<double>& Y, std::int32_t N,
                   std::vector<double>& FFParam) {
  const std::int32_t h = N / 2;
  // Four entry values are kept as the caller's own start, subject to the corrections below; any
  // other count is replaced.
  if (FFParam.size() != 4) FFParam = {Y[0], At(Y, N - 1), At(X, h), 2.0};
  if (FFParam[0] > FFParam[1]) {
    FFParam[0] = Y[0];
    FFParam[1] = At(Y, N - 1);
  }
  // Written as a negation so that a NaN centre is replaced too.
  if (!(X[0] < FFParam[2] && FFParam[2] < At(X, N - 1))) FFParam[2] = At(X, h);
  if (FFParam[3] == 0) FFParam[3] = 2.0;
}

}  // namespace

bool FitIOCurve(const std::vector<double>& X, const std::vector<double>& Y, EnFitFunction FF,
                const CFitStartParameters* Param, std::vector<double>& FFParam, double& Chisq,
                int numIterations) {
  if (Y.size() < X.size()) throw std::out_of_range("FitIOCurve: Y has fewer elements than X");
  // N = 0 is rejected next even with an empty FFParam, so the start-value code can read X[0] and
  // Y[0].
  const auto N = static_cast<std::int32_t>(X.size());
  // 1. Too few points for the entry values.
  if (N <= static_cast<std::int32_t>(FFParam.size())) return false;
  // 2. The model and its start values.
  ModelFunction model = nullptr;
  if (FF == EnFitFunction::boltzmann) {
    model = &BoltzmannModel;
    BoltzmannStart(X, Y, N, Param, FFParam);
  } else if (FF == EnFitFunction::logistic) {
    model = &LogisticModel;
    LogisticStart(X, Y, N, FFParam);
  } else {
    // FFParam and Chisq are still untouched here.
    return false;
  }
  // 5. Minimiser inputs.
  ZELVec<double> a(4);
  ZELVec<bool> freeMask(4);
  for (int l = 0; l < 4; ++l) {
    a[l] = FFParam[static_cast<std::size_t>(l)];
    freeMask[l] = true;
  }
  ZELVec<double> x(N);
  ZELVec<double> y(N);
  ZELVec<double> sigma(N);
  for (std::int32_t i = 0; i < N; ++i) {
    x[i] = At(X, i);
    y[i] = At(Y, i);
    // A deviation of 0.1 weights each squared residual by 100, so the 0.01 threshold means a drop
    // of 0.0001 in the plain sum of squares.
    sigma[i] = 0.1;
  }
  ZELMat<double> covariance(4, 4);
  ZELMat<double> curvature(4, 4);
  LmWorkspace workspace(4);
  // 6.-7. Steps until an accepted step lowers chi-square by less than 0.01.
  Chisq = 1.0;
  // A negative lambda makes the first step initialise the workspace and set its own damping.
  double lambda = -1;
  bool converged = false;
  try {
    for (int it = 0; it < numIterations; ++it) {
      const double old = Chisq;
      LevenbergMarquardtStep(x, y, sigma, a, freeMask, covariance, curvature, Chisq, model, lambda,
                             workspace);
      // A rejected step restores the previous chi-square, so old equals Chisq and the loop goes on
      // with ten times the damping. A drop from 2.5 to 2.495 ends it.
      if (old > Chisq && old - Chisq < 0.01) {
        converged = true;
        break;
      }
    }
  } catch (...) {
    // FFParam keeps the start values, as the fit has only worked on the copy in a.
    return false;
  }
  // 8. Not converged: the start values stay.
  if (!converged) return false;
  // 9. The covariance call.
  lambda = 0;
  // With lambda 0 the step solves the undamped system, expands the covariance and returns before
  // changing a or Chisq.
  try {
    LevenbergMarquardtStep(x, y, sigma, a, freeMask, covariance, curvature, Chisq, model, lambda,
                           workspace);
  } catch (const ExcZel&) {
    // A singular matrix in this last call zeroes the parameters yet still reports success; Chisq
    // keeps its converged value.
    for (std::size_t i = 0; i < 4; ++i)
      FFParam[i] = 0;
    return true;
  }
  for (int i = 0; i < 4; ++i)
    FFParam[static_cast<std::size_t>(i)] = a[i];
  return true;
}

}  // namespace zel_test::reference
