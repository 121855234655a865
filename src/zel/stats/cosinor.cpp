#include "zel/stats/cosinor.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "zel/core/internal/distributions.hpp"
#include "zel/core/numeric_error.hpp"
#include "zel/stats/internal/messages.hpp"

namespace zel::stats {

namespace {

using internal::Format;

constexpr double kPi = std::numbers::pi;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kDeg = 180 / kPi;
constexpr const char* kName = "cosinor";

// Checks the arguments before any work. Inputs: the data (t, y), the period, the number of
// harmonics K and the options. Throws std::invalid_argument for lengths that differ, a period not
// finite and > 0, K < 1, a level outside (0, 1), fewer than 2K + 2 points, a sigma of the wrong
// length, or a non-finite t, y or sigma (or a sigma not > 0).
void check_arguments(std::span<const double> t, std::span<const double> y, double period,
                     int harmonics, const CosinorOptions& options) {
  const char* fn = kName;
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
}

// The validated problem: n points, K harmonics of angular frequency omega = 2 pi / period, and
// m = 2K + 1 regressors (1, cos(k omega t), sin(k omega t) for k = 1..K).
struct Problem {
  std::span<const double> t;
  std::span<const double> y;
  std::span<const double> sigma;  // empty: unit weights
  double period;
  double omega;
  std::size_t n;
  std::size_t K;
  std::size_t m;
};

// The weighted least-squares system, column-major n x m: X[j * n + i] = w_i * regressor_j(t_i)
// and z_i = w_i y_i, with w_i = 1 / sigma_i.
struct WeightedSystem {
  std::vector<double> X;
  std::vector<double> z;
};

// Builds the weighted system of the problem. Throws zel::numeric_error when w_i or w_i y_i
// overflows, std::invalid_argument when an angle k omega t_i is not finite.
WeightedSystem build_weighted_system(const Problem& p) {
  const char* fn = kName;
  const std::size_t n = p.n;
  WeightedSystem s{std::vector<double>(n * p.m), std::vector<double>(n)};
  for (std::size_t i = 0; i < n; ++i) {
    const double w = p.sigma.empty() ? 1.0 : 1.0 / p.sigma[i];
    if (!std::isfinite(w) || !std::isfinite(w * p.y[i])) {
      throw numeric_error(
          Format("%s: y[%zu] / sigma[%zu] overflows; rescale y or sigma", fn, i, i));
    }
    s.X[i] = w;
    for (std::size_t k = 1; k <= p.K; ++k) {
      const double angle = p.omega * static_cast<double>(k) * p.t[i];
      if (!std::isfinite(angle)) {
        throw std::invalid_argument(Format("%s: t[%zu] = %.17g is too large for the period %.17g",
                                           fn, i, p.t[i], p.period));
      }
      s.X[(2 * k - 1) * n + i] = w * std::cos(angle);
      s.X[(2 * k) * n + i] = w * std::sin(angle);
    }
    s.z[i] = w * p.y[i];
  }
  return s;
}

// ||v[j..n)||_2, scaled by max |v_i| so that the sum of squares neither overflows nor
// underflows: scale * sqrt(sum (v_i / scale)^2); 0 for a zero vector.
double scaled_norm(const double* v, std::size_t j, std::size_t n) {
  double scale = 0;
  for (std::size_t i = j; i < n; ++i)
    scale = std::max(scale, std::fabs(v[i]));
  if (!(scale > 0)) return 0;
  double ss = 0;
  for (std::size_t i = j; i < n; ++i)
    ss += (v[i] / scale) * (v[i] / scale);
  return scale * std::sqrt(ss);
}

// Applies H = I - 2 v v' / v'v to u on rows [j, n): u -= (2 v'u / v'v) v.
void reflect(const double* v, double vtv, double* u, std::size_t j, std::size_t n) {
  double dot = 0;
  for (std::size_t i = j; i < n; ++i)
    dot += v[i] * u[i];
  const double f = 2 * dot / vtv;
  for (std::size_t i = j; i < n; ++i)
    u[i] -= f * v[i];
}

// Householder QR of the weighted system, in place. Column j is reflected onto R[j][j] e_j with
// alpha = -sign(x_j) ||x[j..n)||, v = x - alpha e_j, v'v = 2 ||x|| (||x|| + |x_j|); each
// reflection is applied to the later columns and to z as it is formed, so z becomes Q'z.
// Returns R, row-major m x m upper triangular. Throws zel::numeric_error when a column is
// dependent on the earlier ones (|R[j][j]| <= 1e-13 max|R[i][i]| sqrt(n)).
std::vector<double> householder_qr(WeightedSystem& s, std::size_t n, std::size_t m) {
  std::vector<double> R(m * m, 0.0);
  double rmax = 0;
  for (std::size_t j = 0; j < m; ++j) {
    double* v = &s.X[j * n];
    const double norm = scaled_norm(v, j, n);
    const double alpha = v[j] > 0 ? -norm : norm;
    R[j * m + j] = alpha;
    rmax = std::max(rmax, std::fabs(alpha));
    if (norm == 0 || std::fabs(alpha) <= 1e-13 * rmax * std::sqrt(static_cast<double>(n))) {
      throw numeric_error(
          Format("%s: the time points cannot separate the regressors (column %zu "
                 "of the design is dependent on the earlier ones)",
                 kName, j));
    }
    v[j] -= alpha;
    const double vtv = 2 * norm * (norm + std::fabs(v[j] + alpha));
    for (std::size_t c = j + 1; c < m; ++c) {
      double* u = &s.X[c * n];
      reflect(v, vtv, u, j, n);
      R[j * m + c] = u[j];
    }
    reflect(v, vtv, s.z.data(), j, n);
  }
  return R;
}

// Rinv = R^-1 of the row-major m x m upper-triangular R, column by column by back substitution:
// Rinv[i][c] = (delta_ic - sum_{k=i+1..c} R[i][k] Rinv[k][c]) / R[i][i].
std::vector<double> upper_inverse(const std::vector<double>& R, std::size_t m) {
  std::vector<double> Rinv(m * m, 0.0);
  for (std::size_t c = 0; c < m; ++c) {
    for (std::size_t ii = c + 1; ii-- > 0;) {
      double s = ii == c ? 1.0 : 0.0;
      for (std::size_t k = ii + 1; k <= c; ++k)
        s -= R[ii * m + k] * Rinv[k * m + c];
      Rinv[ii * m + c] = s / R[ii * m + ii];
    }
  }
  return Rinv;
}

// beta = Rinv (Q'z)[0..m): beta_i = sum_{k=i..m-1} Rinv[i][k] qtz_k.
std::vector<double> solve_coefficients(const std::vector<double>& Rinv,
                                       const std::vector<double>& qtz, std::size_t m) {
  std::vector<double> beta(m, 0.0);
  for (std::size_t i = 0; i < m; ++i) {
    double s = 0;
    for (std::size_t k = i; k < m; ++k)
      s += Rinv[i * m + k] * qtz[k];
    beta[i] = s;
  }
  return beta;
}

struct SumsOfSquares {
  double ssr;  // sum w_i^2 (y_i - f(t_i))^2
  double sst;  // sum w_i^2 (y_i - ybar)^2
};

// The weighted residual and total sums of squares, with residuals recomputed from the data:
// f(t) = beta_0 + sum_k (beta_{2k-1} cos(k omega t) + beta_{2k} sin(k omega t)), w_i^2 =
// 1 / sigma_i^2, ybar = sum w_i^2 y_i / sum w_i^2. Throws zel::numeric_error when a sum
// overflows or y has no spread (sst not > 0).
SumsOfSquares sums_of_squares(const Problem& p, const std::vector<double>& beta) {
  const std::size_t n = p.n;
  double sw = 0;
  double swy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w2 = p.sigma.empty() ? 1.0 : 1.0 / (p.sigma[i] * p.sigma[i]);
    sw += w2;
    swy += w2 * p.y[i];
  }
  const double ymean = swy / sw;
  double ssr = 0;
  double sst = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double f = beta[0];
    for (std::size_t k = 1; k <= p.K; ++k) {
      const double angle = p.omega * static_cast<double>(k) * p.t[i];
      f += beta[2 * k - 1] * std::cos(angle) + beta[2 * k] * std::sin(angle);
    }
    const double w2 = p.sigma.empty() ? 1.0 : 1.0 / (p.sigma[i] * p.sigma[i]);
    ssr += w2 * (p.y[i] - f) * (p.y[i] - f);
    sst += w2 * (p.y[i] - ymean) * (p.y[i] - ymean);
  }
  if (!std::isfinite(ssr) || !std::isfinite(sst)) {
    throw numeric_error(Format("%s: the sums of squares overflow; rescale y or sigma", kName));
  }
  if (!(sst > 0)) throw numeric_error(Format("%s: y has no spread about its mean", kName));
  return {ssr, sst};
}

