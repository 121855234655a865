#include "zel/signal/savgol_filter.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "zel/core/internal/simd.hpp"
#include "zel/core/numeric_error.hpp"
#include "zel/signal/internal/lanes.hpp"
#include "zel/signal/internal/messages.hpp"

namespace zel::signal {

namespace {

using detail::fail;
using detail::number;

// y[i] = sum_k c[k] ext[i + k]: for every output one sum, from 0 with k ascending. Blocks of A
// vectors of W outputs run their A sums side by side, so that the additions of different
// accumulators overlap and the sum of each output keeps its order (element-wise IEEE, no FMA).
// Returns the first output not done.
template <std::size_t W, std::size_t A>
[[gnu::always_inline]] inline std::size_t correlate_blocks(const double* c, std::size_t L,
                                                           const double* ext, double* y,
                                                           std::size_t n, std::size_t i) {
  using V = typename detail::Lanes<double, W>::type;
  for (; i + A * W <= n; i += A * W) {
    V acc[A];
    for (std::size_t a = 0; a < A; ++a)
      acc[a] = V{};
    for (std::size_t k = 0; k < L; ++k) {
      const double ck = c[k];
      for (std::size_t a = 0; a < A; ++a) {
        V v;
        detail::load<double, W>(v, ext + i + k + a * W, 1);
        acc[a] += ck * v;
      }
    }
    for (std::size_t a = 0; a < A; ++a)
      detail::store<double, W>(y + i + a * W, 1, acc[a]);
  }
  return i;
}

[[gnu::always_inline]] inline void correlate_rest(const double* c, std::size_t L, const double* ext,
                                                  double* y, std::size_t n, std::size_t i) {
  for (; i < n; ++i) {
    double acc = 0.0;
    for (std::size_t k = 0; k < L; ++k)
      acc += c[k] * ext[i + k];
    y[i] = acc;
  }
}

// Eight accumulators: enough independent additions to cover the adder's latency on each path.
void correlate_sse2(const double* c, std::size_t L, const double* ext, double* y, std::size_t n) {
  std::size_t i = correlate_blocks<2, 8>(c, L, ext, y, n, 0);
  i = correlate_blocks<2, 1>(c, L, ext, y, n, i);
  correlate_rest(c, L, ext, y, n, i);
}
ZEL_TARGET_AVX2 void correlate_avx2(const double* c, std::size_t L, const double* ext, double* y,
                                    std::size_t n) {
  std::size_t i = correlate_blocks<4, 8>(c, L, ext, y, n, 0);
  i = correlate_blocks<4, 1>(c, L, ext, y, n, i);
  correlate_rest(c, L, ext, y, n, i);
}
ZEL_TARGET_AVX512 void correlate_avx512(const double* c, std::size_t L, const double* ext,
                                        double* y, std::size_t n) {
  std::size_t i = correlate_blocks<8, 8>(c, L, ext, y, n, 0);
  i = correlate_blocks<8, 1>(c, L, ext, y, n, i);
  correlate_rest(c, L, ext, y, n, i);
}

void correlate(const double* c, std::size_t L, const double* ext, double* y, std::size_t n) {
  switch (zel::detail::simd_path()) {
    case zel::detail::SimdPath::avx512:
      return correlate_avx512(c, L, ext, y, n);
    case zel::detail::SimdPath::avx2:
      return correlate_avx2(c, L, ext, y, n);
    default:
      return correlate_sse2(c, L, ext, y, n);
  }
}

std::string integer(long long v) {
  return number(v);
}

// Householder QR of the window's Chebyshev basis: column k holds T_k(t_j) at
// t_j = (j - (L - 1) / 2) / h, h = (L - 1) / 2 (1 for a single point). Column-major; R on and
// above the diagonal, the reflectors' vectors (leading 1 implied) below it.
struct WindowBasis {
  std::size_t L = 0;
  std::size_t M = 0;
  double h = 1.0;
  std::vector<double> qr;
  std::vector<double> tau;

