#pragma once
/// Public result of a straight-line fit.

namespace ZelLibNet {

/// Intercept, slope, their standard errors and chi-square; all 0 until set.
class CFitResultNet {
 public:
  double Ordinate = 0;
  double Slope = 0;
  double SigmaOrdinate = 0;
  double SigmaSlope = 0;
  double chi2 = 0;
};

}  // namespace ZelLibNet
