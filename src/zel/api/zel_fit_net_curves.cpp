// CZelFitNet: curve synthesis and sample grids. The core routines take the caller's vectors by
// const reference and return fresh vectors, so no conversion copies are needed.

#include "zel/api/zel_fit_net.hpp"
#include "zel/fit/curves.hpp"

namespace ZelLibNet {

std::vector<double> CZelFitNet::GetBoltzmannCurve(const std::vector<double>& X,
                                                  const std::vector<double>& Param) {
  return zel::fit::GetBoltzmannCurve(X, Param);
}

std::vector<double> CZelFitNet::GetLogisticCurve(const std::vector<double>& X,
                                                 const std::vector<double>& Param) {
  return zel::fit::GetLogisticCurve(X, Param);
}

std::vector<double> CZelFitNet::GetEqualyDistributedSamplePoints(double lowerLimit,
                                                                 double upperLimit,
                                                                 int samplingCount,
                                                                 bool firstXIsZero) {
  return zel::fit::GetEqualDistanceValues(lowerLimit, upperLimit, samplingCount, firstXIsZero);
}

std::vector<double> CZelFitNet::GetEqualyDistributedLog10SamplePoints(double lowerLimit,
                                                                      double upperLimit,
                                                                      int samplingCount) {
  return zel::fit::GetLogXValues(lowerLimit, upperLimit, samplingCount);
}

}  // namespace ZelLibNet