// Covariance of the coefficients, row-major m x m: s^2 (X'WX)^-1 = s^2 Rinv Rinv'. Throws
// zel::numeric_error when an element is not finite.
std::vector<double> coefficient_covariance(const std::vector<double>& Rinv, std::size_t m,
                                           double s2) {
  std::vector<double> cov(m * m, 0.0);
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = 0; j < m; ++j) {
      double s = 0;
      for (std::size_t k = std::max(i, j); k < m; ++k)
        s += Rinv[i * m + k] * Rinv[j * m + k];
      cov[i * m + j] = s2 * s;
    }
  }
  for (const double v : cov) {
    if (!std::isfinite(v)) {
      throw numeric_error(Format("%s: the covariance is not finite; rescale t, y or sigma", kName));
    }
  }
  return cov;
}

// Per-coefficient and overall statistics into r, whose coefficients and covariance are set:
// se_i = sqrt(cov_ii), t_i = beta_i / se_i (+-inf for se_i = 0 and beta_i != 0), two-sided
// Student p with dof = n - m; R^2 = 1 - ssr / sst, adjusted 1 - (n - 1) / dof (1 - R^2), and the
// zero-amplitude test F = ((sst - ssr) / 2K) / s^2 on (2K, dof) degrees of freedom.
void fill_statistics(CosinorResult& r, const Problem& p, SumsOfSquares ss, double s2) {
  const std::size_t m = p.m;
  const double dof = static_cast<double>(p.n - m);
  r.standard_errors.resize(m);
  r.t_values.resize(m);
  r.p_values.resize(m);
  for (std::size_t i = 0; i < m; ++i) {
    const double se = std::sqrt(r.covariance[i * m + i]);
    const double b = r.coefficients[i];
    r.standard_errors[i] = se;
    r.t_values[i] = se > 0 ? b / se : (b == 0 ? 0.0 : std::copysign(kInf, b));
    r.p_values[i] = detail::student_t_two_sided(kName, r.t_values[i], dof);
  }
  r.mesor = r.coefficients[0];
  r.mesor_se = r.standard_errors[0];
  r.residual_sum_of_squares = ss.ssr;
  r.r_squared = 1 - ss.ssr / ss.sst;
  r.adjusted_r_squared = 1 - (static_cast<double>(p.n) - 1) / dof * (1 - r.r_squared);
  const double dfm = static_cast<double>(2 * p.K);
  // ssr <= sst in exact arithmetic; rounding can put it a little above when R^2 is near 0.
  r.f_statistic = ss.ssr > 0 ? std::max(0.0, ((ss.sst - ss.ssr) / dfm) / s2) : kInf;
  r.f_pvalue = detail::fisher_f_upper(kName, r.f_statistic, dfm, dof);
}

