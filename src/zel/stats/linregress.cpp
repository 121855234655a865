#include "zel/stats/linregress.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "zel/core/internal/distributions.hpp"
#include "zel/core/numeric_error.hpp"
#include "zel/stats/internal/messages.hpp"
#include "zel/stats/internal/pairwise_sums.hpp"
#include "zel/stats/internal/versions.hpp"

namespace zel::stats {

namespace {

using internal::Block;
using internal::Format;
using internal::Isa;
using internal::load_block;
using internal::load_partial;

// Lengths of a line's data: x and y equal, at least `min` points. Throws std::invalid_argument.
void check_lengths(const char* fn, std::span<const double> x, std::span<const double> y,
                   std::size_t min) {
  if (x.size() != y.size()) {
    throw std::invalid_argument(
        Format("%s: x and y must have the same length, got %zu and %zu", fn, x.size(), y.size()));
  }
  if (x.size() < min) {
    throw std::invalid_argument(
        Format("%s: at least %zu points are needed, got %zu", fn, min, x.size()));
  }
}

// sigma beside the line's data: as long as x, every element finite and > 0. Throws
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

// The origin (kx, ky) and provisional slope b0 the sums are taken about, from a sample of at
// most 512 points spread over the data: kx is the sampled x nearest the sample's mean (so that
// a constant x gives u = x - kx = 0 exactly), b0 the sample's least-squares slope (0 when it has
// none) and ky the sample's line at kx, so that the residuals r = (y - ky) - b0 (x - kx) are
// centred too; ky is the sampled y itself when the sampled y are all equal. Their accuracy only
// decides how much the corrected sums cancel.
struct Shift {
  double kx = 0;
  double ky = 0;
  double b0 = 0;
};

Shift sample_shift(std::span<const double> x, std::span<const double> y) {
  constexpr std::size_t kSample = 256;
  const std::size_t n = x.size();
  const bool all = n <= 2 * kSample;
  const std::size_t m = all ? n : kSample;
  const std::size_t step = all ? 1 : n / kSample;
  const auto at = [&](std::size_t j) { return all ? j : j * step + step / 2; };
  double sx = 0;
  double sy = 0;
  bool flat_y = true;
  for (std::size_t j = 0; j < m; ++j) {
    sx += x[at(j)];
    sy += y[at(j)];
    flat_y = flat_y && y[at(j)] == y[at(0)];
  }
  const double mx = sx / static_cast<double>(m);
  const double my = sy / static_cast<double>(m);
  Shift s{x[at(0)], y[at(0)], 0};
  double sxx = 0;
  double sxy = 0;
  for (std::size_t j = 0; j < m; ++j) {
    const double xj = x[at(j)];
    if (std::fabs(xj - mx) < std::fabs(s.kx - mx)) s.kx = xj;
    sxx += (xj - mx) * (xj - mx);
    sxy += (xj - mx) * (y[at(j)] - my);
  }
  if (flat_y) return s;
  const double b0 = sxy / sxx;
  if (sxx > 0 && std::isfinite(b0)) s.b0 = b0;
  const double ky = my + s.b0 * (s.kx - mx);
  if (std::isfinite(ky)) s.ky = ky;
  return s;
}

// Sums over the points of a line about a shift, u = x - kx and r = (y - ky) - b0 u (the
// residual from the provisional line), with the weight w = 1 / sigma^2 or 1: sum w, sum w u,
// sum w r, sum w u^2, sum w u r, sum w r^2.
struct ShiftedSums {
  double sw = 0;
  double su = 0;
  double sr = 0;
  double suu = 0;
  double sur = 0;
  double srr = 0;
};

// One pass over (x, y): the sums of ShiftedSums with w = 1 (sw = n), pairwise over 8 lanes.
template <std::size_t W>
[[gnu::always_inline]] inline ShiftedSums line_sums_impl(const double* x, const double* y,
                                                         std::size_t n, Shift k) {
  using B = Block<W>;
  const auto add = [k](B* t, const B& xv, const B& yv) ZEL_STATS_INLINE {
    const B u = xv - k.kx;
    const B r = (yv - k.ky) - k.b0 * u;
    t[0] += u;
    t[1] += r;
    t[2] += u * u;
    t[3] += u * r;
    t[4] += r * r;
  };
  const auto s = internal::pairwise_sums<W, 5>(
      n,
      [&](std::size_t i, B* t)
          ZEL_STATS_INLINE { add(t, load_block<W>(x + i), load_block<W>(y + i)); },
      [&](std::size_t i, std::size_t count, B* t) ZEL_STATS_INLINE {
        add(t, load_partial<W>(x + i, count, k.kx), load_partial<W>(y + i, count, k.ky));
      });
  return {static_cast<double>(n), s[0], s[1], s[2], s[3], s[4]};
}
ZEL_STATS_VARIANTS(ShiftedSums, line_sums,
                   (const double* x, const double* y, std::size_t n, Shift k), (x, y, n, k))

// One pass over (x, y, sigma): the weighted sums of ShiftedSums, pairwise over 8 lanes. The
// lanes past the end get sigma = inf, so w = 0.
template <std::size_t W>
[[gnu::always_inline]] inline ShiftedSums weighted_line_sums_impl(const double* x, const double* y,
                                                                  const double* sigma,
                                                                  std::size_t n, Shift k) {
  using B = Block<W>;
  const auto add = [k](B* t, const B& xv, const B& yv, const B& sv) ZEL_STATS_INLINE {
    const B w = 1.0 / (sv * sv);
    const B u = xv - k.kx;
    const B r = (yv - k.ky) - k.b0 * u;
    const B wu = w * u;
    const B wr = w * r;
    t[0] += w;
    t[1] += wu;
    t[2] += wr;
    t[3] += wu * u;
    t[4] += wu * r;
    t[5] += wr * r;
  };
  const auto s = internal::pairwise_sums<W, 6>(
      n,
      [&](std::size_t i, B* t) ZEL_STATS_INLINE {
        add(t, load_block<W>(x + i), load_block<W>(y + i), load_block<W>(sigma + i));
      },
      [&](std::size_t i, std::size_t count, B* t) ZEL_STATS_INLINE {
        add(t, load_partial<W>(x + i, count, k.kx), load_partial<W>(y + i, count, k.ky),
            load_partial<W>(sigma + i, count, INFINITY));
      });
  return {s[0], s[1], s[2], s[3], s[4], s[5]};
}
ZEL_STATS_VARIANTS(ShiftedSums, weighted_line_sums,
                   (const double* x, const double* y, const double* sigma, std::size_t n, Shift k),
                   (x, y, sigma, n, k))

// Moments of a line about its (weighted) means, from ShiftedSums about a shift k:
//   xm = kx + mu, mu = sum w u / W;  ym = ky + mr + b0 mu, mr = sum w r / W;
//   Sxx = sum w u^2 - (sum w u) mu = sum w (x - xm)^2;  Sur = sum w u r - (sum w u) mr;
//   Srr = sum w r^2 - (sum w r) mr;  slope b = b0 + Sur / Sxx;
//   SSR = Srr - (b - b0) Sur = sum w (y - ym - b (x - xm))^2;
//   Syy = Srr + b0 (2 Sur + b0 Sxx) = sum w (y - ym)^2;  Sxy = b Sxx.
// The products of the shift's error cancel exactly in the corrected forms, so the error does
// not grow with the offset of the data; it grows with the cancellation of each corrected form,
// which `cancels` reports (a shift or provisional slope far from the data's).
struct LineMoments {
  double sw = 0;
  double xm = 0;
  double ym = 0;
  double sxx = 0;
  double syy = 0;
  double slope = 0;
  double ssr = 0;
  bool cancels = false;
};

LineMoments line_moments(const ShiftedSums& s, Shift k) {
  LineMoments m;
  m.sw = s.sw;
  const double mu = s.su / s.sw;
  const double mr = s.sr / s.sw;
  const double cu = s.su * mu;
  const double cr = s.sr * mr;
  m.sxx = s.suu - cu;
  const double sur = s.sur - s.su * mr;
  const double srr = s.srr - cr;
  m.xm = k.kx + mu;
  m.ym = k.ky + (mr + k.b0 * mu);
  m.cancels = cu > s.suu / 2 || cr > s.srr / 2 || sur * sur > m.sxx * srr / 2;
  if (!(m.sxx > 0)) return m;
  const double db = sur / m.sxx;
  m.slope = k.b0 + db;
  m.ssr = std::max(srr - db * sur, 0.0);
  m.syy = std::max(srr + k.b0 * (2 * sur + k.b0 * m.sxx), m.ssr);
  return m;
}

// The moments of a line, from one pass about the sampled shift; when that pass cancels, a
// second pass about the means and slope it found. pass(k) gives the ShiftedSums about k.
// Throws std::invalid_argument for a non-finite value or x without spread,
// zel::numeric_error when a sum overflows.
template <typename Pass>
LineMoments moments_of_line(const char* fn, std::span<const double> x, std::span<const double> y,
                            const Pass& pass) {
  Shift k = sample_shift(x, y);
  ShiftedSums s = pass(k);
  const auto finite = [](const ShiftedSums& t) {
    return std::isfinite(t.sw) && std::isfinite(t.su) && std::isfinite(t.sr) &&
           std::isfinite(t.suu) && std::isfinite(t.sur) && std::isfinite(t.srr);
  };
  if (!finite(s)) {
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (!std::isfinite(x[i]) || !std::isfinite(y[i])) {
        throw std::invalid_argument(
            Format("%s: data must be finite, got x[%zu] = %.17g, "
                   "y[%zu] = %.17g",
                   fn, i, x[i], i, y[i]));
      }
    }
    throw numeric_error(Format("%s: the sums of squares overflow; rescale x or y", fn));
  }
  if (s.suu == 0 && std::all_of(x.begin(), x.end(), [&](double v) { return v == x[0]; })) {
    throw std::invalid_argument(
        Format("%s: x has no spread (every x is %.17g); a line needs two distinct x", fn, x[0]));
  }
  LineMoments m = line_moments(s, k);
  if (m.cancels && m.sxx > 0) {
    k = {m.xm, m.ym, m.slope};
    s = pass(k);
    if (!finite(s)) {
      throw numeric_error(Format("%s: the sums of squares overflow; rescale x or y", fn));
    }
    m = line_moments(s, k);
  }
  if (!(m.sxx > 0)) {
    throw std::invalid_argument(Format("%s: x has no spread (its variance underflows to 0)", fn));
  }
  return m;
}

// p of Student's t on df degrees of freedom for the alternative: two-sided 2 P(T > |t|),
// less P(T < t), greater P(T > t), each from its own tail.
double student_p(const char* fn, double t, double df, Alternative alternative) {
  switch (alternative) {
    case Alternative::Less:
      return zel::detail::student_t_upper(fn, -t, df);
    case Alternative::Greater:
      return zel::detail::student_t_upper(fn, t, df);
    case Alternative::TwoSided:
      break;
  }
  return zel::detail::student_t_two_sided(fn, t, df);
}

// t = slope / stderr; infinite with the slope's sign for an exact fit, 0 for a flat one.
double t_statistic(double slope, double stderr_of_slope) {
  if (stderr_of_slope > 0) return slope / stderr_of_slope;
  return slope == 0 ? 0.0 : std::copysign(INFINITY, slope);
}

// Correlation b sqrt(Sxx / Syy) clipped to [-1, 1]; 0 when y has no spread.
double correlation(const LineMoments& m) {
  if (!(m.syy > 0)) return 0.0;
  return std::clamp(m.slope * (std::sqrt(m.sxx) / std::sqrt(m.syy)), -1.0, 1.0);
}

// Throws zel::numeric_error unless every value is finite.
template <std::size_t N>
void check_result(const char* fn, const std::array<double, N>& values) {
  for (double v : values) {
    if (!std::isfinite(v)) {
      throw numeric_error(
          Format("%s: the line is not representable (a result overflows); "
                 "rescale x or y",
                 fn));
    }
  }
}

}  // namespace

