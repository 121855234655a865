#pragma once
// The catalog's models beyond the two sigmoids, as model types of the minimiser
// (fit_pass.hpp, fit_engine.hpp): values and analytic derivatives over a chunk of points, the
// domain of x, automatic start values from points in ascending x, and (for the models with two
// asymptotes) the x at a fraction q of the way from the first to the second.
//
// A value or derivative that is not finite makes the pass reject the parameters; evaluate()
// returns false only where the parameters themselves are outside the model's range.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <span>

#include "zel/fit/internal/fit_pass.hpp"

namespace zel::fit::internal {

namespace start {

// Mean of y over the first (or last) max(1, n / 10) points.
inline double EndMean(std::span<const double> y, bool last) {
  const std::size_t n = y.size();
  const std::size_t k = std::max<std::size_t>(1, n / 10);
  double s = 0;
  for (std::size_t i = 0; i < k; ++i)
    s += y[last ? n - 1 - i : i];
  return s / static_cast<double>(k);
}

// The first x, by linear interpolation, where y crosses level; the middle x where it never does.
inline double Crossing(std::span<const double> x, std::span<const double> y, double level) {
  for (std::size_t i = 1; i < x.size(); ++i) {
    const double a = y[i - 1] - level;
    const double b = y[i] - level;
    if (a == 0) return x[i - 1];
    if ((a < 0) != (b < 0)) return x[i - 1] + (x[i] - x[i - 1]) * a / (a - b);
  }
  return x[x.size() / 2];
}

inline double Range(std::span<const double> x) {
  const double r = x.back() - x.front();
  return r > 0 ? r : 1.0;
}

// Single exponential approach to the level yinf: the decay constant t (from the x where the
// distance to yinf has fallen to 1/e of its first value) and the amplitude at x = 0.
inline void Exponential(std::span<const double> x, std::span<const double> y, double yinf,
                        double& amplitude, double& t) {
  const double y0 = EndMean(y, false);
  const double crossing = Crossing(x, y, yinf + (y0 - yinf) / std::numbers::e);
  t = crossing - x.front();
  if (!(t > 0)) t = Range(x) / 3;
  amplitude = (y0 - yinf) * std::exp(x.front() / t);
  if (!std::isfinite(amplitude)) amplitude = y0 - yinf;
}

// Baseline and peak of a peak-shaped curve: the baseline the mean of both ends, the peak the
// point farthest from it; w from the area between curve and baseline divided by shape * |A|.
inline std::array<double, 4> Peak(std::span<const double> x, std::span<const double> y,
                                  double shape) {
  const double base = (EndMean(y, false) + EndMean(y, true)) / 2;
  std::size_t top = 0;
  for (std::size_t i = 1; i < y.size(); ++i)
    if (std::fabs(y[i] - base) > std::fabs(y[top] - base)) top = i;
  const double height = y[top] - base;
  double area = 0;
  for (std::size_t i = 1; i < x.size(); ++i)
    area += (x[i] - x[i - 1]) * ((y[i] - base) + (y[i - 1] - base)) / 2;
  double w = std::fabs(area) / (shape * std::fabs(height));
  if (!(w > 0) || !std::isfinite(w)) w = Range(x) / 10;
  return {base, height, x[top], w};
}

}  // namespace start

// Richards [A1, A2, X0, p, s]: u = x/X0, e = u^p, b = 1 + e, q = b^-s, f = A2 + (A1 - A2) q,
// df/da = [q, 1 - q, (A1 - A2) s p e q / (b X0), -(A1 - A2) s e q ln(u) / b,
// -(A1 - A2) q ln b].
struct RichardsModel {
  static constexpr std::size_t kParameters = 5;
  bool evaluate(const std::array<double, 5>& a, const double* x, std::size_t m,
                double* __restrict f, Jacobian<5>& J) const {
    if (!(a[2] != 0)) return false;
    const double da = a[0] - a[1];
    for (std::size_t i = 0; i < m; ++i) {
      const double u = x[i] / a[2];
      if (!(u > 0)) return false;
      const double lu = std::log(u);
      const double e = std::pow(u, a[3]);
      const double b = 1 + e;
      const double lb = std::log1p(e);
      const double q = std::exp(-a[4] * lb);
      const double c = da * a[4] * e * q / b;
      f[i] = a[1] + da * q;
      J.d[0][i] = q;
      J.d[1][i] = 1 - q;
      J.d[2][i] = c * a[3] / a[2];
      J.d[3][i] = -c * lu;
      J.d[4][i] = -da * q * lb;
    }
    return true;
  }
  static bool admits(double x) { return x > 0; }
  static std::array<double, 5> start(std::span<const double> x, std::span<const double> y) {
    return {start::EndMean(y, false), start::EndMean(y, true), x[x.size() / 2], 2.0, 1.0};
  }
  // A1 + q (A2 - A1): b = (1 - q)^(-1/s), x = X0 (b - 1)^(1/p).
  static bool inverse(const std::array<double, 5>& a, double q, double& x,
                      std::array<double, 5>& g) {
    const double l1 = std::log1p(-q);
    const double b = std::exp(-l1 / a[4]);
    const double e = b - 1;
    x = a[2] * std::pow(e, 1 / a[3]);
    const double dedS = b * l1 / (a[4] * a[4]);
    g = {0, 0, std::pow(e, 1 / a[3]), -x * std::log(e) / (a[3] * a[3]), x / (a[3] * e) * dedS};
    return true;
  }
};

// Double Boltzmann [A1, A2, h, X01, k1, X02, k2]: g_j = 1 / (1 + exp((X0j - x) / kj)),
// S = h g1 + (1 - h) g2, f = A1 + (A2 - A1) S; dg/dX0 = -g (1 - g) / k,
// dg/dk = g (1 - g) (X0 - x) / k^2.
struct DoubleBoltzmannModel {
  static constexpr std::size_t kParameters = 7;
  bool evaluate(const std::array<double, 7>& a, const double* x, std::size_t m,
                double* __restrict f, Jacobian<7>& J) const {
    if (!(a[4] != 0) || !(a[6] != 0)) return false;
    const double da = a[1] - a[0];
    for (std::size_t i = 0; i < m; ++i) {
      const double z1 = (a[3] - x[i]) / a[4];
      const double z2 = (a[5] - x[i]) / a[6];
      const double g1 = 1 / (1 + std::exp(z1));
      const double g2 = 1 / (1 + std::exp(z2));
      const double s1 = g1 * (1 - g1);
      const double s2 = g2 * (1 - g2);
      const double S = a[2] * g1 + (1 - a[2]) * g2;
      f[i] = a[0] + da * S;
      J.d[0][i] = 1 - S;
      J.d[1][i] = S;
      J.d[2][i] = da * (g1 - g2);
      J.d[3][i] = -da * a[2] * s1 / a[4];
      J.d[4][i] = da * a[2] * s1 * z1 / a[4];
      J.d[5][i] = -da * (1 - a[2]) * s2 / a[6];
      J.d[6][i] = da * (1 - a[2]) * s2 * z2 / a[6];
    }
    return true;
  }
  static bool admits(double) { return true; }
  static std::array<double, 7> start(std::span<const double> x, std::span<const double> y) {
    const double r = start::Range(x);
    return {start::EndMean(y, false),
            start::EndMean(y, true),
            0.5,
            x.front() + r / 3,
            r / 10,
            x.front() + 2 * r / 3,
            r / 10};
  }
};

// y0 + A exp(-x / t) [y0, A, t]: E = exp(-x/t), df/da = [1, E, A E x / t^2].
struct ExponentialDecayModel {
  static constexpr std::size_t kParameters = 3;
  bool evaluate(const std::array<double, 3>& a, const double* x, std::size_t m,
                double* __restrict f, Jacobian<3>& J) const {
    if (!(a[2] != 0)) return false;
    for (std::size_t i = 0; i < m; ++i) {
      const double E = std::exp(-x[i] / a[2]);
      f[i] = a[0] + a[1] * E;
      J.d[0][i] = 1;
      J.d[1][i] = E;
      J.d[2][i] = a[1] * E * x[i] / (a[2] * a[2]);
    }
    return true;
  }
  static bool admits(double) { return true; }
  static std::array<double, 3> start(std::span<const double> x, std::span<const double> y) {
    const double yinf = start::EndMean(y, true);
    double amplitude = 0;
    double t = 0;
    start::Exponential(x, y, yinf, amplitude, t);
    return {yinf, amplitude, t};
  }
};

// y0 + A1 exp(-x / t1) + A2 exp(-x / t2) [y0, A1, t1, A2, t2].
struct ExponentialDecay2Model {
  static constexpr std::size_t kParameters = 5;
  bool evaluate(const std::array<double, 5>& a, const double* x, std::size_t m,
                double* __restrict f, Jacobian<5>& J) const {
    if (!(a[2] != 0) || !(a[4] != 0)) return false;
    for (std::size_t i = 0; i < m; ++i) {
      const double E1 = std::exp(-x[i] / a[2]);
      const double E2 = std::exp(-x[i] / a[4]);
      f[i] = a[0] + a[1] * E1 + a[3] * E2;
      J.d[0][i] = 1;
      J.d[1][i] = E1;
      J.d[2][i] = a[1] * E1 * x[i] / (a[2] * a[2]);
      J.d[3][i] = E2;
      J.d[4][i] = a[3] * E2 * x[i] / (a[4] * a[4]);
    }
    return true;
  }
  static bool admits(double) { return true; }
  // The single exponential's amplitude shared between a fast (t / 4) and a slow (2 t) phase.
  static std::array<double, 5> start(std::span<const double> x, std::span<const double> y) {
    const double yinf = start::EndMean(y, true);
    double amplitude = 0;
    double t = 0;
    start::Exponential(x, y, yinf, amplitude, t);
    const double a0 = amplitude * std::exp(-x.front() / t);  // at the first x
    const double t1 = t / 4;
    const double t2 = 2 * t;
    double A1 = a0 / 2 * std::exp(x.front() / t1);
    double A2 = a0 / 2 * std::exp(x.front() / t2);
    if (!std::isfinite(A1) || !std::isfinite(A2)) A1 = A2 = a0 / 2;
    return {yinf, A1, t1, A2, t2};
  }
};

// y0 + A (1 - exp(-x / t)) [y0, A, t]: df/da = [1, 1 - E, -A E x / t^2].
struct ExponentialRiseModel {
  static constexpr std::size_t kParameters = 3;
  bool evaluate(const std::array<double, 3>& a, const double* x, std::size_t m,
                double* __restrict f, Jacobian<3>& J) const {
    if (!(a[2] != 0)) return false;
    for (std::size_t i = 0; i < m; ++i) {
      const double E = std::exp(-x[i] / a[2]);
      f[i] = a[0] + a[1] * (1 - E);
      J.d[0][i] = 1;
      J.d[1][i] = 1 - E;
      J.d[2][i] = -a[1] * E * x[i] / (a[2] * a[2]);
    }
    return true;
  }
  static bool admits(double) { return true; }
  // The decay towards the plateau P = y0 + A: y = P - A exp(-x/t).
  static std::array<double, 3> start(std::span<const double> x, std::span<const double> y) {
    const double plateau = start::EndMean(y, true);
    double amplitude = 0;
    double t = 0;
    start::Exponential(x, y, plateau, amplitude, t);
    return {plateau + amplitude, -amplitude, t};
  }
};

// y0 + A1 (1 - exp(-x / t1)) + A2 (1 - exp(-x / t2)) [y0, A1, t1, A2, t2].
struct ExponentialRise2Model {
  static constexpr std::size_t kParameters = 5;
  bool evaluate(const std::array<double, 5>& a, const double* x, std::size_t m,
                double* __restrict f, Jacobian<5>& J) const {
    if (!(a[2] != 0) || !(a[4] != 0)) return false;
    for (std::size_t i = 0; i < m; ++i) {
      const double E1 = std::exp(-x[i] / a[2]);
      const double E2 = std::exp(-x[i] / a[4]);
      f[i] = a[0] + a[1] * (1 - E1) + a[3] * (1 - E2);
      J.d[0][i] = 1;
      J.d[1][i] = 1 - E1;
      J.d[2][i] = -a[1] * E1 * x[i] / (a[2] * a[2]);
      J.d[3][i] = 1 - E2;
      J.d[4][i] = -a[3] * E2 * x[i] / (a[4] * a[4]);
    }
    return true;
  }
  static bool admits(double) { return true; }
  static std::array<double, 5> start(std::span<const double> x, std::span<const double> y) {
    const auto d = ExponentialDecay2Model::start(x, y);  // y = y0' + A1' E1 + A2' E2
    return {d[0] + d[1] + d[3], -d[1], d[2], -d[3], d[4]};
  }
};

// Vmax x / (Km + x) [Vmax, Km]: df/da = [x / (Km + x), -Vmax x / (Km + x)^2].
struct MichaelisMentenModel {
  static constexpr std::size_t kParameters = 2;
  bool evaluate(const std::array<double, 2>& a, const double* x, std::size_t m,
                double* __restrict f, Jacobian<2>& J) const {
    for (std::size_t i = 0; i < m; ++i) {
      const double d = a[1] + x[i];
      const double s = x[i] / d;
      f[i] = a[0] * s;
      J.d[0][i] = s;
      J.d[1][i] = -a[0] * s / d;
    }
    return true;
  }
  static bool admits(double) { return true; }
  // Vmax a quarter beyond the largest |y|, Km where y crosses Vmax / 2.
  static std::array<double, 2> start(std::span<const double> x, std::span<const double> y) {
    double top = y[0];
    for (double v : y)
      if (std::fabs(v) > std::fabs(top)) top = v;
    const double vmax = 1.25 * top;
    return {vmax, start::Crossing(x, y, vmax / 2)};
  }
  // q Vmax: x = Km q / (1 - q).
  static bool inverse(const std::array<double, 2>& a, double q, double& x,
                      std::array<double, 2>& g) {
    const double r = q / (1 - q);
    x = a[1] * r;
    g = {0, r};
    return true;
  }
};

// Bmax x^h / (Kd^h + x^h) [Bmax, Kd, h]: u = x / Kd, e = u^h, s = e / (1 + e),
// df/da = [s, -Bmax h s (1 - s) / Kd, Bmax s (1 - s) ln u].
struct HillBindingModel {
  static constexpr std::size_t kParameters = 3;
  bool evaluate(const std::array<double, 3>& a, const double* x, std::size_t m,
                double* __restrict f, Jacobian<3>& J) const {
    if (!(a[1] > 0)) return false;
    for (std::size_t i = 0; i < m; ++i) {
      const double lu = std::log(x[i] / a[1]);
      const double s = 1 / (1 + std::exp(-a[2] * lu));
      const double s1 = s * (1 - s);
      f[i] = a[0] * s;
      J.d[0][i] = s;
      J.d[1][i] = -a[0] * a[2] * s1 / a[1];
      J.d[2][i] = a[0] * s1 * lu;
    }
    return true;
  }
  static bool admits(double x) { return x > 0; }
  static std::array<double, 3> start(std::span<const double> x, std::span<const double> y) {
    const double top = start::EndMean(y, true);
    double kd = start::Crossing(x, y, top / 2);
    if (!(kd > 0)) kd = x[x.size() / 2];
    return {top, kd, 1.0};
  }
  // q Bmax: x = Kd (q / (1 - q))^(1/h).
  static bool inverse(const std::array<double, 3>& a, double q, double& x,
                      std::array<double, 3>& g) {
    const double L = std::log(q / (1 - q));
    const double r = std::exp(L / a[2]);
    x = a[1] * r;
    g = {0, r, -x * L / (a[2] * a[2])};
    return true;
  }
};

// y0 + A exp(-z^2 / 2), z = (x - xc) / w [y0, A, xc, w]: df/da = [1, E, A E z / w,
// A E z^2 / w].
struct GaussianModel {
  static constexpr std::size_t kParameters = 4;
  bool evaluate(const std::array<double, 4>& a, const double* x, std::size_t m,
                double* __restrict f, Jacobian<4>& J) const {
    if (!(a[3] != 0)) return false;
    for (std::size_t i = 0; i < m; ++i) {
      const double z = (x[i] - a[2]) / a[3];
      const double E = std::exp(-z * z / 2);
      const double c = a[1] * E * z / a[3];
      f[i] = a[0] + a[1] * E;
      J.d[0][i] = 1;
      J.d[1][i] = E;
      J.d[2][i] = c;
      J.d[3][i] = c * z;
    }
    return true;
  }
  static bool admits(double) { return true; }
  static std::array<double, 4> start(std::span<const double> x, std::span<const double> y) {
    return start::Peak(x, y, std::sqrt(2 * std::numbers::pi));
  }
};

// y0 + A / (1 + z^2), z = (x - xc) / w [y0, A, xc, w]: D = 1 + z^2, df/da = [1, 1 / D,
// 2 A z / (w D^2), 2 A z^2 / (w D^2)].
struct LorentzianModel {
  static constexpr std::size_t kParameters = 4;
  bool evaluate(const std::array<double, 4>& a, const double* x, std::size_t m,
                double* __restrict f, Jacobian<4>& J) const {
    if (!(a[3] != 0)) return false;
    for (std::size_t i = 0; i < m; ++i) {
      const double z = (x[i] - a[2]) / a[3];
      const double r = 1 / (1 + z * z);
      const double c = 2 * a[1] * z * r * r / a[3];
      f[i] = a[0] + a[1] * r;
      J.d[0][i] = 1;
      J.d[1][i] = r;
      J.d[2][i] = c;
      J.d[3][i] = c * z;
    }
    return true;
  }
  static bool admits(double) { return true; }
  static std::array<double, 4> start(std::span<const double> x, std::span<const double> y) {
    return start::Peak(x, y, std::numbers::pi);
  }
};

// A x^b [A, b]: df/da = [x^b, A x^b ln x].
struct PowerLawModel {
  static constexpr std::size_t kParameters = 2;
  bool evaluate(const std::array<double, 2>& a, const double* x, std::size_t m,
                double* __restrict f, Jacobian<2>& J) const {
    for (std::size_t i = 0; i < m; ++i) {
      const double lx = std::log(x[i]);
      const double p = std::exp(a[1] * lx);
      f[i] = a[0] * p;
      J.d[0][i] = p;
      J.d[1][i] = a[0] * p * lx;
    }
    return true;
  }
  static bool admits(double x) { return x > 0; }
  // The straight line ln|y| = ln|A| + b ln x through the points with y of the sign of most.
  static std::array<double, 2> start(std::span<const double> x, std::span<const double> y) {
    std::size_t positive = 0;
    for (double v : y)
      positive += v > 0;
    const double sign = 2 * positive >= y.size() ? 1.0 : -1.0;
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (!(sign * y[i] > 0)) continue;
      const double lx = std::log(x[i]);
      const double ly = std::log(sign * y[i]);
      n += 1;
      sx += lx;
      sy += ly;
      sxx += lx * lx;
      sxy += lx * ly;
    }
    const double den = n * sxx - sx * sx;
    if (n < 2 || !(std::fabs(den) > 0)) return {sign, 1.0};
    const double b = (n * sxy - sx * sy) / den;
    return {sign * std::exp((sy - b * sx) / n), b};
  }
};

