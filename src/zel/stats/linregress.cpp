#include "zel/stats/linregress.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "zel/core/numeric_error.hpp"
#include "zel/stats/internal/distributions.hpp"

namespace zel::stats {

namespace {

using internal::Format;

void CheckLine(const char* fn, std::span<const double> x, std::span<const double> y) {
  if (x.size() != y.size()) {
    throw std::invalid_argument(
        Format("%s: x and y must have the same length, got %zu and %zu", fn, x.size(), y.size()));
  }
  if (x.size() < 3) {
    throw std::invalid_argument(Format("%s: at least 3 points are needed, got %zu", fn, x.size()));
  }
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!std::isfinite(x[i]) || !std::isfinite(y[i])) {
      throw std::invalid_argument(Format(
          "%s: data must be finite, got x[%zu] = %.17g, y[%zu] = %.17g", fn, i, x[i], i, y[i]));
    }
  }
  if (std::all_of(x.begin(), x.end(), [&](double v) { return v == x[0]; })) {
    throw std::invalid_argument(Format("%s: x has no spread (every x is %.17g)", fn, x[0]));
  }
}

double Mean(std::span<const double> v) {
  double s = 0;
  for (double e : v)
    s += e;
  return s / static_cast<double>(v.size());
}

}  // namespace

LinregressResult linregress(std::span<const double> x, std::span<const double> y) {
  CheckLine("linregress", x, y);
  const std::size_t n = x.size();
  const double nd = static_cast<double>(n);
  const double xm = Mean(x);
  const double ym = Mean(y);
  // Population (co)variances about the means.
  double sxx = 0;
  double sxy = 0;
  double syy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double dx = x[i] - xm;
    const double dy = y[i] - ym;
    sxx += dx * dx;
    sxy += dx * dy;
    syy += dy * dy;
  }
  if (!std::isfinite(sxx) || !std::isfinite(sxy) || !std::isfinite(syy)) {
    throw numeric_error("linregress: the sums of squares overflow; rescale x or y");
  }
  const double ssxm = sxx / nd;
  const double ssxym = sxy / nd;
  const double ssym = syy / nd;
  if (!(ssxm > 0)) {
    throw std::invalid_argument("linregress: x has no spread (its variance underflows to 0)");
  }
  LinregressResult r;
  const double rden = std::sqrt(ssxm * ssym);
  r.rvalue = rden == 0 ? 0.0 : std::clamp(ssxym / rden, -1.0, 1.0);
  r.slope = ssxym / ssxm;
  r.intercept = ym - r.slope * xm;
  const double df = nd - 2;
  // The residual sum of squares directly, not as (1 - r^2) Syy, which loses digits as |r|
  // approaches 1; t = slope / stderr equals r sqrt(df / (1 - r^2)).
  double ssr = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double e = (y[i] - ym) - r.slope * (x[i] - xm);
    ssr += e * e;
  }
  r.slope_stderr = std::sqrt(ssr / df / sxx);
  r.intercept_stderr = r.slope_stderr * std::sqrt(ssxm + xm * xm);
  const double t = r.slope_stderr > 0 ? r.slope / r.slope_stderr
                                      : (r.slope == 0 ? 0.0 : std::copysign(INFINITY, r.slope));
  r.pvalue = internal::StudentTwoSided(t, df);
  return r;
}

WeightedLinregressResult weighted_linregress(std::span<const double> x, std::span<const double> y,
                                             std::span<const double> sigma, bool absolute_sigma) {
  constexpr const char* fn = "weighted_linregress";
  CheckLine(fn, x, y);
  if (sigma.size() != x.size()) {
    throw std::invalid_argument(
        Format("%s: sigma must be as long as x (%zu), got %zu", fn, x.size(), sigma.size()));
  }
  for (std::size_t i = 0; i < sigma.size(); ++i) {
    if (!(sigma[i] > 0) || !std::isfinite(sigma[i])) {
      throw std::invalid_argument(
          Format("%s: sigma must be finite and > 0, got sigma[%zu] = %.17g", fn, i, sigma[i]));
    }
  }
  const std::size_t n = x.size();
  double sw = 0;
  double swx = 0;
  double swy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = 1 / (sigma[i] * sigma[i]);
    sw += w;
    swx += w * x[i];
    swy += w * y[i];
  }
  const double xm = swx / sw;
  const double ym = swy / sw;
  double sxx = 0;
  double sxy = 0;
  double syy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = 1 / (sigma[i] * sigma[i]);
    const double dx = x[i] - xm;
    const double dy = y[i] - ym;
    sxx += w * dx * dx;
    sxy += w * dx * dy;
    syy += w * dy * dy;
  }
  if (!std::isfinite(sw) || !std::isfinite(sxx) || !std::isfinite(sxy) || !std::isfinite(syy)) {
    throw numeric_error(
        Format("%s: the weighted sums of squares overflow; rescale x, y or sigma", fn));
  }
  if (!(sxx > 0)) {
    throw std::invalid_argument(Format("%s: x has no weighted spread (it underflows to 0)", fn));
  }
  WeightedLinregressResult r;
  r.slope = sxy / sxx;
  r.intercept = ym - r.slope * xm;
  const double rden = std::sqrt(sxx * syy);
  r.rvalue = rden == 0 ? 0.0 : std::clamp(sxy / rden, -1.0, 1.0);
  double chi2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double e = (y[i] - r.intercept - r.slope * x[i]) / sigma[i];
    chi2 += e * e;
  }
  if (!std::isfinite(chi2)) {
    throw numeric_error(Format("%s: chi-square overflows; rescale y or sigma", fn));
  }
  r.chi_square = chi2;
  r.degrees_of_freedom = n - 2;
  const double df = static_cast<double>(n - 2);
  const double s2 = absolute_sigma ? 1.0 : chi2 / df;
  // (X'WX)^-1 about the weighted mean: var(b) = 1/Sxx, var(a) = 1/sw + xm^2/Sxx,
  // cov(a, b) = -xm/Sxx.
  r.slope_stderr = std::sqrt(s2 / sxx);
  r.intercept_stderr = std::sqrt(s2 * (1 / sw + xm * xm / sxx));
  r.covariance = -s2 * xm / sxx;
  const double t = r.slope_stderr > 0 ? r.slope / r.slope_stderr
                                      : (r.slope == 0 ? 0.0 : std::copysign(INFINITY, r.slope));
  r.pvalue = internal::StudentTwoSided(t, df);
  return r;
}

}  // namespace zel::stats
