#include "zel/fit/fit_io_curve.hpp"

#include <cmath>
#include <stdexcept>

#include "zel/core/exc_zel.hpp"
#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/fit/internal/sigmoid_kernels.hpp"
#include "zel/fit/internal/typed_step.hpp"
#include "zel/fit/levenberg_marquardt.hpp"

namespace zel::fit {
namespace {

constexpr int kParameterCount = 4;
constexpr double kSigma = 0.1;
constexpr double kConvergenceDecrease = 0.01;

// Boltzmann start plateaus [A1, A2] from the N >= 1 points. With settings, n =
// NumStartEndAverage: A1 = (Y[0] + ... + Y[n-1]) / n, A2 = (Y[N-1] + ... + Y[N-n]) / n, each sum
// in index order from the end it starts at (n <= 0 reads nothing and divides 0 by n; n > N
// throws). Without: A1 = Y[0]/k + ... + Y[k-1]/k, A2 likewise from the end, k = N/3 (0 for
// N < 3).
void boltzmann_plateaus(const std::vector<double>& Y, std::int32_t N,
                        const CFitStartParameters* Param, double& A1, double& A2) {
  A1 = 0;
  A2 = 0;
  if (Param != nullptr) {
    const std::int32_t n = Param->NumStartEndAverage;
    if (n > N) throw std::out_of_range("invalid vector<T> subscript");
    double first = 0;
    double last = 0;
    for (std::int32_t i = 0; i < n; ++i)
      first = first + Y[static_cast<std::size_t>(i)];
    for (std::int32_t i = 0; i < n; ++i)
      last = last + Y[static_cast<std::size_t>(N - 1 - i)];
    A1 = first / static_cast<double>(n);
    A2 = last / static_cast<double>(n);
  } else {
    const std::int32_t k = N / 3;
    const double kd = static_cast<double>(k);
    for (std::int32_t i = 0; i < k; ++i)
      A1 = A1 + Y[static_cast<std::size_t>(i)] / kd;
    for (std::int32_t i = 0; i < k; ++i)
      A2 = A2 + Y[static_cast<std::size_t>(N - 1 - i)] / kd;
  }
}

// Boltzmann start width from the N >= 1 points, h = N/2: without settings range / 3, with
// settings range / FitWidthFraction, range = X[N-1] - X[0]. With AutoCalcSlope the shape gives
// it where it can: with q = h + (N - h)/2 and r = |Y_last - Y[0]| / |Y[q] - Y[0]| > 1.1 (Y_last
// the last element of Y), dx = (X[q] - X[h]) / |ln(r - 1)|.
double boltzmann_width(const std::vector<double>& X, const std::vector<double>& Y, std::int32_t N,
                       const CFitStartParameters* Param) {
  const std::int32_t h = N / 2;
  const double range = X[static_cast<std::size_t>(N - 1)] - X[0];
  if (Param == nullptr) return range / 3;
  if (Param->AutoCalcSlope) {
    const std::int32_t q = h + (N - h) / 2;
    const double d = Y[static_cast<std::size_t>(q)] - Y[0];
    if (d != 0) {
      const double r = std::fabs(Y.back() - Y[0]) / std::fabs(d);
      if (r > 1.1) {
        return (X[static_cast<std::size_t>(q)] - X[static_cast<std::size_t>(h)]) /
               std::fabs(std::log(r - 1));
      }
    }
  }
  return range / static_cast<double>(Param->FitWidthFraction);
}

// Boltzmann start values [A1, A2, X[N/2], dx] from the N >= 1 points.
void boltzmann_start_values(const std::vector<double>& X, const std::vector<double>& Y,
                            std::int32_t N, const CFitStartParameters* Param,
                            std::vector<double>& FFParam) {
  double A1 = 0;
  double A2 = 0;
  boltzmann_plateaus(Y, N, Param, A1, A2);
  const double X0 = X[static_cast<std::size_t>(N / 2)];
  const double dx = boltzmann_width(X, Y, N, Param);
  FFParam.assign({A1, A2, X0, dx});
}

// Logistic start values [A1, A2, X0, p]: the caller's four values where they are usable.
void logistic_start_values(const std::vector<double>& X, const std::vector<double>& Y,
                           std::int32_t N, std::vector<double>& FFParam) {
  const std::size_t h = static_cast<std::size_t>(N / 2);
  const std::size_t last_index = static_cast<std::size_t>(N - 1);
  if (FFParam.size() != kParameterCount) FFParam.assign({Y[0], Y[last_index], X[h], 2.0});
  if (FFParam[0] > FFParam[1]) {
    FFParam[0] = Y[0];
    FFParam[1] = Y[last_index];
  }
  if (!(X[0] < FFParam[2] && FFParam[2] < X[last_index])) FFParam[2] = X[h];
  if (FFParam[3] == 0) FFParam[3] = 2.0;
}

// The minimiser's inputs of one fit: the four start values, all free, the N points with
// sigma = 0.1, and the matrices and workspace of the steps.
struct FitState {
  FitState(const std::vector<double>& X, const std::vector<double>& Y, std::int32_t N,
           const std::vector<double>& start)
      : a(kParameterCount),
        free_mask(kParameterCount),
        x(N),
        y(N),
        sigma(N),
        covariance(kParameterCount, kParameterCount),
        curvature(kParameterCount, kParameterCount),
        workspace(kParameterCount) {
    for (int l = 0; l < kParameterCount; ++l) {
      a[l] = start[static_cast<std::size_t>(l)];
      free_mask[l] = true;
    }
    for (std::int32_t i = 0; i < N; ++i) {
      x[i] = X[static_cast<std::size_t>(i)];
      y[i] = Y[static_cast<std::size_t>(i)];
      sigma[i] = kSigma;
    }
  }

