#pragma once
/// Sigmoid input-output curve fit: start values from the data, Levenberg-Marquardt steps over
/// the Boltzmann or logistic model, convergence on a small chi-square decrease.

#include <cstdint>
#include <vector>

namespace zel::fit {

/// Model code of FitIOCurve; any other value is rejected.
enum class EnFitFunction : std::int32_t { boltzmann = 0, logistic = 1 };

/// Start-value settings of a Boltzmann fit (the logistic fit ignores them).
struct CFitStartParameters {
  /// Estimate the start width dx from the curve shape instead of the X range.
  bool AutoCalcSlope = false;
  /// Points averaged at each end of the data for the plateau start values A1 and A2.
  std::int32_t NumStartEndAverage = 1;
  /// The start width is (X[N-1] - X[0]) / FitWidthFraction.
  std::int32_t FitWidthFraction = 10;
};

/// Fits the Boltzmann model [A1, A2, X0, dx] or the logistic model [A1, A2, X0, p] to the
/// N = X.size() points (X[i], Y[i]) in at most numIterations minimiser steps; all four
/// parameters are free.
///
/// Chi-square is taken with standard deviation 0.1 at every point, so Chisq is 100 times the
/// sum of squared residuals. Converged means one accepted step lowered that chi-square by less
/// than 0.01 (an absolute change, whatever the scale of Y); the first step compares against
/// 1.0, not against the chi-square at the start values.
///
/// Start values. Boltzmann: they always come from the data, whatever FFParam holds on entry.
/// With Param: plateaus A1, A2 the means of the first and last NumStartEndAverage values, X0 =
/// X[N/2], dx = (X[N-1] - X[0]) / FitWidthFraction, or with AutoCalcSlope from the curve shape;
/// a NumStartEndAverage or FitWidthFraction of 0 gives non-finite start values, and the fit
/// then never converges. Without Param (null): plateaus from the first and last N/3 values
/// (0 for N < 3), dx = (X[N-1] - X[0]) / 3. Logistic: the four entry values of FFParam when it
/// holds exactly 4, each replaced where unusable (A1 > A2: both from Y; X0 outside the open
/// range (X[0], X[N-1]): X[N/2]; p = 0: 2), else [Y[0], Y[N-1], X[N/2], 2]. Data with X = 0 or
/// X of both signs make the logistic model throw at once, and the fit fails.
///
/// FFParam on return: the fitted parameters (true); the start values (false, after
/// numIterations steps without convergence, also numIterations <= 0, or after an exception
/// while stepping, which is not passed on); [0, 0, 0, 0] (true) when the covariance of the
/// converged fit is singular. Chisq: chi-square after the last step (1.0 when no step ran,
/// partial when a step threw).
///
/// Returns false at once, touching neither FFParam nor Chisq, when N <= FFParam.size() (so an
/// entry FFParam of 4 values needs N >= 5) or FF is neither model. Throws std::out_of_range
/// "FitIOCurve: Y has fewer elements than X" when Y is shorter than X (a longer Y: the extra
/// values are ignored, except that the automatic width reads the last element of Y), and
/// std::out_of_range "invalid vector<T> subscript" when Param->NumStartEndAverage exceeds N in
/// a Boltzmann fit. std::bad_alloc from allocations outside the steps, and any non-ExcZel
/// exception of the final covariance call, pass to the caller.
bool FitIOCurve(const std::vector<double>& X, const std::vector<double>& Y, EnFitFunction FF,
                const CFitStartParameters* Param, std::vector<double>& FFParam, double& Chisq,
                int numIterations);

}  // namespace zel::fit

using zel::fit::CFitStartParameters;
using zel::fit::EnFitFunction;
using zel::fit::FitIOCurve;
