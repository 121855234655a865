#pragma once
/// Sigmoid input-output curve fit: start values from the data, Levenberg-Marquardt steps over
/// the Boltzmann or logistic model, convergence on a small chi-square decrease.

#include <cstdint>
#include <vector>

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
/// N = X.size() points (X[i], Y[i]), every point with standard deviation 0.1, in at most
/// numIterations minimiser steps. Converged means one accepted step lowered chi-square by less
/// than 0.01.
///
/// FFParam: on entry optional logistic start values (used when it holds exactly 4), on return
/// the fitted parameters (true), or the start values (false after stepping or after an
/// exception while stepping, which is not passed on). A singular covariance after convergence
/// returns true with [0, 0, 0, 0]. Chisq: chi-square of the returned fit. Param may be null (the
/// Boltzmann start values then come from the data alone).
///
/// Returns false at once, touching neither FFParam nor Chisq, when N <= FFParam.size() or FF is
/// neither model. Throws std::out_of_range when Y has fewer elements than X, or when
/// Param->NumStartEndAverage exceeds N ("invalid vector<T> subscript").
bool FitIOCurve(const std::vector<double>& X, const std::vector<double>& Y, EnFitFunction FF,
                const CFitStartParameters* Param, std::vector<double>& FFParam, double& Chisq,
                int numIterations);
