#include "zel/regression/line_fit.hpp"

#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "zel/regression/special_functions.hpp"

namespace zel::regression {

namespace {

struct LineFit {
  double a = 0;
  double b = 0;
  double siga = 0;
  double sigb = 0;
  double chi2 = 0;
};

// The standard deviation of point i, by type, so that each source gets its own compiled loops:
// a caller's array, the public weights (<= 0 and NaN become 0.1), or 1 everywhere.
struct GivenDeviations {
  const double* sig;
  double operator()(std::size_t i) const { return sig[i]; }
};
struct ClampedDeviations {
  const double* w;
  double operator()(std::size_t i) const { return w[i] > 0 ? w[i] : 0.1; }
};
struct UnitDeviations {
  double operator()(std::size_t) const { return 1.0; }
};

// Weighted fit with w_i = 1/sig_i^2, in three passes (each needs the result of the previous):
//   ss = sum w_i, sx = sum w_i x_i, sy = sum w_i y_i;
//   t_i = (x_i - sx/ss)/sig_i, st2 = sum t_i^2, b = (sum t_i y_i/sig_i)/st2,
//   a = (sy - sx b)/ss, siga = sqrt((1 + sx^2/(ss st2))/ss), sigb = sqrt(1/st2);
//   chi2 = sum ((y_i - a - b x_i)/sig_i)^2.
template <typename Deviations>
LineFit fit_weighted(const double* x, const double* y, std::size_t n, Deviations sigma) {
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
LineFit fit_unweighted(const double* x, const double* y, std::size_t n) {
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

LineFit fit_vectors(const ZELVec<double>& x, const ZELVec<double>& y, const ZELVec<double>& sig,
                    bool mwt) {
  const std::size_t n = x.size() > 0 ? static_cast<std::size_t>(x.size()) : 0;
  if (!mwt) return fit_unweighted(x.data(), y.data(), n);
  return fit_weighted(x.data(), y.data(), n, GivenDeviations{sig.data()});
}

CFitResult to_record(const LineFit& f) {
  CFitResult r;
  r.Ordinate = f.a;
  r.Slope = f.b;
  r.SigmaOrdinate = f.siga;
  r.SigmaSlope = f.sigb;
  r.chi2 = f.chi2;
  r.Valid = true;
  return r;
}

void require_y(const std::vector<double>& X, const std::vector<double>& Y) {
  if (Y.size() < X.size()) {
    throw std::out_of_range("WeightedLinearRegressionFit: Y is shorter than X");
  }
}

}  // namespace

void linefit(const ZELVec<double>& x, const ZELVec<double>& y, const ZELVec<double>& sig, bool mwt,
             double& a, double& b, double& siga, double& sigb, double& chi2) {
  const LineFit f = fit_vectors(x, y, sig, mwt);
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

CFitResult WeightedLinearRegressionFit(const std::vector<double>& X, const std::vector<double>& Y,
                                       const std::vector<double>& W, bool /*WithStat*/) {
  require_y(X, Y);
  if (!W.empty() && W.size() < X.size()) {
    throw std::out_of_range("WeightedLinearRegressionFit: W is neither empty nor as long as X");
  }
  const std::size_t n = X.size();
  if (W.empty()) return to_record(fit_unweighted(X.data(), Y.data(), n));
  return to_record(fit_weighted(X.data(), Y.data(), n, ClampedDeviations{W.data()}));
}

CFitResult unit_deviation_line_fit(const std::vector<double>& X, const std::vector<double>& Y) {
  require_y(X, Y);
  // A W of X's length is empty for an empty X, which selects the unweighted fit: its sigdat
  // sqrt(0/(0 - 2)) = -0 turns the infinite sigb of the weighted formulas into NaN.
  if (X.empty()) return to_record(fit_unweighted(X.data(), Y.data(), 0));
  return to_record(fit_weighted(X.data(), Y.data(), X.size(), UnitDeviations{}));
}

}  // namespace zel::regression