  template <typename Model>
  void step(double& chisq, double& lambda) {
    detail::typed_step<Model>(x, y, sigma, a, free_mask, covariance, curvature, chisq, lambda,
                              workspace);
  }

  ZELVec<double> a;
  ZELVec<bool> free_mask;
  ZELVec<double> x, y, sigma;
  ZELMat<double> covariance, curvature;
  LmWorkspace workspace;
};

// Steps until one accepted step lowers chi-square by less than 0.01, at most num_iterations.
// Chisq starts at 1.0, so the first step compares against 1.0, not against the chi-square at
// the start values. A rejected step restores the previous chi-square, so after the first step
// it never counts as convergence; a rejected first step counts when the chi-square at the
// start values lies in (0.99, 1). Returns whether it converged; an exception from a step ends
// the fit unconverged (it is not passed on), with Chisq where the step left it.
template <typename Model>
bool iterate(FitState& fit, double& Chisq, int num_iterations) {
  Chisq = 1.0;
  double lambda = -1;
  try {
    for (int it = 0; it < num_iterations; ++it) {
      const double old = Chisq;
      fit.step<Model>(Chisq, lambda);
      if (old > Chisq && old - Chisq < kConvergenceDecrease) return true;
    }
  } catch (...) {
  }
  return false;
}

// Start values, steps and the covariance call for one model type. FFParam holds the start
// values on entry; see FitIOCurve for what it and Chisq hold on return.
template <typename Model>
bool fit_model(const std::vector<double>& X, const std::vector<double>& Y, std::int32_t N,
               std::vector<double>& FFParam, double& Chisq, int num_iterations) {
  FitState fit(X, Y, N, FFParam);
  if (!iterate<Model>(fit, Chisq, num_iterations)) return false;  // FFParam keeps the start

  double lambda = 0;
  try {
    fit.step<Model>(Chisq, lambda);
  } catch (const ExcZel&) {
    for (std::size_t i = 0; i < kParameterCount; ++i)
      FFParam[i] = 0;
    return true;
  }
  for (int i = 0; i < kParameterCount; ++i)
    FFParam[static_cast<std::size_t>(i)] = fit.a[i];
  return true;
}

}  // namespace

bool FitIOCurve(const std::vector<double>& X, const std::vector<double>& Y, EnFitFunction FF,
                const CFitStartParameters* Param, std::vector<double>& FFParam, double& Chisq,
                int numIterations) {
  if (Y.size() < X.size()) {
    throw std::out_of_range("FitIOCurve: Y has fewer elements than X");
  }
  const auto N = static_cast<std::int32_t>(X.size());
  if (N <= static_cast<std::int32_t>(FFParam.size())) return false;

  if (FF == EnFitFunction::boltzmann) {
    boltzmann_start_values(X, Y, N, Param, FFParam);
    return fit_model<detail::BoltzmannKernel>(X, Y, N, FFParam, Chisq, numIterations);
  }
  if (FF == EnFitFunction::logistic) {
    logistic_start_values(X, Y, N, FFParam);
    return fit_model<detail::LogisticKernel>(X, Y, N, FFParam, Chisq, numIterations);
  }
  return false;
}

}  // namespace zel::fit
