#include "zel/stats/cosinor.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "zel/core/numeric_error.hpp"
#include "zel/stats/internal/distributions.hpp"

namespace zel::stats {

namespace {

using internal::Format;

constexpr double kPi = std::numbers::pi;
constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

CosinorResult cosinor(std::span<const double> t, std::span<const double> y, double period,
                      int harmonics, const CosinorOptions& options) {
  constexpr const char* fn = "cosinor";
  const std::span<const double> sigma = options.sigma;
  if (t.size() != y.size()) {
    throw std::invalid_argument(
        Format("%s: t and y must have the same length, got %zu and %zu", fn, t.size(), y.size()));
  }
  if (!(period > 0) || !std::isfinite(period)) {
    throw std::invalid_argument(Format("%s: period must be finite and > 0, got %.17g", fn, period));
  }
  if (harmonics < 1) {
    throw std::invalid_argument(Format("%s: harmonics must be >= 1, got %d", fn, harmonics));
  }
  if (!(options.confidence_level > 0 && options.confidence_level < 1)) {
    throw std::invalid_argument(
        Format("%s: confidence_level must be in (0, 1), got %.17g", fn, options.confidence_level));
  }
  const std::size_t n = t.size();
  const auto K = static_cast<std::size_t>(harmonics);
  // Columns m = 2K + 1, and at least one residual degree of freedom. Compared without forming
  // 2K + 2, which could overflow.
  if (n < 2 || K > (n - 2) / 2) {
    throw std::invalid_argument(
        Format("%s: %d harmonics need at least 2K + 2 points, got %zu", fn, harmonics, n));
  }
  const std::size_t m = 2 * K + 1;
  if (!sigma.empty() && sigma.size() != n) {
    throw std::invalid_argument(
        Format("%s: sigma must be empty or as long as y (%zu), got %zu", fn, n, sigma.size()));
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(t[i]) || !std::isfinite(y[i])) {
      throw std::invalid_argument(Format(
          "%s: data must be finite, got t[%zu] = %.17g, y[%zu] = %.17g", fn, i, t[i], i, y[i]));
    }
    if (!sigma.empty() && (!(sigma[i] > 0) || !std::isfinite(sigma[i]))) {
      throw std::invalid_argument(
          Format("%s: sigma must be finite and > 0, got sigma[%zu] = %.17g", fn, i, sigma[i]));
    }
  }

