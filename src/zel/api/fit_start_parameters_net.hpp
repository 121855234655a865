#pragma once
/// Public settings and model selector of the sigmoid curve fit.

#include <cstdint>

namespace ZelLibNet {

/// Model of CZelFitNet::FitIOCurve.
enum class EnFitFunctionNet : std::int32_t { boltzmann = 0, logistic = 1 };

/// Start-value settings of a Boltzmann fit. A new object holds false, 0 and 0.
class CFitStartParametersNet {
 public:
  bool AutoCalcSlope = false;
  int NumStartEndAverage = 0;
  int FitWidthFraction = 0;
};

}  // namespace ZelLibNet
