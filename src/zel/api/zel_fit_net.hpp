#pragma once
/// CZelFitNet: the public entry to curve fits, curve synthesis, sample grids, straight-line and
/// harmonic regression. Every method is static and keeps no state.

#include <vector>

#include "zel/api/fit_result_net.hpp"
#include "zel/api/fit_start_parameters_net.hpp"

namespace ZelLibNet {

class CHarmonicRegressionResultNet;

class CZelFitNet {
 public:
  // Straight-line regression.

  /// Unweighted line fit: the weighted fit with every standard deviation 1. Debug-asserts that X
  /// and Y have the same length and X more than one element, then carries on.
  static CFitResultNet LinearRegressionFit(const std::vector<double>& X,
                                           const std::vector<double>& Y, bool WithStat);
  /// Line fit with W[i] the standard deviation of point i (values <= 0 or NaN count as 0.1); an
  /// empty W gives the unweighted fit with sigmas scaled by the residual scatter.
  static CFitResultNet WeightedLinearRegressionFitNet(const std::vector<double>& X,
                                                      const std::vector<double>& Y,
                                                      const std::vector<double>& W, bool WithStat);

  // Sigmoid curve fit.

  /// Fits the Boltzmann or logistic model to (X[i], Y[i]) with at most numIterations
  /// Levenberg-Marquardt steps. FFParam: optional start values on entry, the four parameters
  /// on return. Returns true when the fit converged.
  static bool FitIOCurve(const std::vector<double>& X, const std::vector<double>& Y,
                         EnFitFunctionNet FF, const CFitStartParametersNet& Param,
                         std::vector<double>& FFParam, double& Chisq, int numIterations);
  /// FitIOCurve with at most 50 steps.
  static bool FitIOCurve(const std::vector<double>& X, const std::vector<double>& Y,
                         EnFitFunctionNet FF, const CFitStartParametersNet& Param,
                         std::vector<double>& FFParam, double& Chisq);

  // Curve synthesis and grids.

  /// The Boltzmann curve [A1, A2, X0, dx] at every element of X.
  static std::vector<double> GetBoltzmannCurve(const std::vector<double>& X,
                                               const std::vector<double>& Param);
  /// The logistic curve [A1, A2, X0, p] at every element of X.
  static std::vector<double> GetLogisticCurve(const std::vector<double>& X,
                                              const std::vector<double>& Param);
  /// samplingCount + 1 evenly spaced values from lowerLimit (or 0 when firstXIsZero).
  static std::vector<double> GetEqualyDistributedSamplePoints(double lowerLimit, double upperLimit,
                                                              int samplingCount, bool firstXIsZero);
  /// samplingCount + 1 values evenly spaced in log10 from lowerLimit to upperLimit.
  static std::vector<double> GetEqualyDistributedLog10SamplePoints(double lowerLimit,
                                                                   double upperLimit,
                                                                   int samplingCount);

  // Harmonic regression.

  /// Fits Y ~ c0 + c1 sin(2 pi X/P) + c2 cos(2 pi X/P), P = CyclePeriod in the units of X, by
  /// least squares over the singular value decomposition with every standard deviation 1, and
  /// reports its statistics (CHarmonicRegressionResultNet::CalcStatistics). Debug-asserts that X
  /// and Y have the same length, X more than one element and CyclePeriod > 0, then carries on:
  /// a negative period is fitted as given, extra elements of Y are ignored. A sine column that
  /// vanishes to rounding residue (integer X with P = 2) has its singular value set to 0 and
  /// gets a residue-sized coefficient. With n <= 3 points nothing guards the n - 3 residual
  /// degrees of freedom: n = 2 returns infinite and NaN statistics.
  /// Throws:
  /// - System::IndexOutOfRangeException when Y is shorter than X;
  /// - System::ArithmeticException "ZEL-Exception: n must be at least 2 in moment" for fewer than
  ///   two points, and "ZEL-Exception: No skew/kurtosis when variance = 0 (in moment)" for a
  ///   constant Y (the prefix is ExceptionPrefixes::ZelLib);
  /// - ExcZel "no convergence in 30 svdcmp iterations", untranslated, when a basis value is not
  ///   finite: a non-finite X (or one beyond about 2.8e307, where X 2 pi overflows) or a zero or
  ///   NaN period;
  /// - System::ArithmeticException with the prefix and the incomplete beta function's text when
  ///   a p-value cannot be evaluated: n = 3 ("a or b too big, or MAXIT too small in betacf"), or
  ///   a NaN or infinity in Y;
  /// - std::bad_alloc when the n x 3 design matrix is beyond the int32 element count or cannot be
  ///   allocated.
  static CHarmonicRegressionResultNet HarmonicRegression(const std::vector<double>& X,
                                                         const std::vector<double>& Y,
                                                         double CyclePeriod);
  /// HarmonicRegression(X, Y, CyclePeriodInSamples) with X = 0, 1, 2, ... as doubles.
  /// Debug-asserts that Y has more than one element and CyclePeriodInSamples > 1, then carries
  /// on: a period of 1 fits a vanishing sine column, a period of 0 fails the decomposition.
  /// Throws as HarmonicRegression (never IndexOutOfRangeException: X is as long as Y).
  static CHarmonicRegressionResultNet HarmonicRegressionForSampledSignal(
      const std::vector<double>& Y, int CyclePeriodInSamples);
};

}  // namespace ZelLibNet
