#include "zel/stats/cosinor.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>

#include "zel/core/internal/distributions.hpp"
#include "zel/core/numeric_error.hpp"
#include "zel/stats/internal/cosinor_phase.hpp"
#include "zel/stats/internal/messages.hpp"
#include "zel/stats/internal/streaming_qr.hpp"

namespace zel::stats {

namespace {

using detail::StreamingQr;
using detail::TwoDouble;
using internal::Format;

constexpr double kPi = std::numbers::pi;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kDeg = 180 / kPi;
constexpr const char* kName = "cosinor";
constexpr std::size_t kChunk = StreamingQr::kChunkRows;

// What the argument scan learns of the data besides its validity.
struct DataScan {
  double max_abs_y = 0;   // max |y_i|
  double min_sigma = 0;   // min sigma_i (sigma given)
  bool y_varies = false;  // some y_i != y_0
};

// The first invalid point, for the message, once a block is known to hold one.
[[noreturn]] void throw_invalid_point(std::span<const double> t, std::span<const double> y,
                                      std::span<const double> sigma, std::size_t begin,
                                      std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    if (!std::isfinite(t[i]) || !std::isfinite(y[i])) {
      throw std::invalid_argument(Format(
          "%s: data must be finite, got t[%zu] = %.17g, y[%zu] = %.17g", kName, i, t[i], i, y[i]));
    }
    if (!sigma.empty() && (!(sigma[i] > 0) || !std::isfinite(sigma[i]))) {
      throw std::invalid_argument(
          Format("%s: sigma must be finite and > 0, got sigma[%zu] = %.17g", kName, i, sigma[i]));
    }
  }
  throw std::logic_error("cosinor: invalid point not found");  // unreachable
}

// Checks the arguments before any work and scans the data. Inputs: the data (t, y), the
// period, the number of harmonics K and the options. Throws std::invalid_argument for lengths
// that differ, a period not finite and > 0, K < 1, a level outside (0, 1), fewer than 2K + 2
// points, a sigma of the wrong length, or a non-finite t, y or sigma (or a sigma not > 0).
// The scan runs by blocks without branches; a block with an invalid point is searched again
// for the first one, so the message is that of a point-by-point check.
DataScan check_arguments(std::span<const double> t, std::span<const double> y, double period,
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
  DataScan scan;
  scan.min_sigma = sigma.empty() ? 1.0 : kInf;
  const double y0 = y[0];
  for (std::size_t begin = 0; begin < n; begin += kChunk) {
    const std::size_t end = std::min(n, begin + kChunk);
    // Counts of bad values and of y_i == y_0 (integer sums of comparisons, so that the loops
    // vectorise); a NaN fails every comparison, so it counts as bad.
    std::uint64_t bad = 0;
    std::uint64_t same = 0;
    double ymax = scan.max_abs_y;
    for (std::size_t i = begin; i < end; ++i) {
      const double ay = std::fabs(y[i]);
      bad += !(std::fabs(t[i]) <= DBL_MAX);
      bad += !(ay <= DBL_MAX);
      ymax = ay > ymax ? ay : ymax;
      same += y[i] == y0;
    }
    if (!sigma.empty()) {
      double smin = scan.min_sigma;
      for (std::size_t i = begin; i < end; ++i) {
        bad += !(sigma[i] > 0 && sigma[i] <= DBL_MAX);
        smin = sigma[i] < smin ? sigma[i] : smin;
      }
      scan.min_sigma = smin;
    }
    if (bad != 0) throw_invalid_point(t, y, sigma, begin, end);
    scan.max_abs_y = ymax;
    scan.y_varies |= same != end - begin;
  }
  return scan;
}

// The validated problem: n points, K harmonics, m = 2K + 1 regressors (1, cos(k w t),
// sin(k w t) for k = 1..K, w = 2 pi / period), and the working scale: y' = y 2^-y_exponent and
// sigma' = sigma 2^-sigma_exponent, so that max |y'| and min sigma' lie in [1, 2) (subnormal
// extremes: as near as a normal power of two allows). Every weighted entry w' = 1 / sigma' is then
// at most 1, the weighted design entries and w' y' too, and the sums cannot overflow; the fit of
// (y', sigma') is that of (y, sigma) with the coefficients scaled by 2^-y_exponent exactly.
struct Problem {
  std::span<const double> t;
  std::span<const double> y;
  std::span<const double> sigma;  // empty: unit weights
  double period;
  std::size_t n;
  std::size_t K;
  std::size_t m;
  int y_exponent;
  int sigma_exponent;
  double max_abs_y;
  double min_sigma;
};

// 2^e for e in [-1022, 1023]: a normal power of two, so x 2^e is exact unless it leaves the
// normal range.
int clamped_exponent(double x) {
  return std::clamp(std::ilogb(x), -1022, 1023);
}

// Per-chunk working arrays, kChunk values each: the remainder of each t modulo the period, the
// weights, the angle of one harmonic (hi, lo) and its cosine and sine.
struct ChunkArrays {
  std::vector<double> storage = std::vector<double>(6 * kChunk);
  double* remainder() { return storage.data(); }
  double* weight() { return storage.data() + kChunk; }
  double* a_hi() { return storage.data() + 2 * kChunk; }
  double* a_lo() { return storage.data() + 3 * kChunk; }
  double* cosine() { return storage.data() + 4 * kChunk; }
  double* sine() { return storage.data() + 5 * kChunk; }
};

// c_i = cos(a_i), s_i = sin(a_i) over a chunk, |a_i| <= pi: the one transcendental step of the
// pass, written as a loop of scalar calls over independent points.
void sincos_chunk(const double* a, double* c, double* s, std::size_t rows) {
  for (std::size_t i = 0; i < rows; ++i) {
    const double x = a[i];
    c[i] = std::cos(x);
    s[i] = std::sin(x);
  }
}

// r_i = t_i - round(t_i / period) period, exactly (TurnReducer), for rows [i0, i0 + rows).
void remainders(const Problem& p, const detail::TurnReducer& turns, std::size_t i0,
                std::size_t rows, double* r) {
  const double* t = p.t.data() + i0;
  bool fast = true;
  for (std::size_t i = 0; i < rows; ++i)
    fast &= turns.fast(t[i]);
  if (fast) {
    for (std::size_t i = 0; i < rows; ++i)
      r[i] = turns.remainder_fast(t[i]);
  } else {
    for (std::size_t i = 0; i < rows; ++i)
      r[i] = turns.remainder(t[i]);
  }
}

// The angle of harmonic k at the remainders r as hi + lo: w r for k = 1, else 2 pi (k f -
// round(k f)) with the turn fraction f = r / period (cosinor_phase.hpp).
void harmonic_angles(const detail::TurnReducer& turns, const double* r, std::size_t k,
                     std::size_t rows, double* a_hi, double* a_lo) {
  if (k == 1) {
    for (std::size_t i = 0; i < rows; ++i) {
      const TwoDouble a = turns.first_angle(r[i]);
      a_hi[i] = a.hi;
      a_lo[i] = a.lo;
    }
    return;
  }
  for (std::size_t i = 0; i < rows; ++i) {
    const TwoDouble a = detail::harmonic_angle(turns.fraction(r[i]), k);
    a_hi[i] = a.hi;
    a_lo[i] = a.lo;
  }
}

// Writes rows [i0, i0 + rows) of the weighted, scaled system into the chunk of qr: column 0
// w'_i, columns 2k - 1 and 2k w'_i cos(k w t_i) and w'_i sin(k w t_i), column m w'_i y'_i, with
// w'_i = 1 / (sigma_i 2^-sigma_exponent) (kWeighted; else 1, and no product is formed) and
// y'_i = y_i 2^-y_exponent. The angle of each harmonic is evaluated directly from the exact
// remainder of t_i (one sincos a point and harmonic), then corrected by the angle's low part.
template <bool kWeighted>
void fill_chunk(const Problem& p, const detail::TurnReducer& turns, std::size_t i0,
                std::size_t rows, ChunkArrays& w, StreamingQr& qr) {
  double* r = w.remainder();
  double* weight = w.weight();
  remainders(p, turns, i0, rows, r);
  if constexpr (kWeighted) {
    const double sigma_factor = std::ldexp(1.0, -p.sigma_exponent);
    for (std::size_t i = 0; i < rows; ++i)
      weight[i] = 1 / (p.sigma[i0 + i] * sigma_factor);
    std::copy(weight, weight + rows, qr.chunk_column(0));
  } else {
    std::fill(qr.chunk_column(0), qr.chunk_column(0) + rows, 1.0);
  }
  double* a_hi = w.a_hi();
  double* a_lo = w.a_lo();
  double* c = w.cosine();
  double* s = w.sine();
  for (std::size_t k = 1; k <= p.K; ++k) {
    harmonic_angles(turns, r, k, rows, a_hi, a_lo);
    sincos_chunk(a_hi, c, s, rows);
    double* cos_column = qr.chunk_column(2 * k - 1);
    double* sin_column = qr.chunk_column(2 * k);
    for (std::size_t i = 0; i < rows; ++i) {
      double ci = c[i];
      double si = s[i];
      detail::correct_angle(ci, si, a_lo[i]);
      if constexpr (kWeighted) {
        ci *= weight[i];
        si *= weight[i];
      }
      cos_column[i] = ci;
      sin_column[i] = si;
    }
  }
  const double y_factor = std::ldexp(1.0, -p.y_exponent);
  const double* y = p.y.data() + i0;
  double* z = qr.chunk_column(p.m);
  for (std::size_t i = 0; i < rows; ++i) {
    if constexpr (kWeighted) {
      z[i] = weight[i] * (y[i] * y_factor);
    } else {
      z[i] = y[i] * y_factor;
    }
  }
}

// The one pass over the points: R of the weighted, scaled system [X' | z'] (m + 1 columns),
// chunk by chunk. R[0..m)[0..m) is the R of X', R[j][m] = (Q'z')_j and |R[m][m]| the residual
// norm ||z' - X' beta'||. A QR rather than the normal equations: these square the condition
// number, and the design is accepted up to a condition of about 1e13 / sqrt(n) (check_separable),
// where they would keep no digit; the orthogonal updates cost about twice as much per point, a
// small share beside the sines and cosines.
StreamingQr accumulate(const Problem& p) {
  StreamingQr qr(p.m + 1);
  ChunkArrays w;
  const detail::TurnReducer turns(p.period);
  for (std::size_t i0 = 0; i0 < p.n; i0 += kChunk) {
    const std::size_t rows = std::min(kChunk, p.n - i0);
    if (p.sigma.empty()) {
      fill_chunk<false>(p, turns, i0, rows, w, qr);
    } else {
      fill_chunk<true>(p, turns, i0, rows, w, qr);
    }
    qr.merge(rows);
  }
  return qr;
}

// Throws zel::numeric_error when a column of the design is dependent on the earlier ones:
// |R[j][j]| <= 1e-13 max_{i<=j} |R[i][i]| sqrt(n).
void check_separable(const StreamingQr& qr, const Problem& p) {
  double rmax = 0;
  const double tolerance = 1e-13 * std::sqrt(static_cast<double>(p.n));
  for (std::size_t j = 0; j < p.m; ++j) {
    const double d = std::fabs(qr.r(j, j));
    rmax = std::max(rmax, d);
    if (d == 0 || d <= tolerance * rmax) {
      throw numeric_error(
          Format("%s: the time points cannot separate the regressors (column %zu "
                 "of the design is dependent on the earlier ones)",
                 kName, j));
    }
  }
}

// The least-squares solution in the working scale, from R: Rinv = R^-1 by back substitution
// (Rinv[i][c] = (delta_ic - sum_{k=i+1..c} R[i][k] Rinv[k][c]) / R[i][i]), beta' = Rinv q with
// q_j = R[j][m], G = Rinv Rinv' = (X'^T X')^-1 (row-major m x m), and the residual norm rho.
struct Solution {
  std::vector<double> beta;
  std::vector<double> G;
  std::vector<double> q;
  double rho;
};

Solution solve(const StreamingQr& qr, std::size_t m) {
  std::vector<double> Rinv(m * m, 0.0);
  for (std::size_t c = 0; c < m; ++c) {
    for (std::size_t ii = c + 1; ii-- > 0;) {
      double s = ii == c ? 1.0 : 0.0;
      for (std::size_t k = ii + 1; k <= c; ++k)
        s -= qr.r(ii, k) * Rinv[k * m + c];
      Rinv[ii * m + c] = s / qr.r(ii, ii);
    }
  }
  Solution sol{std::vector<double>(m, 0.0), std::vector<double>(m * m, 0.0), std::vector<double>(m),
               std::fabs(qr.r(m, m))};
  for (std::size_t j = 0; j < m; ++j)
    sol.q[j] = qr.r(j, m);
  for (std::size_t i = 0; i < m; ++i) {
    double s = 0;
    for (std::size_t k = i; k < m; ++k)
      s += Rinv[i * m + k] * sol.q[k];
    sol.beta[i] = s;
  }
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = 0; j < m; ++j) {
      double s = 0;
      for (std::size_t k = std::max(i, j); k < m; ++k)
        s += Rinv[i * m + k] * Rinv[j * m + k];
      sol.G[i * m + j] = s;
    }
  }
  return sol;
}

