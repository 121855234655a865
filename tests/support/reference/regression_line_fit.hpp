#pragma once
// Plain straight-line least squares, step by step in the documented evaluation order: the oracle
// of the line-fit differential tests. Inputs are assumed to have consistent lengths.

#include <vector>

#include "zel/core/zel_vec.hpp"
#include "zel/regression/line_fit.hpp"

namespace zel_test::reference {

/// The five numbers of a straight-line fit and the goodness of fit q.
struct LineFitNumbers {
  double a = 0;
  double b = 0;
  double siga = 0;
  double sigb = 0;
  double chi2 = 0;
  double q = 1;
};

/// linefit over x, y (and sig when mwt). With `evaluate_q` the weighted branch with n > 2 sets
/// q = gammq((n - 2)/2, chi2/2) (and throws its ExcZel errors); otherwise q stays 1.
LineFitNumbers linefit(const ZELVec<double>& x, const ZELVec<double>& y, const ZELVec<double>& sig,
                       bool mwt, bool evaluate_q);

/// The core entry: copies X and Y, maps W to deviations (<= 0 and NaN become 0.1; empty W is the
/// unweighted fit) and packs linefit's numbers (q not evaluated) into the record.
CFitResult WeightedLinearRegressionFit(const std::vector<double>& X, const std::vector<double>& Y,
                                       const std::vector<double>& W);

/// The public unweighted fit: a W of X's length filled with 1.0, then the weighted entry.
CFitResult LinearRegressionFit(const std::vector<double>& X, const std::vector<double>& Y);

/// Unweighted fit of Y[i] at x_i = (double)i * dx, with the cleared record for n < 2 or st2 = 0.
CFitResult EqualDistanceLinearRegressionFit(const std::vector<double>& Y, double dx, bool WithStat);

/// The grid fit with its ordinate moved to x = 0: Ordinate - x0 * Slope.
CFitResult EqualDistanceLinearRegressionFitOffset(const std::vector<double>& Y, double x0,
                                                  double dx, bool WithStat);

}  // namespace zel_test::reference
