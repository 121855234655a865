#include "zel/stats/linregress.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "zel/core/internal/distributions.hpp"
#include "zel/core/numeric_error.hpp"
#include "zel/stats/internal/messages.hpp"

namespace zel::stats {

namespace {

using internal::Format;

// Checks the data of a line: equal lengths, at least 3 points, every value finite, and some
// spread in x. Throws std::invalid_argument naming the routine and the value.
void check_line(const char* fn, std::span<const double> x, std::span<const double> y) {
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

// Arithmetic mean, summed in index order.
double mean(std::span<const double> v) {
  double s = 0;
  for (double e : v)
    s += e;
  return s / static_cast<double>(v.size());
}

// Checks sigma beside the line's data: as long as x, every element finite and > 0. Throws
// std::invalid_argument naming the element.
void check_sigma(const char* fn, std::span<const double> x, std::span<const double> sigma) {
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
}

// Weighted sums about the weighted means, w_i = 1 / sigma_i^2.
struct WeightedMoments {
  double sw;   // sum w_i
  double xm;   // sum w_i x_i / sw
  double ym;   // sum w_i y_i / sw
  double sxx;  // sum w_i (x_i - xm)^2
  double sxy;  // sum w_i (x_i - xm) (y_i - ym)
  double syy;  // sum w_i (y_i - ym)^2
};

// The weighted means, then the weighted sums of squares and products about them (two passes).
// Throws zel::numeric_error when a sum overflows, std::invalid_argument when Sxx underflows to 0.
WeightedMoments weighted_moments(const char* fn, std::span<const double> x,
                                 std::span<const double> y, std::span<const double> sigma) {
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
  WeightedMoments m{sw, swx / sw, swy / sw, 0, 0, 0};
  for (std::size_t i = 0; i < n; ++i) {
    const double w = 1 / (sigma[i] * sigma[i]);
    const double dx = x[i] - m.xm;
    const double dy = y[i] - m.ym;
    m.sxx += w * dx * dx;
    m.sxy += w * dx * dy;
    m.syy += w * dy * dy;
  }
  if (!std::isfinite(m.sw) || !std::isfinite(m.sxx) || !std::isfinite(m.sxy) ||
      !std::isfinite(m.syy)) {
    throw numeric_error(
        Format("%s: the weighted sums of squares overflow; rescale x, y or sigma", fn));
  }
  if (!(m.sxx > 0)) {
    throw std::invalid_argument(Format("%s: x has no weighted spread (it underflows to 0)", fn));
  }
  return m;
}

// chi^2 = sum ((y_i - a - b x_i) / sigma_i)^2 of the line a + b x. Throws zel::numeric_error
// when it overflows.
double chi_square(const char* fn, std::span<const double> x, std::span<const double> y,
                  std::span<const double> sigma, double a, double b) {
  double chi2 = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double e = (y[i] - a - b * x[i]) / sigma[i];
    chi2 += e * e;
  }
  if (!std::isfinite(chi2)) {
    throw numeric_error(Format("%s: chi-square overflows; rescale y or sigma", fn));
  }
  return chi2;
}

// Standard errors, covariance and p of the weighted line in r (slope, intercept set), with
// s^2 = 1 (absolute sigma) or chi^2 / (n - 2). (X'WX)^-1 about the weighted mean: var(b) =
// 1/Sxx, var(a) = 1/sw + xm^2/Sxx, cov(a, b) = -xm/Sxx, each times s^2; p is the two-sided
// Student p of t = b / se(b) on n - 2 degrees of freedom.
void weighted_line_statistics(WeightedLinregressResult& r, const WeightedMoments& m,
                              bool absolute_sigma) {
  const double df = static_cast<double>(r.degrees_of_freedom);
  const double s2 = absolute_sigma ? 1.0 : r.chi_square / df;
  r.slope_stderr = std::sqrt(s2 / m.sxx);
  r.intercept_stderr = std::sqrt(s2 * (1 / m.sw + m.xm * m.xm / m.sxx));
  r.covariance = -s2 * m.xm / m.sxx;
  const double t = r.slope_stderr > 0 ? r.slope / r.slope_stderr
                                      : (r.slope == 0 ? 0.0 : std::copysign(INFINITY, r.slope));
  r.pvalue = detail::student_t_two_sided("linregress", t, df);
}

}  // namespace

LinregressResult linregress(std::span<const double> x, std::span<const double> y) {
  check_line("linregress", x, y);
  const std::size_t n = x.size();
  const double nd = static_cast<double>(n);
  const double xm = mean(x);
  const double ym = mean(y);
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
  r.pvalue = detail::student_t_two_sided("weighted_linregress", t, df);
  return r;
}

// Weighted least-squares line: check, weighted moments, the line and its correlation, chi^2,
// then the standard errors and p.
WeightedLinregressResult weighted_linregress(std::span<const double> x, std::span<const double> y,
                                             std::span<const double> sigma, bool absolute_sigma) {
  constexpr const char* fn = "weighted_linregress";
  check_line(fn, x, y);
  check_sigma(fn, x, sigma);
  const WeightedMoments m = weighted_moments(fn, x, y, sigma);
  WeightedLinregressResult r;
  r.slope = m.sxy / m.sxx;
  r.intercept = m.ym - r.slope * m.xm;
  const double rden = std::sqrt(m.sxx * m.syy);
  r.rvalue = rden == 0 ? 0.0 : std::clamp(m.sxy / rden, -1.0, 1.0);
  r.chi_square = chi_square(fn, x, y, sigma, r.intercept, r.slope);
  r.degrees_of_freedom = x.size() - 2;
  weighted_line_statistics(r, m, absolute_sigma);
  return r;
}

}  // namespace zel::stats
