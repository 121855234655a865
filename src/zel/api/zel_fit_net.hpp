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

  /// Line fit y = Ordinate + Slope x of (X[i], Y[i]), i < X.size(): the weighted fit with every
  /// standard deviation 1 (W of X's length filled with 1.0). So chi2 is the plain sum of squared
  /// residuals and the sigmas are those for unit deviations, not rescaled by the residual
  /// scatter: a perfect line keeps non-zero sigmas. An empty X takes the unweighted branch
  /// (such a W is empty): NaN line and sigmas, chi2 0. WithStat is not consulted.
  /// Debug-asserts that X and Y have the same length and that X has more than one element; a
  /// failed assertion is reported and the fit carries on (Y longer than X: the extra values are
  /// ignored; one point: NaN line, infinite or NaN sigmas, NaN chi2). All x equal gives NaN
  /// slope, ordinate and chi2 and infinite sigmas rather than an error. The goodness of fit is
  /// not evaluated, so no ExcZel leaves this method.
  /// Throws std::out_of_range when Y is shorter than X (after the assertion has been reported).
  static CFitResultNet LinearRegressionFit(const std::vector<double>& X,
                                           const std::vector<double>& Y, bool WithStat);
  /// Line fit of (X[i], Y[i]), i < X.size(), where W[i] is the standard deviation of point i,
  /// not a multiplicative weight: point i weighs 1/W[i]^2, and values <= 0 or NaN count as 0.1.
  /// chi2 is the weighted sum of squared residuals; the sigmas follow from the deviations alone.
  /// An empty W gives the unweighted fit with both sigmas scaled by sqrt(chi2/(n - 2)), which
  /// is NaN or infinite for two points. WithStat is not consulted; extra elements of Y and W are
  /// ignored. The goodness of fit is not evaluated, so no ExcZel leaves this method.
  /// Throws std::out_of_range when Y is shorter than X, or when W is neither empty nor at least
  /// as long as X.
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

  /// Fits Y ~ c0 + c1 sin(2 pi X/P) + c2 cos(2 pi X/P) and reports its statistics.
  static CHarmonicRegressionResultNet HarmonicRegression(const std::vector<double>& X,
                                                         const std::vector<double>& Y,
                                                         double CyclePeriod);
  /// HarmonicRegression of samples taken at X = 0, 1, 2, ...
  static CHarmonicRegressionResultNet HarmonicRegressionForSampledSignal(
      const std::vector<double>& Y, int CyclePeriodInSamples);
};

}  // namespace ZelLibNet