// The Weibull dose-response forms [b, c, d, e], t = b (ln x - ln e), E = exp(t), W = exp(-E):
// the first f = c + (d - c) W, the second f = c + (d - c) (1 - W). dW/db = -W E (ln x - ln e),
// dW/de = W E b / e.
template <bool kSecond>
struct WeibullModel {
  static constexpr std::size_t kParameters = 4;
  bool evaluate(const std::array<double, 4>& a, const double* x, std::size_t m,
                double* __restrict f, Jacobian<4>& J) const {
    if (!(a[3] > 0)) return false;
    const double le = std::log(a[3]);
    const double dc = a[2] - a[1];
    for (std::size_t i = 0; i < m; ++i) {
      const double l = std::log(x[i]) - le;
      const double E = std::exp(a[0] * l);
      const double W = std::exp(-E);
      const double WE = std::isinf(E) ? 0.0 : W * E;
      const double s = kSecond ? -1.0 : 1.0;
      f[i] = kSecond ? a[1] + dc * (1 - W) : a[1] + dc * W;
      J.d[0][i] = -s * dc * WE * l;
      J.d[1][i] = kSecond ? W : 1 - W;
      J.d[2][i] = kSecond ? 1 - W : W;
      J.d[3][i] = s * dc * WE * a[0] / a[3];
    }
    return true;
  }
  static bool admits(double x) { return x > 0; }
  // b = 1; the asymptote at low x (d for the first form, c for the second) from the first
  // points, the other from the last; e where y crosses half way.
  static std::array<double, 4> start(std::span<const double> x, std::span<const double> y) {
    const double low = start::EndMean(y, false);
    const double high = start::EndMean(y, true);
    double e = start::Crossing(x, y, (low + high) / 2);
    if (!(e > 0)) e = x[x.size() / 2];
    return kSecond ? std::array<double, 4>{1.0, low, high, e}
                   : std::array<double, 4>{1.0, high, low, e};
  }
  // q of the way from the low-x asymptote to the high-x one (b > 0): W = 1 - q, so
  // x = e exp(T / b), T = ln(-ln(1 - q)).
  static bool inverse(const std::array<double, 4>& a, double q, double& x,
                      std::array<double, 4>& g) {
    const double T = std::log(-std::log1p(-q));
    const double r = std::exp(T / a[0]);
    x = a[3] * r;
    g = {-x * T / (a[0] * a[0]), 0, 0, r};
    return true;
  }
};

}  // namespace zel::fit::internal
