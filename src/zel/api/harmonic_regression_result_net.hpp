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
  /// Zero-filled arrays of three values, zero scalars, an absent CovMatrix. Throws only
  /// std::bad_alloc.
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

  /// Estimates[0], [1] and [2]. Throw System::IndexOutOfRangeException when Estimates is shorter.
  double EstIntercept() const;
  double EstSinCoeff() const;
  double EstCosCoeff() const;
  /// The stored arrays themselves (not copies): writing into them changes what the next read
  /// returns. Throw nothing.
  std::vector<double>& StdError() { return stdError; }
  const std::vector<double>& StdError() const { return stdError; }
  std::vector<double>& TStatistic() { return tStatistic; }
  const std::vector<double>& TStatistic() const { return tStatistic; }
  std::vector<double>& PValue() { return pValue; }
  const std::vector<double>& PValue() const { return pValue; }
  /// sqrt(c2^2 + c1^2), computed on every read from Estimates (as are the properties below).
  /// Throws System::IndexOutOfRangeException when Estimates holds fewer than 3 values.
  double Amplitude() const { return CalcAmplitude(); }
  /// atan(c2 / c1), the phase phi of c0 + A sin(2 pi X/P + phi) by the one-argument arctangent,
  /// so folded into [-pi/2, pi/2]: with a negative sine coefficient c1 the true phase is pi away
  /// (Amplitude stays non-negative); c1 = 0 gives +-pi/2 and c1 = c2 = 0 NaN. Throws as
  /// Amplitude.
  double PhaseInRadian() const { return CalcPhaseInRadian(); }
  /// (PhaseInRadian() 180) / pi, so folded into [-90, 90] degrees. Throws as Amplitude.
  double PhaseInDegree() const { return CalcPhaseInDegree(); }
  /// sqrt(ChiSqr / (n - 3)), n - 3 formed in int32 (wrapping) then converted: infinite or NaN
  /// for n <= 3. Throws nothing.
  double ResidualStandardError() const { return CalcResidualStandardError(); }
  /// 1 - ChiSqr / TotalSumOfSquares. Throws nothing.
  double RSquare() const { return CalcRSquare(); }
  /// R^2 - (2 / (n - 3)) (1 - R^2), n - 3 as in ResidualStandardError. Throws nothing.
  double AdjustedRSquare() const { return CalcAdjustedRSquare(); }

  /// Fills the standard errors, t statistics with their two-sided p-values, FStat and
  /// FStatPValue from Estimates, CovMatrix, SampleSize, TotalSumOfSquares and ChiSqr, with
  /// nu = n - 3: se = sqrt(CovMatrix(i, i)); when se > 0, t = c / se and
  /// p = I_{nu/(nu+t^2)}(nu/2, 1/2), else (zero, negative or NaN variance) t = +inf and p = 0,
  /// whatever the estimate; FStat = (TSS / ChiSqr - 1) nu/2 and FStatPValue = I_{nu/(nu+2F)}(nu/2,
  /// 1). Throws System::NullReferenceException when CovMatrix is absent (a default object),
  /// System::IndexOutOfRangeException when it or an array is too small, and
  /// System::ArithmeticException ExceptionPrefixes::ZelLib + the incomplete beta function's text
  /// when a p-value cannot be evaluated (nu = 0, NaN arguments); the fields not reached by then
  /// keep their values.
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