// Amplitude, acrophase and peak time of harmonic k from its coefficients (b, g) = (beta_{2k-1},
// beta_{2k}) and their covariance: A = hypot(b, g), phi = atan2(g, b) in (-180, 180] degrees,
// standard errors by the delta method (dA = (b db + g dg) / A, dphi = (-g db + b dg) / A^2),
// intervals +- tq se, and the first peak phi / (k omega) taken into [0, period / k).
CosinorHarmonic harmonic_result(const CosinorResult& r, const Problem& p, std::size_t k,
                                double tq) {
  const std::size_t m = p.m;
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
  const double kw = p.omega * static_cast<double>(k);
  const double harmonic_period = p.period / static_cast<double>(k);
  double peak = phi / kw;
  if (peak < 0) peak += harmonic_period;
  if (peak >= harmonic_period) peak = 0;
  h.peak_time = peak;
  h.peak_time_se = h.acrophase_se_deg / kDeg / kw;
  return h;
}

}  // namespace

// Weighted least squares by QR: check, build X and z, factorise, solve, then the statistics of
// the fit and the results per harmonic.
CosinorResult cosinor(std::span<const double> t, std::span<const double> y, double period,
                      int harmonics, const CosinorOptions& options) {
  check_arguments(t, y, period, harmonics, options);
  const auto K = static_cast<std::size_t>(harmonics);
  const Problem p{t, y, options.sigma, period, 2 * kPi / period, t.size(), K, 2 * K + 1};

  WeightedSystem system = build_weighted_system(p);
  const std::vector<double> R = householder_qr(system, p.n, p.m);
  const std::vector<double> Rinv = upper_inverse(R, p.m);

  CosinorResult r;
  r.period = period;
  r.points = p.n;
  r.degrees_of_freedom = p.n - p.m;
  r.confidence_level = options.confidence_level;
  r.coefficients = solve_coefficients(Rinv, system.z, p.m);

  const SumsOfSquares ss = sums_of_squares(p, r.coefficients);
  const double s2 = ss.ssr / static_cast<double>(p.n - p.m);
  r.covariance = coefficient_covariance(Rinv, p.m, s2);
  fill_statistics(r, p, ss, s2);

  const double tq = detail::student_t_upper_quantile(kName, (1 - options.confidence_level) / 2,
                                                     static_cast<double>(p.n - p.m));
  for (std::size_t k = 1; k <= K; ++k)
    r.harmonics.push_back(harmonic_result(r, p, k, tq));
  return r;
}

}  // namespace zel::stats