// Results leave the working scale by exact powers of two (ldexp); a group of results whose
// values fall outside the double range is reported, naming the argument whose scale put it
// there. `largest` is the group's largest magnitude after scaling, `nonzero` whether the group
// is nonzero in the working scale.
void check_range(double largest, bool finite, bool nonzero, const char* what, const Problem& p,
                 bool with_sigma) {
  const char* how = !finite ? "overflow" : (nonzero && largest < DBL_MIN ? "underflow" : nullptr);
  if (how == nullptr) return;
  if (with_sigma && !p.sigma.empty()) {
    throw numeric_error(Format(
        "%s: %s of %s at this scale of y / sigma (max |y| = %.17g, min sigma = %.17g); rescale "
        "y or sigma",
        kName, how, what, p.max_abs_y, p.min_sigma));
  }
  throw numeric_error(Format("%s: %s of %s at this scale of y (max |y| = %.17g); rescale y", kName,
                             how, what, p.max_abs_y));
}

// Largest magnitude and finiteness of values.
struct Range {
  double largest = 0;
  bool finite = true;
  void add(double v) {
    finite &= std::isfinite(v);
    largest = std::max(largest, std::fabs(v));
  }
};

// Coefficients, covariance and per-coefficient statistics into r. With rho = fr 2^er (frexp)
// and the scale y = y' 2^a: beta = beta' 2^a; cov = s^2 (X'WX)^-1 = (rho^2 / dof) G 2^2a (the
// weight scale cancels), formed as ((fr^2 G) / dof) 2^(2 er + 2 a); se_i = fr sqrt(G_ii / dof)
// 2^(er + a); t_i = beta_i / se_i (+-inf for se_i = 0 and beta_i != 0) and the two-sided Student
// p with dof = n - m. Each exponent is applied once, at the end.
void fill_coefficients(CosinorResult& r, const Problem& p, const Solution& sol, double fr, int er) {
  const std::size_t m = p.m;
  const int a = p.y_exponent;
  const double dof = static_cast<double>(p.n - m);
  r.coefficients.resize(m);
  r.standard_errors.resize(m);
  r.t_values.resize(m);
  r.p_values.resize(m);
  r.covariance.resize(m * m);
  Range values, errors, cov;
  bool nonzero = false;
  for (std::size_t i = 0; i < m; ++i) {
    const double b = sol.beta[i];
    nonzero |= b != 0;
    r.coefficients[i] = std::ldexp(b, a);
    values.add(r.coefficients[i]);
    const double se_hat = fr * std::sqrt(sol.G[i * m + i] / dof);
    r.standard_errors[i] = std::ldexp(se_hat, er + a);
    errors.add(r.standard_errors[i]);
    r.t_values[i] =
        se_hat > 0 ? std::ldexp(b / se_hat, -er) : (b == 0 ? 0.0 : std::copysign(kInf, b));
    r.p_values[i] = zel::detail::student_t_two_sided(kName, r.t_values[i], dof);
    for (std::size_t j = 0; j < m; ++j) {
      r.covariance[i * m + j] = std::ldexp((fr * fr) * sol.G[i * m + j] / dof, 2 * (er + a));
      cov.add(r.covariance[i * m + j]);
    }
  }
  check_range(values.largest, values.finite, nonzero, "the coefficients", p, false);
  check_range(errors.largest, errors.finite, fr > 0, "the standard errors", p, false);
  check_range(cov.largest, cov.finite, fr > 0, "the covariance of the coefficients", p, false);
  r.mesor = r.coefficients[0];
  r.mesor_se = r.standard_errors[0];
}

