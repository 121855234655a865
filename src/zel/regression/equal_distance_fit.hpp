#pragma once
/// Straight-line fits of evenly spaced samples, and mean and standard deviation helpers.
/// Nothing here throws except MeanAndStdDevRange for a range beyond its data.

#include <vector>

#include "zel/regression/line_fit.hpp"

namespace zel::regression {

/// Mean and sample standard deviation (n - 1 denominator) over Count elements.
struct CMeanStdDev {
  double Mean = 0;
  double StdDev = 0;  ///< 0 when not computed
  int Count = 0;
};

/// Unweighted fit of Y[i] at x_i = i * dx. Valid is false, with all five numbers 0, for fewer
/// than two samples or a zero spread of the x_i (dx = 0). With WithStat false only Ordinate
/// and Slope are computed; otherwise the sigmas are scaled by sqrt(chi2/(n - 2)), and are 0 for
/// two samples.
CFitResult EqualDistanceLinearRegressionFit(const std::vector<double>& Y, double dx, bool WithStat);

/// EqualDistanceLinearRegressionFit of Y[i] at x_i = x0 + i * dx: the grid fit with its
/// ordinate moved to x = 0. SigmaOrdinate stays that of the grid fit (the value at x0).
CFitResult EqualDistanceLinearRegressionFitOffset(const std::vector<double>& Y, double x0,
                                                  double dx, bool WithStat);

/// Mean and standard deviation of data; both 0 for an empty sequence, StdDev 0 for one value.
CMeanStdDev MeanAndStdDev(const std::vector<double>& data);

/// Mean and standard deviation of ints; the sum is formed exactly in 64 bits.
CMeanStdDev MeanAndStdDev(const std::vector<int>& data);

/// Mean, and with withStdDev the standard deviation, of data[first ... last], where last is an
/// exclusive end when it equals data.size() and the inclusive last index otherwise. A range
/// that comes out empty or negative reads nothing (Count is its length, Mean and StdDev are the
/// formulas' zeros). Throws std::out_of_range when a non-empty range reaches beyond the data.
CMeanStdDev MeanAndStdDevRange(const std::vector<int>& data, int first, int last, bool withStdDev);

/// sqrt(x) for x >= 0; 0 for negative x and NaN.
double SqrtOrZero(double x);

}  // namespace zel::regression

using zel::regression::CMeanStdDev;
using zel::regression::EqualDistanceLinearRegressionFit;
using zel::regression::EqualDistanceLinearRegressionFitOffset;
using zel::regression::MeanAndStdDev;
using zel::regression::MeanAndStdDevRange;
using zel::regression::SqrtOrZero;