// Moments of the line, then slope, intercept and r; the standard errors from the residual sum
// of squares, stderr(b) = sqrt(SSR / (n - 2) / Sxx) and stderr(a) = stderr(b) sqrt(Sxx / n +
// xm^2), and p from t = b / stderr(b) (equal to r sqrt((n - 2) / (1 - r^2))).
LinregressResult internal::linregress_with(Isa isa, std::span<const double> x,
                                           std::span<const double> y, Alternative alternative) {
  constexpr const char* fn = "linregress";
  check_lengths(fn, x, y, 2);
  const std::size_t n = x.size();
  const LineMoments m = moments_of_line(
      fn, x, y, [&](Shift k) { return line_sums_for(isa)(x.data(), y.data(), n, k); });
  LinregressResult r;
  r.slope = m.slope;
  r.intercept = m.ym - m.slope * m.xm;
  r.rvalue = correlation(m);
  if (n == 2) {
    r.pvalue = y[0] == y[1] ? 1.0 : 0.0;
  } else {
    const double df = static_cast<double>(n - 2);
    r.slope_stderr = std::sqrt(m.ssr / df / m.sxx);
    r.intercept_stderr = r.slope_stderr * std::sqrt(m.sxx / m.sw + m.xm * m.xm);
    r.pvalue = student_p(fn, t_statistic(r.slope, r.slope_stderr), df, alternative);
  }
  check_result(
      fn, std::array{r.slope, r.intercept, r.rvalue, r.pvalue, r.slope_stderr, r.intercept_stderr});
  return r;
}