// Overall statistics, without cancellation: with q_j = (Q'z')_j, the explained sum of squares is
// S = sum_{j=1..m-1} q_j^2 (the first column of Q spans the weighted constant) and the residual
// one rho^2, so R^2 = S / (S + rho^2), 1 - R^2 = rho^2 / (S + rho^2) (both scaled by the largest
// of |q_j|, rho), adjusted 1 - (n - 1) / dof (1 - R^2), and the zero-amplitude test F =
// (S / 2K) / (rho^2 / dof) on (2K, dof) degrees of freedom (+inf for rho = 0). The weighted
// residual sum of squares is rho^2 2^(2a - 2b) with the scales y = y' 2^a, sigma = sigma' 2^b.
// Throws zel::numeric_error when y has no spread at these weights (S + rho^2 = 0).
void fill_statistics(CosinorResult& r, const Problem& p, const Solution& sol, double fr, int er) {
  const std::size_t m = p.m;
  const double dof = static_cast<double>(p.n - m);
  double big = sol.rho;
  for (std::size_t j = 1; j < m; ++j)
    big = std::max(big, std::fabs(sol.q[j]));
  if (!(big > 0)) throw numeric_error(Format("%s: y has no spread about its mean", kName));
  double explained = 0;
  for (std::size_t j = 1; j < m; ++j)
    explained += (sol.q[j] / big) * (sol.q[j] / big);
  const double residual = (sol.rho / big) * (sol.rho / big);
  const double total = explained + residual;
  r.r_squared = explained / total;
  r.adjusted_r_squared = 1 - (static_cast<double>(p.n) - 1) / dof * (residual / total);
  const double dfm = static_cast<double>(2 * p.K);
  if (sol.rho > 0) {
    double ratio = 0;  // S / rho^2
    for (std::size_t j = 1; j < m; ++j)
      ratio += (sol.q[j] / sol.rho) * (sol.q[j] / sol.rho);
    r.f_statistic = ratio / dfm * dof;
  } else {
    r.f_statistic = kInf;
  }
  r.f_pvalue = zel::detail::fisher_f_upper(kName, r.f_statistic, dfm, dof);
  r.residual_sum_of_squares = std::ldexp(fr * fr, 2 * (er + p.y_exponent - p.sigma_exponent));
  check_range(r.residual_sum_of_squares, std::isfinite(r.residual_sum_of_squares), fr > 0,
              "the weighted residual sum of squares", p, true);
}

