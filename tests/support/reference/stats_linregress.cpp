/*
 * Fits straight lines, plain or weighted, and computes sample moments, with the order of summation
 * fixed so that rounding is repeatable. Both fits run through LineMomentsOf, which picks a trial
 * line from a sample of the points, sums the deviations from that line pairwise, and sums once
 * more around the fitted line when the first corrections cancel too much. The resulting Moments
 * feed the slope, intercept, correlation, standard errors and p-value. The moments routine uses
 * the same pairwise summation around a mean found in two passes. The functions share no state and
 * check no input, so callers must pass valid data.
 */
#include "support/reference/stats_linregress.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

#include <boost/math/distributions/students_t.hpp>

namespace zel_test::reference {

namespace {

using Terms = std::vector<double>;
using TermsOf = std::function<Terms(std::size_t)>;  // the K terms of point i

Terms Add(const Terms& a, const Terms& b) {
  Terms s(a.size());
  for (std::size_t k = 0; k < a.size(); ++k)
    s[k] = a[k] + b[k];
  return s;
}

// One leaf of at most 256 points from `begin`: point i goes to lane (i - begin) mod 8, each lane
// sums its terms in order from 0, and the lanes are added ((0+1)+(2+3))+((4+5)+(6+7)).
Terms Leaf(std::size_t begin, std::size_t end, std::size_t k, const TermsOf& terms) {
  std::vector<Terms> lane(8, Terms(k, 0.0));
  for (std::size_t i = begin; i < end; ++i) {
    const Terms t = terms(i);
    for (std::size_t j = 0; j < k; ++j)
      lane[(i - begin) % 8][j] += t[j];
  }
  return Add(Add(Add(lane[0], lane[1]), Add(lane[2], lane[3])),
             Add(Add(lane[4], lane[5]), Add(lane[6], lane[7])));
}

// Leaves [first, first + count): a perfect tree when count is a power of two (first half +
// second half); otherwise the perfect tree of the largest power of two <= count, plus the rest.
Terms Leaves(std::size_t first, std::size_t count, std::size_t n, std::size_t k,
             const TermsOf& terms) {
  // The min cuts the last leaf short at n: 1000 points make 4 leaves, the last covering 768 to
  // 999.
  if (count == 1) return Leaf(256 * first, std::min(n, 256 * (first + 1)), k, terms);
  std::size_t p = 1;
  while (2 * p <= count)
    p *= 2;
  if (p == count) {
    return Add(Leaves(first, p / 2, n, k, terms), Leaves(first + p / 2, p / 2, n, k, terms));
  }
  // Five leaves give p = 4, so the tree over leaves 0 to 3 is added to leaf 4 alone.
  return Add(Leaves(first, p, n, k, terms), Leaves(first + p, count - p, n, k, terms));
}

// Needs n >= 1, since Leaves has no case for a count of 0.
Terms PairwiseSums(std::size_t n, std::size_t k, const TermsOf& terms) {
  return Leaves(0, (n + 255) / 256, n, k, terms);
}

// The trial line y = ky + b0 (x - kx), subtracted from the data before summing so that the sums
// stay small.
struct Shift {
  double kx, ky, b0;
};

// 256 points i = j step + step / 2 (step = n / 256), or all points for n <= 512: kx the
// sampled x nearest the sample mean of x, b0 the sample's slope (0 without one), ky the
// sample's line at kx (or the sampled y when all are equal).
Shift SampleShift(const std::vector<double>& x, const std::vector<double>& y) {
  const std::size_t n = x.size();
  std::vector<std::size_t> at;
  if (n <= 512) {
    for (std::size_t i = 0; i < n; ++i)
      at.push_back(i);
  } else {
    for (std::size_t j = 0; j < 256; ++j)
      at.push_back(j * (n / 256) + n / 256 / 2);
  }
  const double m = static_cast<double>(at.size());
  double sx = 0, sy = 0;
  for (std::size_t i : at) {
    sx += x[i];
    sy += y[i];
  }
  const double mx = sx / m, my = sy / m;
  Shift s{x[at[0]], y[at[0]], 0};
  double sxx = 0, sxy = 0;
  bool flat = true;
  for (std::size_t i : at) {
    if (std::fabs(x[i] - mx) < std::fabs(s.kx - mx)) s.kx = x[i];
    sxx += (x[i] - mx) * (x[i] - mx);
    sxy += (x[i] - mx) * (y[i] - my);
    flat = flat && y[i] == y[at[0]];
  }
  if (flat) return s;
  // The sampled x may all be equal even when the full data has spread; b0 then stays 0.
  if (sxx > 0 && std::isfinite(sxy / sxx)) s.b0 = sxy / sxx;
  if (std::isfinite(my + s.b0 * (s.kx - mx))) s.ky = my + s.b0 * (s.kx - mx);
  return s;
}

// sw is the total weight, xm and ym the weighted means, sxx and syy the sums of squares about
// them, and ssr the residual sum of squares.
struct Moments {
  double sw, xm, ym, sxx, syy, slope, ssr;
  bool cancels;
};

// Weighted sums of u = x - kx and r = (y - ky) - b0 u, then the corrected moments.
Moments LineMoments(const std::vector<double>& x, const std::vector<double>& y,
                    const std::vector<double>* sigma, Shift k) {
  const Terms s = PairwiseSums(x.size(), 6, [&](std::size_t i) {
    const double w = sigma ? 1.0 / ((*sigma)[i] * (*sigma)[i]) : 1.0;
    const double u = x[i] - k.kx;
    const double r = (y[i] - k.ky) - k.b0 * u;
    if (!sigma) return Terms{w, u, r, u * u, u * r, r * r};
    return Terms{w, w * u, w * r, (w * u) * u, (w * u) * r, (w * r) * r};
  });
  Moments m{};
  m.sw = sigma ? s[0] : static_cast<double>(x.size());
  const double mu = s[1] / m.sw;
  const double mr = s[2] / m.sw;
  m.sxx = s[3] - s[1] * mu;
  const double sur = s[4] - s[1] * mr;
  const double srr = s[5] - s[2] * mr;
  m.xm = k.kx + mu;
  m.ym = k.ky + (mr + k.b0 * mu);
  // Set when removing a mean or the remaining slope takes away more than half of a sum, which
  // costs leading digits.
  m.cancels = s[1] * mu > s[3] / 2 || s[2] * mr > s[5] / 2 || sur * sur > m.sxx * srr / 2;
  // Written as a negation so that NaN returns here too, with slope, ssr and syy left 0.
  if (!(m.sxx > 0)) return m;
  // The sums saw only what the trial line left over, so b0 is added back. For x = 1, 2, 3 and y =
  // 1, 3, 4, b0 is 1.5, sur 0 and srr 1/6, giving slope 1.5, ssr 1/6 and syy 1/6 + 2.25 * 2 =
  // 14/3.
  m.slope = k.b0 + sur / m.sxx;
  m.ssr = std::max(srr - (sur / m.sxx) * sur, 0.0);
  m.syy = std::max(srr + k.b0 * (2 * sur + k.b0 * m.sxx), m.ssr);
  return m;
}

Moments LineMomentsOf(const std::vector<double>& x, const std::vector<double>& y,
                      const std::vector<double>* sigma) {
  const Shift k = SampleShift(x, y);
  const Moments m = LineMoments(x, y, sigma, k);
  // The second pass is shifted to the fitted means and slope, so its corrections are close to 0;
  // it is not repeated again.
  if (m.cancels && m.sxx > 0) return LineMoments(x, y, sigma, {m.xm, m.ym, m.slope});
  return m;
}

double StudentP(double t, double df, zel::stats::Alternative alternative) {
  double two = 0;
  // An infinite t keeps two = 0, so a one-sided test gives 0 in its own direction and 1 in the
  // other.
  if (!std::isinf(t)) {
    two = 2 * boost::math::cdf(boost::math::complement(
                  boost::math::students_t_distribution<double>(df), std::fabs(t)));
  }
  if (alternative == zel::stats::Alternative::Less) return t < 0 ? two / 2 : 1 - two / 2;
  if (alternative == zel::stats::Alternative::Greater) return t > 0 ? two / 2 : 1 - two / 2;
  return two;
}

double T(double slope, double se) {
  if (se > 0) return slope / se;
  // A zero standard error means an exact fit: a nonzero slope yields a signed infinity, which
  // StudentP handles without calling the distribution.
  return slope == 0 ? 0.0 : std::copysign(INFINITY, slope);
}

double R(const Moments& m) {
  if (!(m.syy > 0)) return 0;
  // Separate roots keep sxx / syy from overflowing or underflowing; the clamp removes rounding
  // beyond 1.
  return std::clamp(m.slope * (std::sqrt(m.sxx) / std::sqrt(m.syy)), -1.0, 1.0);
}

}  // namespace

zel::stats::LinregressResult linregress(const std::vector<double>& x, const std::vector<double>& y,
                                        zel::stats::Alternative alternative) {
  const Moments m = LineMomentsOf(x, y, nullptr);
  zel::stats::LinregressResult r;
  r.slope = m.slope;
  r.intercept = m.ym - m.slope * m.xm;
  r.rvalue = R(m);
  // Two points leave no degrees of freedom to divide by, so the p-value is set directly, whatever
  // the alternative, and the standard errors are not assigned.
  if (x.size() == 2) {
    r.pvalue = y[0] == y[1] ? 1.0 : 0.0;
    return r;
  }
  const double df = static_cast<double>(x.size() - 2);
  r.slope_stderr = std::sqrt(m.ssr / df / m.sxx);
  r.intercept_stderr = r.slope_stderr * std::sqrt(m.sxx / m.sw + m.xm * m.xm);
  r.pvalue = StudentP(T(r.slope, r.slope_stderr), df, alternative);
  return r;
}

zel::stats::WeightedLinregressResult weighted_linregress(const std::vector<double>& x,
                                                         const std::vector<double>& y,
                                                         const std::vector<double>& sigma,
                                                         bool absolute_sigma) {
  const Moments m = LineMomentsOf(x, y, &sigma);
  zel::stats::WeightedLinregressResult r;
  r.slope = m.slope;
  r.intercept = m.ym - m.slope * m.xm;
  r.rvalue = R(m);
  r.chi_square = m.ssr;
  r.degrees_of_freedom = x.size() - 2;
  const double df = static_cast<double>(r.degrees_of_freedom);
  // Without absolute_sigma only the ratios of the sigmas affect the errors: doubling each one
  // quarters both chi_square and sxx, leaving s2 / sxx unchanged.
  const double s2 = absolute_sigma ? 1.0 : r.chi_square / df;
  r.slope_stderr = std::sqrt(s2 / m.sxx);
  r.intercept_stderr = std::sqrt(s2 * (1 / m.sw + m.xm * m.xm / m.sxx));
  r.covariance = -s2 * m.xm / m.sxx;
  r.pvalue = StudentP(T(r.slope, r.slope_stderr), df, zel::stats::Alternative::TwoSided);
  return r;
}

zel::stats::MomentsResult moments(const std::vector<double>& data) {
  const std::size_t count = data.size();
  const double n = static_cast<double>(count);
  const double m =
      PairwiseSums(count, 1, [&](std::size_t i) { return Terms{data[i] - 0.0}; })[0] / n;
  // The mean of the deviations from m recovers the rounding error left in m.
  const double c = PairwiseSums(count, 1, [&](std::size_t i) { return Terms{data[i] - m}; })[0] / n;
  const Terms s = PairwiseSums(count, 5, [&](std::size_t i) {
    const double d = (data[i] - m) - c;
    return Terms{d, std::fabs(d), d * d, (d * d) * d, (d * d) * (d * d)};
  });
  zel::stats::MomentsResult r;
  r.mean = m + c;
  r.adev = s[1] / n;
  // The s[0] term corrects for deviations that do not sum exactly to 0.
  r.var = (s[2] - s[0] * s[0] / n) / (n - 1);
  r.sdev = std::sqrt(r.var);
  // Skew and kurtosis divide by n but use the n - 1 variance, which must not be 0. For 1, 2, 6 the
  // deviations are -2, -1, 3, so var = 14 / 2 = 7 and kurtosis = 98 / 147 - 3, about -2.33.
  r.skew = s[3] / (r.var * n * r.sdev);
  r.kurtosis = s[4] / (r.var * n * r.var) - 3;
  return r;
}

}  // namespace zel_test::reference
