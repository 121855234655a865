// CZelFitNet: curve synthesis and sample grids. The core routines take the caller's vectors by
// const reference and return fresh vectors, so no conversion copies are needed.

#include "zel/api/zel_fit_net.hpp"
#include "zel/fit/curves.hpp"

namespace ZelLibNet {

std::vector<double> CZelFitNet::GetBoltzmannCurve(const std::vector<double>& X,
                                                  const std::vector<double>& Param) {
  return ::GetBoltzmannCurve(X, Param);
}

std::vector<double> CZelFitNet::GetLogisticCurve(const std::vector<double>& X,
                                                 const std::vector<double>& Param) {
  return ::GetLogisticCurve(X, Param);
}

std::vector<double> CZelFitNet::GetEqualyDistributedSamplePoints(double lowerLimit,
                                                                 double upperLimit,
                                                                 int samplingCount,
                                                                 bool firstXIsZero) {
  return GetEqualDistanceValues(lowerLimit, upperLimit, samplingCount, firstXIsZero);
}

std::vector<double> CZelFitNet::GetEqualyDistributedLog10SamplePoints(double lowerLimit,
                                                                      double upperLimit,
                                                                      int samplingCount) {
  return GetLogXValues(lowerLimit, upperLimit, samplingCount);
}

}  // namespace ZelLibNet