// Amplitude, acrophase and peak time of harmonic k from its coefficients (b', g') =
// (beta'_{2k-1}, beta'_{2k}) in the working scale: A = hypot(b, g), phi = atan2(g, b) in
// (-180, 180] degrees, standard errors by the delta method with the covariance v = (fr^2 G /
// dof) 2^(2 er + 2 a) of (b, g): with (cb, cg) = (b, g) / A, se_A = sqrt(cb^2 v_bb + 2 cb cg v_bg
// + cg^2 v_gg) and se_phi = sqrt(cg^2 v_bb - 2 cb cg v_bg + cb^2 v_gg) / A (for A = 0: se_A =
// sqrt(max(v_bb, v_gg)), se_phi = inf), intervals +- tq se, and the first peak phi / (k w) taken
// into [0, period / k). Throws zel::numeric_error when an amplitude or interval end leaves the
// double range.
CosinorHarmonic harmonic_result(const Problem& p, const Solution& sol, std::size_t k, double tq,
                                double fr, int er) {
  const std::size_t m = p.m;
  const int a = p.y_exponent;
  const std::size_t ib = 2 * k - 1;
  const std::size_t ig = 2 * k;
  const double dof = static_cast<double>(p.n - m);
  const double b = sol.beta[ib];
  const double g = sol.beta[ig];
  const double f2 = fr * fr;
  const double vbb = f2 * sol.G[ib * m + ib] / dof;
  const double vgg = f2 * sol.G[ig * m + ig] / dof;
  const double vbg = f2 * sol.G[ib * m + ig] / dof;
  CosinorHarmonic h;
  h.order = static_cast<int>(k);
  h.cos_coefficient = std::ldexp(b, a);
  h.sin_coefficient = std::ldexp(g, a);
  const double A = std::hypot(b, g);
  double phi = std::atan2(g, b);
  if (phi == -kPi) phi = kPi;  // atan2(-0, b < 0): keep the interval (-180, 180]
  h.acrophase_deg = phi * kDeg;
  double amplitude_se = 0;  // in units of 2^(er + a)
  if (A > 0) {
    const double cb = b / A;
    const double cg = g / A;
    amplitude_se = std::sqrt(std::max(0.0, cb * cb * vbb + 2 * cb * cg * vbg + cg * cg * vgg));
    const double across =
        std::sqrt(std::max(0.0, cg * cg * vbb - 2 * cb * cg * vbg + cb * cb * vgg));
    int ea = 0;
    const double fa = std::frexp(A, &ea);
    h.acrophase_se_deg = kDeg * std::ldexp(across / fa, er - ea);
  } else {
    amplitude_se = std::sqrt(std::max(vbb, vgg));
    h.acrophase_se_deg = kInf;
  }
  const double half_width = tq * std::ldexp(amplitude_se, er);  // working scale
  h.amplitude = std::ldexp(A, a);
  h.amplitude_se = std::ldexp(amplitude_se, er + a);
  h.amplitude_ci_lower = std::ldexp(A - half_width, a);
  h.amplitude_ci_upper = std::ldexp(A + half_width, a);
  Range values;
  for (double v : {h.amplitude, h.amplitude_ci_lower, h.amplitude_ci_upper})
    values.add(v);
  check_range(values.largest, values.finite, false, "the amplitude intervals", p, false);
  check_range(h.amplitude_se, std::isfinite(h.amplitude_se), amplitude_se > 0,
              "the amplitude standard errors", p, false);
  h.acrophase_ci_lower_deg = h.acrophase_deg - tq * h.acrophase_se_deg;
  h.acrophase_ci_upper_deg = h.acrophase_deg + tq * h.acrophase_se_deg;
  const double kw = 2 * kPi / p.period * static_cast<double>(k);
  const double harmonic_period = p.period / static_cast<double>(k);
  double peak = phi / kw;
  if (peak < 0) peak += harmonic_period;
  if (peak >= harmonic_period) peak = 0;
  h.peak_time = peak;
  h.peak_time_se = h.acrophase_se_deg / kDeg / kw;
  return h;
}

}  // namespace

