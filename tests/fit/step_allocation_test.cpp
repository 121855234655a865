// Counts heap allocations to show that a minimiser step, once its workspace exists, allocates
// nothing, so the allocations of a whole fit do not depend on its number of steps.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "zel/fit/curves.hpp"
#include "zel/fit/fit_io_curve.hpp"
#include "zel/fit/levenberg_marquardt.hpp"

#include "support/counting_allocator.hpp"

namespace {

TEST(StepAllocation, StepsAllocateNothing) {
  const int N = 50;
  const int M = 4;
  ZELVec<double> x(N), y(N), sigma(N), params(M);
  ZELVec<bool> mask(M);
  for (int i = 0; i < N; ++i) {
    x[i] = 0.4 * i;
    y[i] = 1 + 4 / (1 + std::exp(-(x[i] - 10) / 2)) + 0.01 * ((i % 3) - 1);
    sigma[i] = 0.1;
  }
  const double start[] = {1.2, 4.5, 10, 3};
  for (int l = 0; l < M; ++l) {
    params[l] = start[l];
    mask[l] = l != 2;  // also the packed path: one parameter fixed
  }
  ZELMat<double> covariance(M, M), curvature(M, M);
  LmWorkspace workspace(M);
  double chi = 0;
  double lambda = -1;

  const long before = zel_test::Allocations();
  for (int it = 0; it < 20; ++it)
    LevenbergMarquardtStep(x, y, sigma, params, mask, covariance, curvature, chi, &BoltzmannModel,
                           lambda, workspace);
  lambda = 0;
  LevenbergMarquardtStep(x, y, sigma, params, mask, covariance, curvature, chi, &BoltzmannModel,
                         lambda, workspace);
  EXPECT_EQ(zel_test::Allocations() - before, 0);
  EXPECT_LT(chi, 1);  // the steps did fit
}

TEST(StepAllocation, FitAllocationsDoNotGrowWithSteps) {
  const std::vector<double> X = GetEqualDistanceValues(0, 20, 40, false);
  const std::vector<double> Y = GetBoltzmannCurve(X, {1, 5, 10, 2});
  // FitWidthFraction 0: an infinite start width never converges, so every step runs.
  CFitStartParameters s;
  s.FitWidthFraction = 0;
  long counts[2] = {0, 0};
  const int steps[2] = {1, 40};
  for (int k = 0; k < 2; ++k) {
    std::vector<double> p;
    p.reserve(4);
    double chisq = 0;
    const long before = zel_test::Allocations();
    EXPECT_FALSE(FitIOCurve(X, Y, EnFitFunction::boltzmann, &s, p, chisq, steps[k]));
    counts[k] = zel_test::Allocations() - before;
  }
  EXPECT_EQ(counts[0], counts[1]);
  EXPECT_GT(counts[0], 0);  // the counter does see the fit's own containers
}

}  // namespace
