#pragma once
/// Weighted and unweighted straight-line least squares, y = a + b x.

#include <vector>

#include "zel/core/zel_vec.hpp"

namespace zel::regression {

/// Core result of a straight-line fit. Valid is set once a fit was computed (the evenly spaced
/// fits leave it false when no fit is possible).
struct CFitResult {
  bool Valid = false;
  double Ordinate = 0;       ///< intercept a
  double Slope = 0;          ///< slope b
  double SigmaOrdinate = 0;  ///< standard error of a
  double SigmaSlope = 0;     ///< standard error of b
  double chi2 = 0;           ///< chi-square of the fit
};

/// Fits y = a + b x to the first n = x.size() points. Weighted (mwt true): point i has standard
/// deviation sig[i], chi2 is the weighted sum of squared residuals and the sigmas are those of
/// the given deviations. Unweighted: sig is not read and the sigmas are scaled by the residual
/// scatter sigdat = sqrt(chi2/(n - 2)). y, and sig when weighted, must hold at least n elements
/// (not checked). Degenerate data gives the non-finite numbers of the formulas, never an error:
/// all x equal makes slope and ordinate NaN and the sigmas infinite or NaN; unweighted with
/// n = 2 the sigmas are NaN or infinite (sigdat = 0/0 or x/0); n = 0 gives NaN for the line and
/// the sigmas and chi2 = 0. This form does not evaluate the goodness of fit and never throws.
void linefit(const ZELVec<double>& x, const ZELVec<double>& y, const ZELVec<double>& sig, bool mwt,
             double& a, double& b, double& siga, double& sigb, double& chi2);

/// linefit that also returns the goodness of fit q = gammq((n - 2)/2, chi2/2) of a weighted fit
/// with n > 2 (q = 1 otherwise). Throws ExcZel "a too large, ITMAX too small in routine gser"
/// or "... in gcf" from gammq: for a few hundred points or more with chi2 somewhat below n - 2
/// (at 1000 points for chi2/(n - 2) between about 0.78 and 1), and whenever chi2 is NaN (all x
/// equal with an exact mean). The outputs other than q are written before q is evaluated.
void linefit(const ZELVec<double>& x, const ZELVec<double>& y, const ZELVec<double>& sig, bool mwt,
             double& a, double& b, double& siga, double& sigb, double& chi2, double& q);

/// Straight-line fit of (X[i], Y[i]), i < X.size(). An empty W gives the unweighted fit (sigmas
/// scaled by the residual scatter); otherwise W[i] is the standard deviation of point i, not a
/// multiplicative weight (weight 1/W[i]^2), with values <= 0 and NaN taken as 0.1. WithStat is
/// accepted and not consulted: the sigmas and chi2 are always computed. The goodness of fit is
/// not evaluated, so the fit never fails on its data. Valid is true on return.
/// Throws std::out_of_range when Y is shorter than X, or W is neither empty nor at least as long
/// as X; extra elements of Y and W are ignored.
CFitResult WeightedLinearRegressionFit(const std::vector<double>& X, const std::vector<double>& Y,
                                       const std::vector<double>& W, bool WithStat);

/// WeightedLinearRegressionFit with a W of X's length filled with 1.0, without building W: bit
/// for bit that result for every length, including 0 (where such a W is empty, so the
/// unweighted branch applies). Throws std::out_of_range when Y is shorter than X.
CFitResult unit_deviation_line_fit(const std::vector<double>& X, const std::vector<double>& Y);

}  // namespace zel::regression

using zel::regression::CFitResult;
using zel::regression::WeightedLinearRegressionFit;

namespace ZEL {
using zel::regression::linefit;
}  // namespace ZEL
