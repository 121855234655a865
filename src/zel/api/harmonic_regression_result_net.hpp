#pragma once
/// Result and regression report of a harmonic regression.

#include <vector>

#include "zel/api/platform.hpp"

namespace ZelLibNet {

/// Coefficients of Y ~ c0 + c1 sin(2 pi X/P) + c2 cos(2 pi X/P), their covariance, and the
/// statistics derived from them. A new object holds zero-filled arrays of three values, zero
/// scalars and an absent CovMatrix. Element access to the public fields is checked: a short
/// array or CovMatrix throws System::IndexOutOfRangeException, an absent CovMatrix
/// System::NullReferenceException.
class CHarmonicRegressionResultNet {
 private:
  std::vector<double> stdError;
  std::vector<double> tStatistic;
  std::vector<double> pValue;

 public:
  CHarmonicRegressionResultNet();

  /// c0 (intercept), c1 (sine coefficient), c2 (cosine coefficient).
  std::vector<double> Estimates;
  /// Number of data points n.
  int SampleSize = 0;
  /// Sum of (Y[i] - mean)^2, as (n - 1) times the sample variance.
  double TotalSumOfSquares = 0;
  /// Residual sum of squares of the fit.
  double ChiSqr = 0;
  /// 3 x 3 estimated covariance of the coefficients, in the order of Estimates.
  System::Array2D<double> CovMatrix;
  /// F statistic of the two harmonic terms, with 2 and n - 3 degrees of freedom.
  double FStat = 0;
  /// Upper-tail probability of FStat.
  double FStatPValue = 0;

  double EstIntercept() const;
  double EstSinCoeff() const;
  double EstCosCoeff() const;
  /// The stored arrays themselves: writing into them changes what the next read returns.
  std::vector<double>& StdError() { return stdError; }
  const std::vector<double>& StdError() const { return stdError; }
  std::vector<double>& TStatistic() { return tStatistic; }
  const std::vector<double>& TStatistic() const { return tStatistic; }
  std::vector<double>& PValue() { return pValue; }
  const std::vector<double>& PValue() const { return pValue; }
  /// sqrt(c2^2 + c1^2).
  double Amplitude() const { return CalcAmplitude(); }
  /// atan(c2 / c1), the phase of c0 + A sin(2 pi X/P + phi), folded into (-pi/2, pi/2).
  double PhaseInRadian() const { return CalcPhaseInRadian(); }
  double PhaseInDegree() const { return CalcPhaseInDegree(); }
  /// sqrt(ChiSqr / (n - 3)).
  double ResidualStandardError() const { return CalcResidualStandardError(); }
  /// 1 - ChiSqr / TotalSumOfSquares.
  double RSquare() const { return CalcRSquare(); }
  /// R^2 - (2 / (n - 3)) (1 - R^2).
  double AdjustedRSquare() const { return CalcAdjustedRSquare(); }

  /// Fills the standard errors, t statistics with their two-sided p-values, FStat and
  /// FStatPValue from Estimates, CovMatrix, SampleSize, TotalSumOfSquares and ChiSqr. An ExcZel
  /// of the incomplete beta function becomes System::ArithmeticException with the prefix of
  /// ExceptionPrefixes; the fields not reached by then keep their values.
  void CalcStatistics();

 private:
  double CalcAmplitude() const;
  double CalcPhaseInRadian() const;
  double CalcPhaseInDegree() const;
  double CalcResidualStandardError() const;
  double CalcRSquare() const;
  double CalcAdjustedRSquare() const;
};

}  // namespace ZelLibNet
