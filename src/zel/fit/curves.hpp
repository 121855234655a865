#pragma once
/// Sigmoid curve synthesis and sample grids.
///
/// Parameter vectors: Boltzmann [A1, A2, X0, dx], y = A1 + (A2 - A1) / (1 + exp(-(x - X0)/dx));
/// logistic [A1, A2, X0, p], y = A2 + (A1 - A2) / (1 + (x/X0)^p). No range checks and no ExcZel:
/// infinities and NaN from the arithmetic are returned as they arise (dx = 0 gives A2 above X0,
/// A1 below it and NaN at X0; X0 = 0 in the logistic curve gives NaN at x = 0; a negative x/X0
/// with a non-integer p gives NaN). A parameter vector of fewer than four values throws
/// std::out_of_range, naming the routine, when it would be read. Every routine throws
/// std::bad_alloc when its result cannot be allocated.

#include <vector>

namespace zel::fit {

/// The Boltzmann curve at every element of X, in order. Param is read once per element, so an
/// empty X gives an empty result and never reads Param. Throws std::out_of_range for a Param of
/// fewer than 4 values and a nonempty X.
std::vector<double> GetBoltzmannCurve(const std::vector<double>& X,
                                      const std::vector<double>& Param);

/// The logistic curve at every element of X, in order. Param is read once, also for an empty X,
/// so a Param of fewer than 4 values throws std::out_of_range whatever X holds.
std::vector<double> GetLogisticCurve(const std::vector<double>& X,
                                     const std::vector<double>& Param);

/// samplingCount + 1 values i*step + lower, step = (upper - lower)/samplingCount, where lower is
/// 0 when firstXIsZero (lowerLimit is then ignored), else lowerLimit. The last value may differ
/// from upperLimit in its last bits. samplingCount 0 gives one NaN; a negative samplingCount an
/// empty vector. Throws only std::bad_alloc.
std::vector<double> GetEqualDistanceValues(double lowerLimit, double upperLimit, int samplingCount,
                                           bool firstXIsZero);

/// samplingCount + 1 values 10^(i*step + log10(lowerLimit)), evenly spaced in log10 up to
/// upperLimit. A lowerLimit <= 0 gives non-finite values (nothing is rejected); samplingCount 0
/// gives one NaN, a negative one an empty vector. Throws only std::bad_alloc.
std::vector<double> GetLogXValues(double lowerLimit, double upperLimit, int samplingCount);

/// The Boltzmann curve at one x. Throws std::out_of_range for a Param of fewer than 4 values.
double GetBoltzmannValue(double x, const std::vector<double>& Param);

/// dy/dx of the logistic curve at X0: (A2 - A1) * p / (X0 * 4). Throws std::out_of_range for a
/// Param of fewer than 4 values.
double GetLogisticSlopeAtCenter(const std::vector<double>& Param);

/// First X[i] at which the logistic curve passes half way from A1 to A2 (above half when
/// A2 > A1, below it otherwise; so A1 = A2 finds none). Returns false and leaves x and y alone
/// when there is none. Throws std::out_of_range for a Param of fewer than 4 values.
bool FindLogisticHalfLevelCrossing(const std::vector<double>& X, const std::vector<double>& Param,
                                   double& x, double& y);

}  // namespace zel::fit

using zel::fit::FindLogisticHalfLevelCrossing;
using zel::fit::GetBoltzmannCurve;
using zel::fit::GetBoltzmannValue;
using zel::fit::GetEqualDistanceValues;
using zel::fit::GetLogisticCurve;
using zel::fit::GetLogisticSlopeAtCenter;
using zel::fit::GetLogXValues;
