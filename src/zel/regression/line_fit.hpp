#pragma once
/// Weighted and unweighted straight-line least squares, y = a + b x.

#include <vector>

#include "zel/core/zel_vec.hpp"

/// Core result of a straight-line fit. Valid is set once a fit was computed.
struct CFitResult {
  bool Valid = false;
  double Ordinate = 0;       ///< intercept a
  double Slope = 0;          ///< slope b
  double SigmaOrdinate = 0;  ///< standard error of a
  double SigmaSlope = 0;     ///< standard error of b
  double chi2 = 0;           ///< chi-square of the fit
};

namespace ZEL {

/// Fits y = a + b x to the first n = x.size() points. Weighted (mwt true): point i has standard
/// deviation sig[i], chi2 is the weighted sum of squared residuals and the sigmas are those of
/// the given deviations. Unweighted: sig is not read and the sigmas are scaled by the residual
/// scatter sqrt(chi2/(n - 2)). y, and sig when weighted, must hold at least n elements.
/// Degenerate data (all x equal, n < 3 unweighted) gives the non-finite numbers of the formulas.
/// This form does not evaluate the goodness of fit and never throws.
void linefit(const ZELVec<double>& x, const ZELVec<double>& y, const ZELVec<double>& sig, bool mwt,
             double& a, double& b, double& siga, double& sigb, double& chi2);

/// linefit that also returns the goodness of fit q = gammq((n - 2)/2, chi2/2) of a weighted fit
/// with n > 2 (q = 1 otherwise). Throws the ExcZel errors of gammq, which arise for a few
/// hundred points with chi2 somewhat below n - 2, and for a NaN chi2.
void linefit(const ZELVec<double>& x, const ZELVec<double>& y, const ZELVec<double>& sig, bool mwt,
             double& a, double& b, double& siga, double& sigb, double& chi2, double& q);

}  // namespace ZEL

/// Straight-line fit of (X[i], Y[i]), i < X.size(). An empty W gives the unweighted fit (sigmas
/// scaled by the residual scatter); otherwise W[i] is the standard deviation of point i, with
/// values <= 0 and NaN taken as 0.1. WithStat is accepted and not consulted. Valid is true on
/// return. Throws std::out_of_range when Y is shorter than X or W is neither empty nor at
/// least as long as X; extra elements are ignored.
CFitResult WeightedLinearRegressionFit(const std::vector<double>& X, const std::vector<double>& Y,
                                       const std::vector<double>& W, bool WithStat);

namespace zel::detail {

/// WeightedLinearRegressionFit with every standard deviation 1, without building the weights:
/// bit for bit the result of a W of X's length filled with 1.0.
CFitResult UnitDeviationLinearRegressionFit(const std::vector<double>& X,
                                            const std::vector<double>& Y);

}  // namespace zel::detail