// Weighted moments of the line, the line and its correlation, chi^2 = SSR, then with s^2 = 1
// (absolute sigma) or chi^2 / (n - 2) and (X'WX)^-1 about the weighted mean: var(b) = s^2 /
// Sxx, var(a) = s^2 (1/W + xm^2/Sxx), cov(a, b) = -s^2 xm / Sxx; p is the two-sided Student p
// of t = b / se(b) on n - 2 degrees of freedom.
WeightedLinregressResult internal::weighted_linregress_with(Isa isa, std::span<const double> x,
                                                            std::span<const double> y,
                                                            std::span<const double> sigma,
                                                            bool absolute_sigma) {
  constexpr const char* fn = "weighted_linregress";
  check_lengths(fn, x, y, 3);
  check_sigma(fn, x, sigma);
  const std::size_t n = x.size();
  const LineMoments m = moments_of_line(fn, x, y, [&](Shift k) {
    return weighted_line_sums_for(isa)(x.data(), y.data(), sigma.data(), n, k);
  });
  WeightedLinregressResult r;
  r.slope = m.slope;
  r.intercept = m.ym - m.slope * m.xm;
  r.rvalue = correlation(m);
  r.chi_square = m.ssr;
  r.degrees_of_freedom = n - 2;
  const double df = static_cast<double>(r.degrees_of_freedom);
  const double s2 = absolute_sigma ? 1.0 : r.chi_square / df;
  r.slope_stderr = std::sqrt(s2 / m.sxx);
  r.intercept_stderr = std::sqrt(s2 * (1 / m.sw + m.xm * m.xm / m.sxx));
  r.covariance = -s2 * m.xm / m.sxx;
  r.pvalue = student_p(fn, t_statistic(r.slope, r.slope_stderr), df, Alternative::TwoSided);
  check_result(fn, std::array{r.slope, r.intercept, r.rvalue, r.pvalue, r.slope_stderr,
                              r.intercept_stderr, r.covariance, r.chi_square});
  return r;
}

LinregressResult linregress(std::span<const double> x, std::span<const double> y,
                            Alternative alternative) {
  return internal::linregress_with(internal::best_isa(), x, y, alternative);
}

WeightedLinregressResult weighted_linregress(std::span<const double> x, std::span<const double> y,
                                             std::span<const double> sigma, bool absolute_sigma) {
  return internal::weighted_linregress_with(internal::best_isa(), x, y, sigma, absolute_sigma);
}

}  // namespace zel::stats
