/*
 * Derives the report of a harmonic regression from the coefficients, covariance and sums of
 * squares stored in the object. The Calc methods behind the properties recompute their value from
 * the public fields on each call, while CalcStatistics stores its results, so it must be called
 * again after a field changes. Array and matrix reads go through checked helpers, because callers
 * can resize or replace the public fields.
 */
#include "zel/api/harmonic_regression_result_net.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "zel/api/exception_prefixes.hpp"
#include "zel/regression/special_functions.hpp"

namespace ZelLibNet {
namespace {

/// Element i of a public array, with the platform's index check.
double& At(std::vector<double>& a, std::size_t i) {
  if (i >= a.size()) throw System::IndexOutOfRangeException();
  return a[i];
}
double At(const std::vector<double>& a, std::size_t i) {
  if (i >= a.size()) throw System::IndexOutOfRangeException();
  return a[i];
}

/// CovMatrix(i, j), with the platform's null and index checks.
double CovAt(const System::Array2D<double>& cov, int i, int j) {
  // Tested before the bounds so that an absent matrix is reported as a null reference and not as
  // an index error. Only upper bounds are checked, so i and j must not be negative.
  if (cov.Empty()) throw System::NullReferenceException();
  if (i >= cov.GetLength(0) || j >= cov.GetLength(1)) throw System::IndexOutOfRangeException();
  return cov(static_cast<std::size_t>(i), static_cast<std::size_t>(j));
}

/// (double)(n - 3), the residual degrees of freedom, with n - 3 formed in 32-bit integers that
/// wrap around instead of overflowing.
double ResidualDegrees(int n) {
  // For n = 10 this gives 7; for n = 2 the unsigned difference 4294967295 converts back to -1.
  return static_cast<double>(
      static_cast<std::int32_t>(static_cast<std::uint32_t>(n) - std::uint32_t{3}));
}

}  // namespace

CHarmonicRegressionResultNet::CHarmonicRegressionResultNet()
    : stdError(3, 0.0), tStatistic(3, 0.0), pValue(3, 0.0), Estimates(3, 0.0) {}

double CHarmonicRegressionResultNet::EstIntercept() const {
  return At(Estimates, 0);
}
double CHarmonicRegressionResultNet::EstSinCoeff() const {
  return At(Estimates, 1);
}
double CHarmonicRegressionResultNet::EstCosCoeff() const {
  return At(Estimates, 2);
}

double CHarmonicRegressionResultNet::CalcAmplitude() const {
  const double c1 = At(Estimates, 1);
  const double c2 = At(Estimates, 2);
  return std::sqrt(c2 * c2 + c1 * c1);
}

double CHarmonicRegressionResultNet::CalcPhaseInRadian() const {
  // The quotient loses the signs: coefficients (1, 1) and (-1, -1) both give pi/4.
  return std::atan(At(Estimates, 2) / At(Estimates, 1));
}

double CHarmonicRegressionResultNet::CalcPhaseInDegree() const {
  return (CalcPhaseInRadian() * 180.0) / 3.141592653589793;
}

double CHarmonicRegressionResultNet::CalcResidualStandardError() const {
  return std::sqrt(ChiSqr / ResidualDegrees(SampleSize));
}

double CHarmonicRegressionResultNet::CalcRSquare() const {
  return 1.0 - ChiSqr / TotalSumOfSquares;
}

double CHarmonicRegressionResultNet::CalcAdjustedRSquare() const {
  const double r2 = CalcRSquare();
  // With n = 13 and R^2 = 0.9 this is 0.9 - (2 / 10) * 0.1 = 0.88.
  return r2 - (2.0 / ResidualDegrees(SampleSize)) * (1.0 - r2);
}

void CHarmonicRegressionResultNet::CalcStatistics() {
  const double nu = ResidualDegrees(SampleSize);
  for (std::size_t i = 0; i < 3; ++i) {
    const int k = static_cast<int>(i);
    At(stdError, i) = std::sqrt(CovAt(CovMatrix, k, k));
    // A negative variance makes the square root NaN, and NaN > 0 is false, so it takes the else
    // branch together with zero.
    if (stdError[i] > 0) {
      // Two-sided P(|T_nu| >= |t|) = I_{nu/(nu+t^2)}(nu/2, 1/2).
      At(tStatistic, i) = At(Estimates, i) / stdError[i];
      const double t2 = tStatistic[i] * tStatistic[i];
      const double p = detail::GuardZel([&] { return ZEL::betai(nu * 0.5, 0.5, nu / (nu + t2)); });
      At(pValue, i) = p;
    } else {
      // Zero, negative or NaN variance.
      At(tStatistic, i) = std::numeric_limits<double>::infinity();
      At(pValue, i) = 0;
    }
  }
  // ((TSS - chi2)/2) / (chi2/nu), and P(F_{2,nu} >= F) = I_{nu/(nu+2F)}(nu/2, 1).
  FStat = (TotalSumOfSquares / ChiSqr - 1.0) * (nu * 0.5);
  // FStat must be stored first, since the lambda reads it back. With TotalSumOfSquares 100, ChiSqr
  // 20 and nu = 10, FStat is (5 - 1) * 5 = 20 and the last argument is 10 / 50 = 0.2.
  FStatPValue =
      detail::GuardZel([&] { return ZEL::betai(nu * 0.5, 1.0, nu / (FStat * 2.0 + nu)); });
}

}  // namespace ZelLibNet
