#include "zel/regression/line_fit.hpp"

#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "zel/regression/special_functions.hpp"

namespace {

struct LineFit {
  double a = 0;
  double b = 0;
  double siga = 0;
  double sigb = 0;
  double chi2 = 0;
};

// Weighted fit with w_i = 1/sig_i^2, in three passes (each needs the result of the previous):
//   ss = sum w_i, sx = sum w_i x_i, sy = sum w_i y_i;
//   t_i = (x_i - sx/ss)/sig_i, st2 = sum t_i^2, b = (sum t_i y_i/sig_i)/st2,
//   a = (sy - sx b)/ss, siga = sqrt((1 + sx^2/(ss st2))/ss), sigb = sqrt(1/st2);
//   chi2 = sum ((y_i - a - b x_i)/sig_i)^2.
// `sigma(i)` yields sig_i, so the deviations need not be stored.
template <typename Sigma>
LineFit FitWeighted(const double* x, const double* y, std::size_t n, Sigma sigma) {
  LineFit r;
  double ss = 0;
  double sx = 0;
  double sy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double s = sigma(i);
    const double wt = 1 / (s * s);
    ss = ss + wt;
    sx = sx + x[i] * wt;
    sy = sy + y[i] * wt;
  }
  const double sxoss = sx / ss;
  double st2 = 0;
  double b = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double s = sigma(i);
    const double t = (x[i] - sxoss) / s;
    st2 = st2 + t * t;
    b = b + t * y[i] / s;
  }
  b = b / st2;
  r.b = b;
  r.a = (sy - sx * b) / ss;
  r.siga = std::sqrt((1 + sx * sx / (ss * st2)) / ss);
  r.sigb = std::sqrt(1 / st2);
  double chi2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double e = (y[i] - r.a - b * x[i]) / sigma(i);
    chi2 = chi2 + e * e;
  }
  r.chi2 = chi2;
  return r;
}

// Unweighted fit: as the weighted one with sig_i = 1 and ss = n, then both sigmas scaled by
// sigdat = sqrt(chi2/(n - 2)).
LineFit FitUnweighted(const double* x, const double* y, std::size_t n) {
  LineFit r;
  double sx = 0;
  double sy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sx = sx + x[i];
    sy = sy + y[i];
  }
  const double ss = static_cast<double>(n);
  const double sxoss = sx / ss;
  double st2 = 0;
  double b = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = x[i] - sxoss;
    st2 = st2 + t * t;
    b = b + t * y[i];
  }
  b = b / st2;
  r.b = b;
  r.a = (sy - sx * b) / ss;
  r.siga = std::sqrt((1 + sx * sx / (ss * st2)) / ss);
  r.sigb = std::sqrt(1 / st2);
  double chi2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double e = y[i] - r.a - b * x[i];
    chi2 = chi2 + e * e;
  }
  r.chi2 = chi2;
  const double sigdat = std::sqrt(chi2 / (ss - 2));
  r.siga = r.siga * sigdat;
  r.sigb = r.sigb * sigdat;
  return r;
}

LineFit FitVectors(const ZELVec<double>& x, const ZELVec<double>& y, const ZELVec<double>& sig,
                   bool mwt) {
  const std::size_t n = x.size() > 0 ? static_cast<std::size_t>(x.size()) : 0;
  if (!mwt) return FitUnweighted(x.data(), y.data(), n);
  const double* s = sig.data();
  return FitWeighted(x.data(), y.data(), n, [s](std::size_t i) { return s[i]; });
}

CFitResult ToRecord(const LineFit& f) {
  CFitResult r;
  r.Ordinate = f.a;
  r.Slope = f.b;
  r.SigmaOrdinate = f.siga;
  r.SigmaSlope = f.sigb;
  r.chi2 = f.chi2;
  r.Valid = true;
  return r;
}

void RequireY(const std::vector<double>& X, const std::vector<double>& Y) {
  if (Y.size() < X.size()) {
    throw std::out_of_range("WeightedLinearRegressionFit: Y is shorter than X");
  }
}

}  // namespace

namespace ZEL {

void linefit(const ZELVec<double>& x, const ZELVec<double>& y, const ZELVec<double>& sig, bool mwt,
             double& a, double& b, double& siga, double& sigb, double& chi2) {
  const LineFit f = FitVectors(x, y, sig, mwt);
  a = f.a;
  b = f.b;
  siga = f.siga;
  sigb = f.sigb;
  chi2 = f.chi2;
}

void linefit(const ZELVec<double>& x, const ZELVec<double>& y, const ZELVec<double>& sig, bool mwt,
             double& a, double& b, double& siga, double& sigb, double& chi2, double& q) {
  linefit(x, y, sig, mwt, a, b, siga, sigb, chi2);
  q = 1;
  const double n = x.size();
  if (mwt && n > 2) q = gammq(0.5 * (n - 2), 0.5 * chi2);
}

}  // namespace ZEL

CFitResult WeightedLinearRegressionFit(const std::vector<double>& X, const std::vector<double>& Y,
                                       const std::vector<double>& W, bool /*WithStat*/) {
  RequireY(X, Y);
  if (!W.empty() && W.size() < X.size()) {
    throw std::out_of_range("WeightedLinearRegressionFit: W is neither empty nor as long as X");
  }
  const std::size_t n = X.size();
  if (W.empty()) return ToRecord(FitUnweighted(X.data(), Y.data(), n));
  // W[i] is the standard deviation of point i; zero, negative and NaN count as 0.1.
  const double* w = W.data();
  return ToRecord(FitWeighted(X.data(), Y.data(), n, [w](std::size_t i) {
    const double s = w[i];
    return s > 0 ? s : 0.1;
  }));
}

namespace zel::detail {

CFitResult UnitDeviationLinearRegressionFit(const std::vector<double>& X,
                                            const std::vector<double>& Y) {
  RequireY(X, Y);
  // A W of X's length is empty for an empty X, which selects the unweighted fit: its sigdat
  // sqrt(0/(0 - 2)) = -0 turns the infinite sigb of the weighted formulas into NaN.
  if (X.empty()) return ToRecord(FitUnweighted(X.data(), Y.data(), 0));
  return ToRecord(FitWeighted(X.data(), Y.data(), X.size(), [](std::size_t) { return 1.0; }));
}

}  // namespace zel::detail
