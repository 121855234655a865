// CZelFitNet: straight-line regression. The core reads the caller's vectors by const reference,
// which gives the same result as copying them first.

#include "zel/api/platform.hpp"
#include "zel/api/zel_fit_net.hpp"
#include "zel/regression/line_fit.hpp"

namespace ZelLibNet {

namespace {

CFitResultNet ToNet(const CFitResult& fit) {
  CFitResultNet result;
  result.Ordinate = fit.Ordinate;
  result.SigmaOrdinate = fit.SigmaOrdinate;
  result.Slope = fit.Slope;
  result.SigmaSlope = fit.SigmaSlope;
  result.chi2 = fit.chi2;
  return result;
}

}  // namespace

CFitResultNet CZelFitNet::WeightedLinearRegressionFitNet(const std::vector<double>& X,
                                                         const std::vector<double>& Y,
                                                         const std::vector<double>& W,
                                                         bool WithStat) {
  return ToNet(WeightedLinearRegressionFit(X, Y, W, WithStat));
}

CFitResultNet CZelFitNet::LinearRegressionFit(const std::vector<double>& X,
                                              const std::vector<double>& Y, bool /*WithStat*/) {
  System::Diagnostics::Debug::Assert(X.size() == Y.size(),
                                     "LinearRegressionFit: X and Y have the same length");
  System::Diagnostics::Debug::Assert(X.size() > 1,
                                     "LinearRegressionFit: X has more than 1 element");
  // The weighted fit with a W of X's length filled with 1.0, without building W.
  return ToNet(zel::regression::unit_deviation_line_fit(X, Y));
}

}  // namespace ZelLibNet
