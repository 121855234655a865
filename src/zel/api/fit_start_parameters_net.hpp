#pragma once
/// Public settings and model selector of the sigmoid curve fit.

#include <cstdint>

namespace ZelLibNet {

/// Model of CZelFitNet::FitIOCurve: boltzmann [A1, A2, X0, dx], logistic [A1, A2, X0, p].
enum class EnFitFunctionNet : std::int32_t { boltzmann = 0, logistic = 1 };

/// Start-value settings of a Boltzmann fit (a logistic fit ignores them). A new object holds
/// false, 0 and 0, and with those a Boltzmann fit cannot converge (its start plateaus are
/// 0/0 and its start width infinite): set NumStartEndAverage and FitWidthFraction, for example
/// to 2 and 10.
class CFitStartParametersNet {
 public:
  /// Estimate the start width from the curve shape; falls back to the X range / FitWidthFraction
  /// where the shape gives no estimate.
  bool AutoCalcSlope = false;
  /// Points averaged at each end of the data for the start plateaus A1 and A2; more than the
  /// number of points makes FitIOCurve throw std::out_of_range.
  int NumStartEndAverage = 0;
  /// The start width is (X[N-1] - X[0]) / FitWidthFraction.
  int FitWidthFraction = 0;
};

}  // namespace ZelLibNet