  double& at(std::size_t i, std::size_t k) { return qr[k * L + i]; }
  double at(std::size_t i, std::size_t k) const { return qr[k * L + i]; }
};

// Fills f.qr with the Chebyshev basis of the window: f.at(j, k) = T_k(t_j), t_j = (j - centre) / h,
// by T_0 = 1, T_1 = t, T_{k+1} = 2 t T_k - T_{k-1}.
void fill_chebyshev_basis(WindowBasis& f, double centre) {
  for (std::size_t j = 0; j < f.L; ++j) {
    const double t = (static_cast<double>(j) - centre) / f.h;
    double tkm1 = 1.0;
    double tk = t;
    f.at(j, 0) = 1.0;
    if (f.M > 1) f.at(j, 1) = t;
    for (std::size_t k = 2; k < f.M; ++k) {
      const double next = 2.0 * t * tk - tkm1;
      tkm1 = tk;
      tk = next;
      f.at(j, k) = next;
    }
  }
}

// Householder QR of f.qr in place, column by column: alpha = -sign(x_k) ||x[k..L)|| (the norm by
// hypot), v = (x - alpha e_k) / v0 with v0 = x_k - alpha, tau = -v0 / alpha, and each later
// column c replaced by (I - tau v v') c. A zero column is left as it is (tau = 0).
void householder_qr(WindowBasis& f) {
  for (std::size_t k = 0; k < f.M; ++k) {
    double norm = 0.0;
    for (std::size_t i = k; i < f.L; ++i)
      norm = std::hypot(norm, f.at(i, k));
    if (norm == 0.0) continue;
    const double x0 = f.at(k, k);
    const double alpha = x0 > 0.0 ? -norm : norm;
    const double v0 = x0 - alpha;
    for (std::size_t i = k + 1; i < f.L; ++i)
      f.at(i, k) /= v0;
    f.tau[k] = -v0 / alpha;
    f.at(k, k) = alpha;
    for (std::size_t c = k + 1; c < f.M; ++c) {
      double dot = f.at(k, c);
      for (std::size_t i = k + 1; i < f.L; ++i)
        dot += f.at(i, k) * f.at(i, c);
      dot *= f.tau[k];
      f.at(k, c) -= dot;
      for (std::size_t i = k + 1; i < f.L; ++i)
        f.at(i, c) -= dot * f.at(i, k);
    }
  }
}

// 1-norm condition number ||R||_1 ||R^-1||_1 of the M x M upper-triangular R held in f, with
// R^-1 formed explicitly, column c by back substitution:
// inv[r][c] = (delta_rc - sum_{k=r+1..c} R[r][k] inv[k][c]) / R[r][r].
double condition_number(const WindowBasis& f) {
  const std::size_t M = f.M;
  std::vector<double> inv(M * M, 0.0);
  double normR = 0.0;
  double normInv = 0.0;
  for (std::size_t c = 0; c < M; ++c) {
    double colR = 0.0;
    for (std::size_t r = 0; r <= c; ++r)
      colR += std::fabs(f.at(r, c));
    normR = std::max(normR, colR);
    for (std::size_t r = c + 1; r-- > 0;) {
      double s = r == c ? 1.0 : 0.0;
      for (std::size_t k = r + 1; k <= c; ++k)
        s -= f.at(r, k) * inv[c * M + k];
      inv[c * M + r] = s / f.at(r, r);
    }
    double colInv = 0.0;
    for (std::size_t r = 0; r <= c; ++r)
      colInv += std::fabs(inv[c * M + r]);
    normInv = std::max(normInv, colInv);
  }
  return normR * normInv;
}

// The factorised basis of a window of windowLength points for polynomials of degree polyorder.
// Throws zel::numeric_error when R's condition number exceeds 1e8 (or is NaN).
WindowBasis factorise(const char* name, int windowLength, int polyorder) {
  WindowBasis f;
  f.L = static_cast<std::size_t>(windowLength);
  f.M = static_cast<std::size_t>(polyorder) + 1;
  f.h = windowLength > 1 ? (windowLength - 1) / 2.0 : 1.0;
  f.qr.assign(f.L * f.M, 0.0);
  f.tau.assign(f.M, 0.0);
  fill_chebyshev_basis(f, (windowLength - 1) / 2.0);
  householder_qr(f);
  const double cond = condition_number(f);
  if (!(cond <= 1e8))
    throw zel::numeric_error(std::string(name) + ": the least-squares fit of order " +
                             integer(polyorder) + " to a window of " + integer(windowLength) +
                             " points is too ill-conditioned to be trusted (condition number " +
                             number(cond) + ")");
  return f;
}

// Minimum-norm weights c (dot order) with sum_j c[j] p(j) = p^(d)(pos) / delta^d for every
// polynomial p of degree < M: c = Q R^-T g, g_k = T_k^(d)(t0) / (h delta)^d.
std::vector<double> weights(const char* name, const WindowBasis& f, int deriv, double delta,
                            double pos) {
  const std::size_t M = f.M;
  const auto d = static_cast<std::size_t>(deriv);
  const double t0 = (pos - (static_cast<double>(f.L) - 1.0) / 2.0) / f.h;
  // D[k][e] = T_k^(e)(t0), by T_{k+1}^(e) = 2 t0 T_k^(e) + 2 e T_k^(e-1) - T_{k-1}^(e).
  std::vector<double> D(M * (d + 1), 0.0);
  auto Dk = [&](std::size_t k, std::size_t e) -> double& { return D[k * (d + 1) + e]; };
  Dk(0, 0) = 1.0;
  if (M > 1) {
    Dk(1, 0) = t0;
    if (d >= 1) Dk(1, 1) = 1.0;
  }
  for (std::size_t k = 1; k + 1 < M; ++k)
    for (std::size_t e = 0; e <= d; ++e)
      Dk(k + 1, e) = 2.0 * t0 * Dk(k, e) +
                     (e > 0 ? 2.0 * static_cast<double>(e) * Dk(k, e - 1) : 0.0) - Dk(k - 1, e);
  const double scale = 1.0 / (std::pow(f.h, deriv) * std::pow(delta, deriv));
  std::vector<double> u(M);
  for (std::size_t k = 0; k < M; ++k) {
    double s = Dk(k, d) * scale;
    for (std::size_t j = 0; j < k; ++j)
      s -= f.at(j, k) * u[j];
    u[k] = s / f.at(k, k);
  }
  std::vector<double> c(f.L, 0.0);
  std::copy(u.begin(), u.end(), c.begin());
  for (std::size_t k = M; k-- > 0;) {
    double dot = c[k];
    for (std::size_t i = k + 1; i < f.L; ++i)
      dot += f.at(i, k) * c[i];
    dot *= f.tau[k];
    c[k] -= dot;
    for (std::size_t i = k + 1; i < f.L; ++i)
      c[i] -= dot * f.at(i, k);
  }
  for (const double v : c)
    if (!std::isfinite(v))
      throw zel::numeric_error(std::string(name) + ": the weights for deriv " + integer(deriv) +
                               " and delta " + number(delta) + " are not finite");
  return c;
}

void check_arguments(const char* name, int windowLength, int polyorder, int deriv, double delta) {
  if (windowLength < 1 || windowLength > kMaxSavgolWindow)
    fail(name, "window_length must be in [1, " + integer(kMaxSavgolWindow) + "], got " +
                   integer(windowLength));
  if (polyorder < 0 || polyorder > kMaxSavgolOrder)
    fail(name,
         "polyorder must be in [0, " + integer(kMaxSavgolOrder) + "], got " + integer(polyorder));
  if (polyorder >= windowLength)
    fail(name, "polyorder must be less than window_length, got " + integer(polyorder) +
                   " for window_length " + integer(windowLength));
  if (deriv < 0) fail(name, "deriv must be >= 0, got " + integer(deriv));
  if (!(std::isfinite(delta) && delta != 0.0))
    fail(name, "delta must be finite and non-zero, got " + number(delta));
}

// Index into x of length n for an index i outside it, under `mode` (not constant or interp).
std::size_t extended_index(long long i, long long n, SavgolMode mode) {
  if (i >= 0 && i < n) return static_cast<std::size_t>(i);
  switch (mode) {
    case SavgolMode::nearest:
      return i < 0 ? 0 : static_cast<std::size_t>(n - 1);
    case SavgolMode::wrap: {
      long long r = i % n;
      if (r < 0) r += n;
      return static_cast<std::size_t>(r);
    }
    default: {  // mirror about the end samples, period 2 (n - 1)
      if (n == 1) return 0;
      const long long period = 2 * (n - 1);
      long long r = (i < 0 ? -i : i) % period;
      if (r >= n) r = period - r;
      return static_cast<std::size_t>(r);
    }
  }
}

// y[i] = sum_k c[k] x[i + k - before], the dot-order weights over x completed by the mode.
// Outputs in [first, last) have their window inside x and read it directly; the others (at most
// L - 1 at each end) read the completed signal sample by sample.
struct Windows {
  std::size_t before;  // samples of the window before its output, L - 1 - L / 2
  std::size_t first;   // first output whose window starts inside x: min(before, n)
  std::size_t last;    // end of those whose window also ends inside x: n - L / 2, at least first
};

// The split of n outputs of a window of L points into edges and interior.
Windows windows(std::size_t L, std::size_t n) {
  const std::size_t before = L - 1 - L / 2;
  const std::size_t after = L / 2;
  const std::size_t first = std::min(before, n);
  const std::size_t last = n > after ? std::max(first, n - after) : first;
  return {before, first, last};
}

// The outputs outside [w.first, w.last) over x completed by the mode: x[i] inside, cval outside
// in constant mode, x[extended_index(i)] otherwise.
void extend_edges(const std::vector<double>& c, const Windows& w, std::span<const double> x,
                  SavgolMode mode, double cval, std::vector<double>& y) {
  const std::size_t n = x.size();
  const std::size_t L = c.size();
  const auto ln = static_cast<long long>(n);
  const auto sample = [&](long long i) {
    if (i >= 0 && i < ln) return x[static_cast<std::size_t>(i)];
    if (mode == SavgolMode::constant) return cval;
    return x[extended_index(i, ln, mode)];
  };
  const auto edge = [&](std::size_t i) {
    double acc = 0.0;
    const long long base = static_cast<long long>(i) - static_cast<long long>(w.before);
    for (std::size_t k = 0; k < L; ++k)
      acc += c[k] * sample(base + static_cast<long long>(k));
    y[i] = acc;
  };
  for (std::size_t i = 0; i < w.first; ++i)
    edge(i);
  for (std::size_t i = w.last; i < n; ++i)
    edge(i);
}

// Interp mode: within L / 2 of an end, y[i] is the polynomial fitted to the first (last) L
// samples evaluated at i, y[i] = sum_k w_k(pos) x[k] with the weights for position pos in the
// window (L <= n).
void fit_edges(const char* name, const WindowBasis& f, int deriv, double delta,
               std::span<const double> x, std::vector<double>& y) {
  const std::size_t n = x.size();
  const std::size_t L = f.L;
  const std::size_t half = L / 2;
  for (std::size_t i = 0; i < half; ++i) {
    const std::vector<double> w = weights(name, f, deriv, delta, static_cast<double>(i));
    double s = 0.0;
    for (std::size_t k = 0; k < L; ++k)
      s += w[k] * x[k];
    y[i] = s;
    const std::vector<double> v = weights(name, f, deriv, delta, static_cast<double>(L - half + i));
    double t = 0.0;
    for (std::size_t k = 0; k < L; ++k)
      t += v[k] * x[n - L + k];
    y[n - half + i] = t;
  }
}

// Whether every p[i] is finite: v - v is 0 for a finite v and NaN otherwise, and a sum of such
// terms is 0 exactly when all are, in any order; W lanes at a time with no branch a value.
template <std::size_t W>
[[gnu::always_inline]] inline bool all_finite_lanes(const double* p, std::size_t n) {
  using V = typename detail::Lanes<double, W>::type;
  V acc[4] = {};
  std::size_t i = 0;
  for (; i + 4 * W <= n; i += 4 * W)
    for (std::size_t a = 0; a < 4; ++a) {
      V v;
      detail::load<double, W>(v, p + i + a * W, 1);
      acc[a] += v - v;
    }
  double rest = 0.0;
  for (; i < n; ++i)
    rest += p[i] - p[i];
  const V all = (acc[0] + acc[1]) + (acc[2] + acc[3]);
  for (std::size_t l = 0; l < W; ++l)
    rest += all[l];
  return rest == 0.0;
}

bool all_finite_sse2(const double* p, std::size_t n) {
  return all_finite_lanes<2>(p, n);
}
ZEL_TARGET_AVX2 bool all_finite_avx2(const double* p, std::size_t n) {
  return all_finite_lanes<4>(p, n);
}
ZEL_TARGET_AVX512 bool all_finite_avx512(const double* p, std::size_t n) {
  return all_finite_lanes<8>(p, n);
}

bool all_finite(std::span<const double> v) {
  switch (zel::detail::simd_path()) {
    case zel::detail::SimdPath::avx512:
      return all_finite_avx512(v.data(), v.size());
    case zel::detail::SimdPath::avx2:
      return all_finite_avx2(v.data(), v.size());
    default:
      return all_finite_sse2(v.data(), v.size());
  }
}

// Finite data (and cval) must not give a non-finite result: that is an overflow of the weights'
// scale (a tiny delta at a high derivative) times the data. Throws zel::numeric_error.
void check_overflow(const char* name, std::span<const double> x, SavgolMode mode, double cval,
                    int deriv, double delta, const std::vector<double>& y) {
  const bool finiteData = (mode != SavgolMode::constant || std::isfinite(cval)) && all_finite(x);
  if (finiteData && !all_finite(y))
    throw zel::numeric_error(std::string(name) + ": the result overflows for deriv " +
                             integer(deriv) + " and delta " + number(delta));
}

}  // namespace

std::vector<double> savgol_coeffs(int window_length, int polyorder, int deriv, double delta,
                                  std::optional<double> pos, bool use_dot) {
  const char* name = "savgol_coeffs";
  check_arguments(name, window_length, polyorder, deriv, delta);
  const double p = pos ? *pos : (window_length - 1) / 2.0;
  if (!(p >= 0.0 && p < window_length))
    fail(name, "pos must be in [0, window_length), got " + number(p));
  if (deriv > polyorder) return std::vector<double>(static_cast<std::size_t>(window_length), 0.0);
  const WindowBasis f = factorise(name, window_length, polyorder);
  std::vector<double> c = weights(name, f, deriv, delta, p);
  if (!use_dot) std::reverse(c.begin(), c.end());
  return c;
}

std::vector<double> savgol_filter(std::span<const double> x, int window_length, int polyorder,
                                  int deriv, double delta, SavgolMode mode, double cval) {
  const char* name = "savgol_filter";
  check_arguments(name, window_length, polyorder, deriv, delta);
  const std::size_t n = x.size();
  const auto L = static_cast<std::size_t>(window_length);
  if (mode == SavgolMode::interp && L > n)
    fail(name, "window_length must be <= the size of x in mode interp, got " +
                   integer(window_length) + " for " + integer(static_cast<long long>(n)));
  std::vector<double> y(n, 0.0);
  if (n == 0) return y;
  if (deriv > polyorder) return y;

  const WindowBasis f = factorise(name, window_length, polyorder);
  const std::vector<double> c = weights(name, f, deriv, delta, (window_length - 1) / 2.0);
  const Windows w = windows(L, n);
  if (w.last > w.first)
    correlate(c.data(), L, x.data() + (w.first - w.before), y.data() + w.first, w.last - w.first);
  if (mode == SavgolMode::interp) {
    fit_edges(name, f, deriv, delta, x, y);
  } else {
    extend_edges(c, w, x, mode, cval, y);
  }
  check_overflow(name, x, mode, cval, deriv, delta, y);
  return y;
}

}  // namespace zel::signal
