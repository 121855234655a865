// CZelFitNet: harmonic regression. The caller's arrays are copied into core vectors, the fit
// runs with every sigma 1, and the result object computes its report from the coefficients.

#include <cstdint>
#include <new>

#include "zel/api/exception_prefixes.hpp"
#include "zel/api/harmonic_regression_result_net.hpp"
#include "zel/api/platform.hpp"
#include "zel/api/zel_fit_net.hpp"
#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/harmonic/basis_functions.hpp"
#include "zel/harmonic/svd_fit.hpp"
#include "zel/regression/moment.hpp"

namespace ZelLibNet {

using System::Diagnostics::Debug;

CHarmonicRegressionResultNet CZelFitNet::HarmonicRegression(const std::vector<double>& X,
                                                            const std::vector<double>& Y,
                                                            double CyclePeriod) {
  Debug::Assert(X.size() == Y.size(), "HarmonicRegression: X and Y must have the same length");
  Debug::Assert(X.size() > 1, "HarmonicRegression: X must have more than one element");
  Debug::Assert(CyclePeriod > 0, "HarmonicRegression: CyclePeriod must be positive");

  CHarmonicRegressionResultNet result;
  // The fit over the generator itself takes its three functions as a compile-time count; its bits
  // are those of the general path through an adapter bound to GenerateTrigonometricExpansion.
  const SimpleTrigonometricBasisFunctions trig(CyclePeriod);

  // The n x 3 design matrix must be countable in int32, like every core container.
  if (X.size() > static_cast<std::size_t>(INT32_MAX / 3)) throw std::bad_alloc();
  const int n = static_cast<int>(X.size());
  ZELVec<double> x(n);
  ZELVec<double> y(n);
  ZELVec<double> sig(n);
  ZELVec<double> a(3);
  ZELVec<double> w(3);
  ZELMat<double> v(3, 3);
  ZELMat<double> cvm(3, 3);
  if (Y.size() < X.size()) throw System::IndexOutOfRangeException();
  for (int i = 0; i < n; ++i) {
    x[i] = X[static_cast<std::size_t>(i)];
    y[i] = Y[static_cast<std::size_t>(i)];
    sig[i] = 1.0;
  }

  double ave = 0, adev = 0, sdev = 0, var = 0, skew = 0, curt = 0;
  detail::GuardZel([&] { ZEL::moment(y, ave, adev, sdev, var, skew, curt); });

  // Created once moment has accepted the sample: fewer than two points report its error.
  ZELMat<double> u(n, 3);
  double chisq = 0;
  zel::harmonic::svdfit(x, y, sig, a, u, v, w, chisq, trig);
  zel::harmonic::svdvar(v, w, cvm);

  result.SampleSize = n;
  result.TotalSumOfSquares = static_cast<double>(n - 1) * var;
  result.Estimates = {a[0], a[1], a[2]};
  result.ChiSqr = chisq;
  // Every sigma is 1, so cvm is the unscaled covariance; chi2/(n - 3) estimates the variance.
  result.CovMatrix = System::Array2D<double>(3, 3);
  const double scale = chisq / static_cast<double>(n - 3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      result.CovMatrix(static_cast<std::size_t>(i), static_cast<std::size_t>(j)) =
          cvm[i][j] * scale;

  result.CalcStatistics();
  return result;
}

CHarmonicRegressionResultNet CZelFitNet::HarmonicRegressionForSampledSignal(
    const std::vector<double>& Y, int CyclePeriodInSamples) {
  Debug::Assert(Y.size() > 1,
                "HarmonicRegressionForSampledSignal: Y must have more than one element");
  Debug::Assert(CyclePeriodInSamples > 1,
                "HarmonicRegressionForSampledSignal: CyclePeriodInSamples must exceed 1");
  std::vector<double> X;
  X.reserve(Y.size());
  for (std::size_t i = 0; i < Y.size(); ++i)
    X.push_back(static_cast<double>(i));
  return HarmonicRegression(X, Y, static_cast<double>(CyclePeriodInSamples));
}

}  // namespace ZelLibNet