  // Weighted design matrix, column-major: X[j * n + i] = w_i * regressor_j(t_i), w_i = 1/sigma_i,
  // and the weighted observations z_i = w_i y_i.
  const double omega = 2 * kPi / period;
  std::vector<double> X(n * m);
  std::vector<double> z(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double w = sigma.empty() ? 1.0 : 1.0 / sigma[i];
    if (!std::isfinite(w) || !std::isfinite(w * y[i])) {
      throw numeric_error(
          Format("%s: y[%zu] / sigma[%zu] overflows; rescale y or sigma", fn, i, i));
    }
    X[i] = w;
    for (std::size_t k = 1; k <= K; ++k) {
      const double angle = omega * static_cast<double>(k) * t[i];
      if (!std::isfinite(angle)) {
        throw std::invalid_argument(
            Format("%s: t[%zu] = %.17g is too large for the period %.17g", fn, i, t[i], period));
      }
      X[(2 * k - 1) * n + i] = w * std::cos(angle);
      X[(2 * k) * n + i] = w * std::sin(angle);
    }
    z[i] = w * y[i];
  }
  // Householder QR: column j is reflected onto R[j][j] e_j; the reflections are applied to the
  // later columns and to z as they are formed. R is kept in the upper m x m block.
  std::vector<double> R(m * m, 0.0);
  double rmax = 0;
  for (std::size_t j = 0; j < m; ++j) {
    double* v = &X[j * n];
    double norm = 0;
    {
      double scale = 0;
      for (std::size_t i = j; i < n; ++i)
        scale = std::max(scale, std::fabs(v[i]));
      if (scale > 0) {
        double ss = 0;
        for (std::size_t i = j; i < n; ++i)
          ss += (v[i] / scale) * (v[i] / scale);
        norm = scale * std::sqrt(ss);
      }
    }
    const double alpha = v[j] > 0 ? -norm : norm;
    R[j * m + j] = alpha;
    rmax = std::max(rmax, std::fabs(alpha));
    if (norm == 0 || std::fabs(alpha) <= 1e-13 * rmax * std::sqrt(static_cast<double>(n))) {
      throw numeric_error(
          Format("%s: the time points cannot separate the regressors (column %zu "
                 "of the design is dependent on the earlier ones)",
                 fn, j));
    }
    v[j] -= alpha;  // v = x - alpha e_j, H = I - 2 v v' / v'v, v'v = 2 norm (norm + |x_j|)
    const double vtv = 2 * norm * (norm + std::fabs(v[j] + alpha));
    for (std::size_t c = j + 1; c < m; ++c) {
      double* u = &X[c * n];
      double dot = 0;
      for (std::size_t i = j; i < n; ++i)
        dot += v[i] * u[i];
      const double f = 2 * dot / vtv;
      for (std::size_t i = j; i < n; ++i)
        u[i] -= f * v[i];
      R[j * m + c] = u[j];
    }
    double dot = 0;
    for (std::size_t i = j; i < n; ++i)
      dot += v[i] * z[i];
    const double f = 2 * dot / vtv;
    for (std::size_t i = j; i < n; ++i)
      z[i] -= f * v[i];
  }
  // beta = R^-1 (Q'z)[0..m); Rinv upper triangular.
  std::vector<double> Rinv(m * m, 0.0);
  for (std::size_t c = 0; c < m; ++c) {
    for (std::size_t ii = c + 1; ii-- > 0;) {
      double s = ii == c ? 1.0 : 0.0;
      for (std::size_t k = ii + 1; k <= c; ++k)
        s -= R[ii * m + k] * Rinv[k * m + c];
      Rinv[ii * m + c] = s / R[ii * m + ii];
    }
  }
  CosinorResult r;
  r.period = period;
  r.points = n;
  r.degrees_of_freedom = n - m;
  r.confidence_level = options.confidence_level;
  r.coefficients.assign(m, 0.0);
  for (std::size_t i = 0; i < m; ++i) {
    double s = 0;
    for (std::size_t k = i; k < m; ++k)
      s += Rinv[i * m + k] * z[k];
    r.coefficients[i] = s;
  }
  // Residuals recomputed from the data; the weighted mean and total sum of squares about it.
  double sw = 0;
  double swy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w2 = sigma.empty() ? 1.0 : 1.0 / (sigma[i] * sigma[i]);
    sw += w2;
    swy += w2 * y[i];
  }
  const double ymean = swy / sw;
  double ssr = 0;
  double sst = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double f = r.coefficients[0];
    for (std::size_t k = 1; k <= K; ++k) {
      const double angle = omega * static_cast<double>(k) * t[i];
      f += r.coefficients[2 * k - 1] * std::cos(angle) + r.coefficients[2 * k] * std::sin(angle);
    }
    const double w2 = sigma.empty() ? 1.0 : 1.0 / (sigma[i] * sigma[i]);
    ssr += w2 * (y[i] - f) * (y[i] - f);
    sst += w2 * (y[i] - ymean) * (y[i] - ymean);
  }
  if (!std::isfinite(ssr) || !std::isfinite(sst)) {
    throw numeric_error(Format("%s: the sums of squares overflow; rescale y or sigma", fn));
  }
  if (!(sst > 0)) throw numeric_error(Format("%s: y has no spread about its mean", fn));
  const double dof = static_cast<double>(n - m);
  const double s2 = ssr / dof;
  // Covariance s^2 (X'WX)^-1 = s^2 Rinv Rinv'.
  r.covariance.assign(m * m, 0.0);
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = 0; j < m; ++j) {
      double s = 0;
      for (std::size_t k = std::max(i, j); k < m; ++k)
        s += Rinv[i * m + k] * Rinv[j * m + k];
      r.covariance[i * m + j] = s2 * s;
    }
  }
  for (const double v : r.covariance) {
    if (!std::isfinite(v)) {
      throw numeric_error(Format("%s: the covariance is not finite; rescale t, y or sigma", fn));
    }
  }
  r.standard_errors.resize(m);
  r.t_values.resize(m);
  r.p_values.resize(m);
  for (std::size_t i = 0; i < m; ++i) {
    const double se = std::sqrt(r.covariance[i * m + i]);
    const double b = r.coefficients[i];
    r.standard_errors[i] = se;
    r.t_values[i] = se > 0 ? b / se : (b == 0 ? 0.0 : std::copysign(kInf, b));
    r.p_values[i] = internal::StudentTwoSided(r.t_values[i], dof);
  }
  r.mesor = r.coefficients[0];
  r.mesor_se = r.standard_errors[0];
  r.residual_sum_of_squares = ssr;
  r.r_squared = 1 - ssr / sst;
  r.adjusted_r_squared = 1 - (static_cast<double>(n) - 1) / dof * (1 - r.r_squared);
  const double dfm = static_cast<double>(2 * K);
  // ssr <= sst in exact arithmetic; rounding can put it a little above when R^2 is near 0.
  r.f_statistic = ssr > 0 ? std::max(0.0, ((sst - ssr) / dfm) / s2) : kInf;
  r.f_pvalue = internal::FisherUpper(r.f_statistic, dfm, dof);

  const double tq = internal::StudentQuantile(0.5 + 0.5 * options.confidence_level, dof);
  constexpr double kDeg = 180 / kPi;
  for (std::size_t k = 1; k <= K; ++k) {
    const std::size_t ib = 2 * k - 1;
    const std::size_t ig = 2 * k;
    const double b = r.coefficients[ib];
    const double g = r.coefficients[ig];
    const double vbb = r.covariance[ib * m + ib];
    const double vgg = r.covariance[ig * m + ig];
    const double vbg = r.covariance[ib * m + ig];
    CosinorHarmonic h;
    h.order = static_cast<int>(k);
    h.cos_coefficient = b;
    h.sin_coefficient = g;
    h.amplitude = std::hypot(b, g);
    double phi = std::atan2(g, b);
    if (phi == -kPi) phi = kPi;  // atan2(-0, b < 0): keep the interval (-180, 180]
    h.acrophase_deg = phi * kDeg;
    const double A = h.amplitude;
    // Delta method: dA = (b db + g dg) / A, dphi = (-g db + b dg) / A^2.
    if (A > 0) {
      h.amplitude_se =
          std::sqrt(std::max(0.0, (b * b * vbb + 2 * b * g * vbg + g * g * vgg) / (A * A)));
      h.acrophase_se_deg =
          kDeg *
          std::sqrt(std::max(0.0, (g * g * vbb - 2 * b * g * vbg + b * b * vgg) / (A * A * A * A)));
    } else {
      h.amplitude_se = std::sqrt(std::max(vbb, vgg));
      h.acrophase_se_deg = kInf;
    }
    h.amplitude_ci_lower = A - tq * h.amplitude_se;
    h.amplitude_ci_upper = A + tq * h.amplitude_se;
    h.acrophase_ci_lower_deg = h.acrophase_deg - tq * h.acrophase_se_deg;
    h.acrophase_ci_upper_deg = h.acrophase_deg + tq * h.acrophase_se_deg;
    const double kw = omega * static_cast<double>(k);
    const double harmonicPeriod = period / static_cast<double>(k);
    double peak = phi / kw;
    if (peak < 0) peak += harmonicPeriod;
    if (peak >= harmonicPeriod) peak = 0;
    h.peak_time = peak;
    h.peak_time_se = h.acrophase_se_deg / kDeg / kw;
    r.harmonics.push_back(h);
  }
  return r;
}

}  // namespace zel::stats
