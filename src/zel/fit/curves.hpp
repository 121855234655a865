#pragma once
/// Sigmoid curve synthesis and sample grids.
///
/// Parameter vectors: Boltzmann [A1, A2, X0, dx], y = A1 + (A2 - A1) / (1 + exp(-(x - X0)/dx));
/// logistic [A1, A2, X0, p], y = A2 + (A1 - A2) / (1 + (x/X0)^p). No range checks: infinities
/// and NaN from the arithmetic are returned as they arise. A parameter vector of fewer than four
/// values throws std::out_of_range when it would be read.

#include <vector>

/// The Boltzmann curve at every element of X, in order. Param is read once per element.
std::vector<double> GetBoltzmannCurve(const std::vector<double>& X,
                                      const std::vector<double>& Param);

/// The logistic curve at every element of X, in order. Param is read once, also for an empty X.
std::vector<double> GetLogisticCurve(const std::vector<double>& X,
                                     const std::vector<double>& Param);

/// samplingCount + 1 values i*step + lower, step = (upper - lower)/samplingCount, where lower is
/// 0 when firstXIsZero, else lowerLimit. Empty for a negative samplingCount.
std::vector<double> GetEqualDistanceValues(double lowerLimit, double upperLimit, int samplingCount,
                                           bool firstXIsZero);

/// samplingCount + 1 values 10^(i*step + log10(lowerLimit)), evenly spaced in log10.
std::vector<double> GetLogXValues(double lowerLimit, double upperLimit, int samplingCount);

/// The Boltzmann curve at one x.
double GetBoltzmannValue(double x, const std::vector<double>& Param);

/// dy/dx of the logistic curve at X0: (A2 - A1) * p / (X0 * 4).
double GetLogisticSlopeAtCenter(const std::vector<double>& Param);

/// First X[i] at which the logistic curve passes half way from A1 to A2 (above half when
/// A2 > A1, below it otherwise). Returns false and leaves x and y alone when there is none.
bool FindLogisticHalfLevelCrossing(const std::vector<double>& X, const std::vector<double>& Param,
                                   double& x, double& y);
