// I_x(a, b) for large a and b. Near the mean x0 = a / (a + b) everything hangs on
// u = x - x0: the prefactor x^a (1-x)^b / B(a, b) is
//   sqrt(n x0 y0 / (2 pi)) Gamma*(n) / (Gamma*(a) Gamma*(b)) e^-E,
//   E = a phi(x / x0) + b phi(y / y0),  phi(l) = l - 1 - ln l,  n = a + b, y = 1 - x, y0 = 1 - x0,
// with x / x0 = 1 + u / x0 and y / y0 = 1 - u / y0. u is formed from exact products, so E keeps
// its long-double accuracy however large a and b are (a rounded x0 would cost |du| n ulps).
//
//   a, b < 1e10: the continued fraction of I (or of 1 - I above the mean) in long double,
//                O(sqrt(n)) steps;
//   a, b >= 1e10: the uniform expansion I = erfc(-eta sqrt(n / 2)) / 2 + e^-E / sqrt(2 pi n) c0,
//                eta = sign(u) sqrt(2 E / n), c0 = 1 / eta - sqrt(x0 y0) / u, whose next term is
//                O(1 / n) of this one.

#include "zel/special/internal/incomplete_beta_large.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "zel/special/internal/long_double_math.hpp"

namespace zel::special::internal {

namespace {

constexpr double kAsymptotic = 1e10;

/// u = x - a / (a + b), n = a + b, x0 and y0, from n = nh + nl exactly (two-sum) and
/// x nh = p + e exactly (fused multiply-add): x n - a = (p - a) + e + x nl. Where a + b would
/// overflow, u comes from a / 2 and b / 2 (the same ratio, exactly).
struct Deviation {
  ld u, n, x0, y0;
};
Deviation deviation(double a_in, double b_in, double x) {
  const bool halve = !std::isfinite(a_in + b_in);
  const double a = halve ? a_in / 2 : a_in;
  const double b = halve ? b_in / 2 : b_in;
  const double nh = a + b;
  const double bv = nh - a;
  const double nl = (a - (nh - bv)) + (b - bv);
  const double p = x * nh;
  const double e = std::fma(x, nh, -p);
  const ld n = static_cast<ld>(nh) + nl;
  const ld excess = (static_cast<ld>(p) - a) + e + static_cast<ld>(x) * nl;
  return {excess / n, halve ? 2 * n : n, a / n, b / n};
}

/// E = a phi(1 + u / x0) + b phi(1 - u / y0).
ld exponent(double a, double b, const Deviation& d) {
  return a * phi_any(d.u / d.x0) + b * phi_any(-d.u / d.y0);
}

/// x^a y^b / B(a, b) = sqrt(n x0 y0 / (2 pi)) Gamma*(n) / (Gamma*(a) Gamma*(b)) e^-E.
ld power_terms(double a, double b, const Deviation& d) {
  const ld stars = log_gamma_star(static_cast<double>(d.n)) - log_gamma_star(a) - log_gamma_star(b);
  return std::sqrt(d.n * d.x0 * d.y0 / (2 * std::numbers::pi_v<ld>)) *
         exp_neg(exponent(a, b, d) - stars);
}

/// The continued fraction of I_x(a, b) = x^a y^b / (a B(a, b)) / (1 + d1 / (1 + d2 / (1 + ...))),
/// d_2m = m (b - m) x / ((a + 2m - 1)(a + 2m)), d_2m+1 = -(a + m)(a + b + m) x / ((a + 2m)(a + 2m +
/// 1)), by the modified Lentz method in long double; converges for x below the mean.
ld beta_fraction(double a, double b, ld x) {
  constexpr ld kTiny = 0x1p-1000L;
  const ld qab = static_cast<ld>(a) + b;
  const ld qap = static_cast<ld>(a) + 1;
  const ld qam = static_cast<ld>(a) - 1;
  ld c = 1;
  ld d = 1 - qab * x / qap;
  if (std::fabs(d) < kTiny) d = kTiny;
  d = 1 / d;
  ld h = d;
  for (int step = 1; step < (1 << 24); ++step) {
    const ld m = step;
    const ld m2 = 2 * m;
    ld aa = m * (b - m) * x / ((qam + m2) * (a + m2));
    d = 1 + aa * d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1 + aa / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    h *= d * c;
    aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
    d = 1 + aa * d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1 + aa / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    const ld del = d * c;
    h *= del;
    if (std::fabs(del - 1) <= 0x1p-60L) break;
  }
  return h;
}

/// The uniform expansion for a, b >= 1e10 (see the top of the file). The tail erfc(|s|),
/// s = eta sqrt(n / 2), s^2 = E, is taken at the double nearest |s| and moved by its first-order
/// term -2 / sqrt(pi) e^-E (|s| - that double); c0 at eta = 0 is (y0 - x0) / (3 sqrt(x0 y0)).
double uniform_expansion(double a, double b, const Deviation& d) {
  const ld e_big = exponent(a, b, d);
  const ld s = std::sqrt(e_big);
  const ld eta = std::copysign(std::sqrt(2 * e_big / d.n), d.u);
  const ld root = std::sqrt(d.x0 * d.y0);
  const ld c0 = std::fabs(eta) < 1e-9L ? (d.y0 - d.x0) / (3 * root) : 1 / eta - root / d.u;
  const ld e = exp_neg(e_big);
  const ld r = e / std::sqrt(2 * std::numbers::pi_v<ld> * d.n) * c0;
  const double s_hi = static_cast<double>(s);
  const ld tail = (std::erfc(s_hi) - 2 / std::sqrt(std::numbers::pi_v<ld>) * e * (s - s_hi)) / 2;
  // Below the mean I = tail + R; above it 1 - I = tail - R.
  return static_cast<double>(d.u <= 0 ? tail + r : 1 - (tail - r));
}

/// Whether to evaluate 1 - I = I_{1-x}(b, a) by its fraction rather than I by its own. Away from
/// the mean (3 standard deviations) by the side of x: the fraction in x converges below the mean,
/// the one in 1 - x above it. Near the mean either converges while its first denominator,
/// 1 - n x / (a + 1) or 1 - n (1 - x) / (b + 1), stays positive, and the one whose first
/// parameter is the smaller keeps its digits: it is taken while that denominator exceeds 0.1 / (a +
/// 1) (or 0.1 / (b + 1)).
bool use_complement(const Deviation& d, double a, double b, double x) {
  const ld sigma = std::sqrt(d.x0 * d.y0 / d.n);
  if (d.u <= -3 * sigma) return false;
  if (d.u >= 3 * sigma) return true;
  if (a <= b) return !(static_cast<ld>(x) * d.n < a + 0.9L);
  return static_cast<ld>(x) * d.n > a - 0.9L;
}

}  // namespace

double beta_density_large(double a, double b, double x) noexcept {
  const ld y = 1 - static_cast<ld>(x);
  return static_cast<double>(power_terms(a, b, deviation(a, b, x)) / (x * y));
}

double incomplete_beta_large(double a, double b, double x) noexcept {
  const Deviation d = deviation(a, b, x);
  double v = 0;
  if (a >= kAsymptotic && b >= kAsymptotic) {
    v = uniform_expansion(a, b, d);
  } else if (!use_complement(d, a, b, x)) {
    v = static_cast<double>(power_terms(a, b, d) / a * beta_fraction(a, b, x));
  } else {
    const ld y = 1 - static_cast<ld>(x);
    v = static_cast<double>(1 - power_terms(a, b, d) / b * beta_fraction(b, a, y));
  }
  return std::clamp(v, 0.0, 1.0);
}

}  // namespace zel::special::internal