// Weighted least squares by a streaming QR: check and scan, one pass folding chunks of the
// scaled weighted system into R, then the solution and the report, brought back to the data's
// scale by exact powers of two.
CosinorResult cosinor(std::span<const double> t, std::span<const double> y, double period,
                      int harmonics, const CosinorOptions& options) {
  const DataScan scan = check_arguments(t, y, period, harmonics, options);
  const auto K = static_cast<std::size_t>(harmonics);
  const Problem p{t,
                  y,
                  options.sigma,
                  period,
                  t.size(),
                  K,
                  2 * K + 1,
                  clamped_exponent(scan.max_abs_y),
                  options.sigma.empty() ? 0 : clamped_exponent(scan.min_sigma),
                  scan.max_abs_y,
                  scan.min_sigma};

  const StreamingQr qr = accumulate(p);
  check_separable(qr, p);
  if (!scan.y_varies) throw numeric_error(Format("%s: y has no spread about its mean", kName));
  const Solution sol = solve(qr, p.m);
  int er = 0;
  const double fr = std::frexp(sol.rho, &er);  // rho = fr 2^er, fr in [1/2, 1) or 0

  CosinorResult r;
  r.period = period;
  r.points = p.n;
  r.degrees_of_freedom = p.n - p.m;
  r.confidence_level = options.confidence_level;
  fill_coefficients(r, p, sol, fr, er);
  fill_statistics(r, p, sol, fr, er);
  const double tq = zel::detail::student_t_upper_quantile(kName, (1 - options.confidence_level) / 2,
                                                          static_cast<double>(p.n - p.m));
  for (std::size_t k = 1; k <= K; ++k)
    r.harmonics.push_back(harmonic_result(p, sol, k, tq, fr, er));
  return r;
}

}  // namespace zel::stats
