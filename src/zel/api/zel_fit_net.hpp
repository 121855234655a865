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

  /// Fits the Boltzmann model [A1, A2, X0, dx] or the logistic model [A1, A2, X0, p] to the
  /// points (X[i], Y[i]) with at most numIterations Levenberg-Marquardt steps; returns true when
  /// the fit converged. Param is copied field by field into the core settings, so the core
  /// defaults never apply. FFParam: optional logistic start values on entry (used when it holds
  /// exactly 4), the four parameters on return.
  ///
  /// Behaviours a caller meets:
  /// - Chisq is chi-square for a standard deviation of 0.1 at every point, so it is 100 times
  ///   the sum of squared residuals.
  /// - The fit stops as converged on the first accepted step that lowers that chi-square by
  ///   less than 0.01, an absolute change whatever the scale of Y; the first step compares
  ///   against 1.0.
  /// - Start values of a Boltzmann fit are always estimated from the data (plateaus from
  ///   Param.NumStartEndAverage points at each end, width from Param.FitWidthFraction or the
  ///   curve shape): caller values in FFParam are replaced, and only their count matters.
  /// - A default CFitStartParametersNet (NumStartEndAverage 0, FitWidthFraction 0) makes the
  ///   Boltzmann start values non-finite (0/0 plateaus, an infinite width): the fit cannot
  ///   converge and returns false after numIterations steps with those values in FFParam.
  /// - Returns false at once, FFParam and Chisq unchanged, when X has no more elements than
  ///   FFParam on entry (an FFParam of 4 values needs 5 points).
  /// - Returns false with the start values in FFParam when it does not converge, also for
  ///   numIterations <= 0 (Chisq is then 1.0) and when a model range error or a singular
  ///   system ends the steps (a logistic fit of X through or at 0 does so on its first step).
  /// - Returns true with FFParam = [0, 0, 0, 0] when the converged fit's covariance is
  ///   singular.
  /// - An FF other than boltzmann or logistic fails the trace assertion, then fits the
  ///   Boltzmann model.
  ///
  /// Throws std::out_of_range "FitIOCurve: Y has fewer elements than X" when Y is shorter than
  /// X (extra Y values are ignored), std::out_of_range "invalid vector<T> subscript" for a
  /// Boltzmann fit with Param.NumStartEndAverage > X.size(), and std::bad_alloc; no ExcZel
  /// leaves it. After an exception FFParam and Chisq are unchanged.
  static bool FitIOCurve(const std::vector<double>& X, const std::vector<double>& Y,
                         EnFitFunctionNet FF, const CFitStartParametersNet& Param,
                         std::vector<double>& FFParam, double& Chisq, int numIterations);
  /// FitIOCurve with at most 50 steps; the same behaviours and exceptions.
  static bool FitIOCurve(const std::vector<double>& X, const std::vector<double>& Y,
                         EnFitFunctionNet FF, const CFitStartParametersNet& Param,
                         std::vector<double>& FFParam, double& Chisq);

  // Curve synthesis and grids. No range checks and no ExcZel: infinities and NaN of the
  // arithmetic are returned as they arise. Each throws std::bad_alloc when its result cannot be
  // allocated.

  /// The Boltzmann curve A1 + (A2 - A1) / (1 + exp(-(x - X0)/dx)), Param = [A1, A2, X0, dx], at
  /// every element of X; an empty X gives an empty vector. Throws std::out_of_range when Param
  /// has fewer than 4 values and X is not empty.
  static std::vector<double> GetBoltzmannCurve(const std::vector<double>& X,
                                               const std::vector<double>& Param);
  /// The logistic curve A2 + (A1 - A2) / (1 + (x/X0)^p), Param = [A1, A2, X0, p], at every
  /// element of X. Throws std::out_of_range when Param has fewer than 4 values, also for an
  /// empty X.
  static std::vector<double> GetLogisticCurve(const std::vector<double>& X,
                                              const std::vector<double>& Param);
  /// samplingCount + 1 values i * step + lower, step = (upperLimit - lower) / samplingCount,
  /// lower = 0 when firstXIsZero (lowerLimit is then ignored), else lowerLimit. The last value
  /// may differ from upperLimit in its last bits; samplingCount 0 gives one NaN, a negative
  /// samplingCount an empty vector.
  static std::vector<double> GetEqualyDistributedSamplePoints(double lowerLimit, double upperLimit,
                                                              int samplingCount, bool firstXIsZero);
  /// samplingCount + 1 values evenly spaced in log10 from lowerLimit to upperLimit. A
  /// lowerLimit <= 0 gives non-finite values; samplingCount 0 gives one NaN, a negative
  /// samplingCount an empty vector.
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
