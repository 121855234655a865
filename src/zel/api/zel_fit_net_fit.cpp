// CZelFitNet: the sigmoid curve fit. X and Y reach the core by const reference (the core copies
// what it fits); FFParam and Chisq are written back only when the core returns.

#include <utility>

#include "zel/api/platform.hpp"
#include "zel/api/zel_fit_net.hpp"
#include "zel/fit/fit_io_curve.hpp"

namespace ZelLibNet {

bool CZelFitNet::FitIOCurve(const std::vector<double>& X, const std::vector<double>& Y,
                            EnFitFunctionNet FF, const CFitStartParametersNet& Param,
                            std::vector<double>& FFParam, double& Chisq, int numIterations) {
  std::vector<double> parameters(FFParam);

  CFitStartParameters settings;
  settings.FitWidthFraction = Param.FitWidthFraction;
  settings.NumStartEndAverage = Param.NumStartEndAverage;
  settings.AutoCalcSlope = Param.AutoCalcSlope;

  EnFitFunction function = EnFitFunction::boltzmann;
  if (FF == EnFitFunctionNet::boltzmann) {
    function = EnFitFunction::boltzmann;
  } else if (FF == EnFitFunctionNet::logistic) {
    function = EnFitFunction::logistic;
  } else {
    System::Diagnostics::Trace::Assert(false, "CZelFitNet::FitIOCurve: unknown EnFitFunctionNet");
  }

  // The early rejections do not write chi-square; Chisq then keeps the caller's value.
  double chisq = Chisq;
  const bool result =
      zel::fit::FitIOCurve(X, Y, function, &settings, parameters, chisq, numIterations);
  FFParam = std::move(parameters);
  Chisq = chisq;
  return result;
}

bool CZelFitNet::FitIOCurve(const std::vector<double>& X, const std::vector<double>& Y,
                            EnFitFunctionNet FF, const CFitStartParametersNet& Param,
                            std::vector<double>& FFParam, double& Chisq) {
  return FitIOCurve(X, Y, FF, Param, FFParam, Chisq, 50);
}

}  // namespace ZelLibNet
