/*
 * Fits straight lines by least squares, either to given x values or to a uniform grid. The entries
 * with an x vector copy their input, turn W into deviations and leave the arithmetic to linefit.
 * The grid entry forms its own sums from i * dx, and the offset variant corrects only the ordinate
 * of that result.
 */
#include "support/reference/regression_line_fit.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "zel/regression/special_functions.hpp"

namespace zel_test::reference {

LineFitNumbers linefit(const ZELVec<double>& x, const ZELVec<double>& y, const ZELVec<double>& sig,
                       bool mwt, bool evaluate_q) {
  LineFitNumbers r;
  const int n = x.size();
  // 1.
  double b = 0.0;
  // 2.
  double ss = 0.0;
  double sx = 0.0;
  double sy = 0.0;
  if (mwt) {
    for (int i = 0; i < n; ++i) {
      const double wt = 1.0 / (sig[i] * sig[i]);
      ss += wt;
      sx += x[i] * wt;
      sy += y[i] * wt;
    }
  } else {
    for (int i = 0; i < n; ++i) {
      sx += x[i];
      sy += y[i];
    }
    ss = n;
  }
  // 3.
  const double sxoss = sx / ss;
  // 4.
  double st2 = 0.0;
  // Centring x on its mean makes the slope a plain quotient b / st2. For unweighted x = 0, 1, 2
  // and y = 1, 3, 5, st2 is 2 and b is (-1 + 5) / 2 = 2, and the intercept becomes (9 - 3 * 2) / 3
  // = 1.
  if (mwt) {
    for (int i = 0; i < n; ++i) {
      const double t = (x[i] - sxoss) / sig[i];
      st2 += t * t;
      b += t * y[i] / sig[i];
    }
  } else {
    for (int i = 0; i < n; ++i) {
      const double t = x[i] - sxoss;
      st2 += t * t;
      b += t * y[i];
    }
  }
  // 5.
  b /= st2;
  const double a = (sy - sx * b) / ss;
  double siga = std::sqrt((1.0 + sx * sx / (ss * st2)) / ss);
  double sigb = std::sqrt(1.0 / st2);
  // 6.
  double chi2 = 0.0;
  double q = 1.0;
  if (!mwt) {
    // 7.
    for (int i = 0; i < n; ++i)
      chi2 += (y[i] - a - b * x[i]) * (y[i] - a - b * x[i]);
    // Without deviations the noise is estimated from the residuals, over n - 2 because two
    // parameters were fitted. The errors so far assume unit deviation, hence the scaling.
    const double sigdat = std::sqrt(chi2 / (n - 2));
    siga *= sigdat;
    sigb *= sigdat;
  } else {
    // 8.
    for (int i = 0; i < n; ++i)
      chi2 += ((y[i] - a - b * x[i]) / sig[i]) * ((y[i] - a - b * x[i]) / sig[i]);
    // The condition n > 2 keeps the first argument of gammq at 0.5 or more.
    if (evaluate_q && n > 2) q = ZEL::gammq(0.5 * (n - 2), 0.5 * chi2);
  }
  r.a = a;
  r.b = b;
  r.siga = siga;
  r.sigb = sigb;
  r.chi2 = chi2;
  r.q = q;
  return r;
}

CFitResult WeightedLinearRegressionFit(const std::vector<double>& X, const std::vector<double>& Y,
                                       const std::vector<double>& W) {
  // 1.
  CFitResult record;
  record.Valid = false;
  record.Ordinate = record.Slope = record.SigmaOrdinate = record.SigmaSlope = record.chi2 = 0;
  // 2.
  const int n = static_cast<int>(X.size());
  ZELVec<double> x(n);
  ZELVec<double> y(n);
  for (int i = 0; i < n; ++i) {
    x[i] = X[static_cast<std::size_t>(i)];
    y[i] = Y[static_cast<std::size_t>(i)];
  }
  // 3. and 4.
  const bool mwt = !W.empty();
  ZELVec<double> sig(mwt ? n : 0);
  if (mwt) {
    for (int i = 0; i < n; ++i) {
      const double w = W[static_cast<std::size_t>(i)];
      // Entries of W act as deviations, not as weights: a 2 enters the sums of linefit as 1/4. The
      // replacement also keeps zero out of those divisions.
      sig[i] = w > 0 ? w : 0.1;
    }
  }
  // 5.
  const LineFitNumbers f = linefit(x, y, sig, mwt, false);
  record.Ordinate = f.a;
  record.Slope = f.b;
  record.SigmaOrdinate = f.siga;
  record.SigmaSlope = f.sigb;
  record.chi2 = f.chi2;
  record.Valid = true;
  return record;
}

CFitResult LinearRegressionFit(const std::vector<double>& X, const std::vector<double>& Y) {
  // For non-empty input the unit deviations select the weighted branch, so the parameter errors
  // are not rescaled by the residual scatter as they are with an empty W.
  const std::vector<double> W(X.size(), 1.0);
  return WeightedLinearRegressionFit(X, Y, W);
}

CFitResult EqualDistanceLinearRegressionFit(const std::vector<double>& Y, double dx,
                                            bool WithStat) {
  // 1.
  CFitResult r;
  // 2.
  const std::uint64_t count = Y.size();
  if (count < 2) return r;
  const double n = static_cast<double>(count);
  // 3.
  double sx = 0.0;
  double sy = 0.0;
  for (std::uint64_t i = 0; i < count; ++i) {
    sx += static_cast<double>(i) * dx;
    sy += Y[i];
  }
  const double sxoss = sx / n;
  // 4.
  double st2 = 0.0;
  double sty = 0.0;
  for (std::uint64_t i = 0; i < count; ++i) {
    st2 += (static_cast<double>(i) * dx - sxoss) * (static_cast<double>(i) * dx - sxoss);
    sty += (static_cast<double>(i) * dx - sxoss) * Y[i];
  }
  // 5.
  if (st2 == 0) return r;
  // 6.
  r.Valid = true;
  // st2 is nonzero here; dx = 0, for instance, puts all points at the same x and has already
  // returned.
  r.Slope = sty / st2;
  r.Ordinate = (sy - sx * r.Slope) / n;
  // 7.
  if (!WithStat) return r;
  // 8.
  r.SigmaOrdinate = std::sqrt((1.0 + sx * sx / (n * st2)) / n);
  r.SigmaSlope = std::sqrt(1.0 / st2);
  for (std::uint64_t i = 0; i < count; ++i) {
    const double e = (Y[i] - r.Ordinate) - (static_cast<double>(i) * dx) * r.Slope;
    r.chi2 += e * e;
  }
  // 9.
  const double sigdat = count != 2 ? std::sqrt(r.chi2 / (n - 2)) : 0.0;
  // Two points are met exactly and leave no degree of freedom, so sigdat is 0 and both errors
  // become 0 instead of the result of 0 / 0.
  r.SigmaSlope *= sigdat;
  r.SigmaOrdinate *= sigdat;
  return r;
}

CFitResult EqualDistanceLinearRegressionFitOffset(const std::vector<double>& Y, double x0,
                                                  double dx, bool WithStat) {
  CFitResult r = EqualDistanceLinearRegressionFit(Y, dx, WithStat);
  // The slope does not depend on the origin. With slope 2, ordinate 5 and x0 = 3, the value at x =
  // 0 is 5 - 3 * 2 = -1.
  r.Ordinate = r.Ordinate - x0 * r.Slope;
  return r;
}

}  // namespace zel_test::reference
