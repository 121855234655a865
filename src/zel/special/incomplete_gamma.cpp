// P(a, x) and Q(a, x) by four methods, each used where it converges fast and loses nothing:
//
//   Temme's uniform expansion   a >= 20, 0.6 a <= x <= 1.45 a
//   the small-a formula for Q    a < 1, x < 1       (P by the series)
//   the series for P             x < a              (Q = 1 - P >= 0.36 for a >= 1)
//   the continued fraction for Q otherwise          (P = 1 - Q >= 0.5)
//
// The sums run in double. Their prefactors, exp(-y) with y = a phi(x / a) in the hundreds, are
// formed in long double: a double y would carry an absolute error of y * 2^-53, which exp turns
// into a relative error of as many ulps.

#include "zel/special/internal/incomplete_gamma.hpp"
#include "zel/special/internal/long_double_math.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <boost/math/special_functions/gamma.hpp>

#include "zel/special/internal/boost_policy.hpp"
#include "zel/special/internal/temme_coefficients.hpp"

namespace zel::special::internal {

namespace {

constexpr double kEpsilon = 0x1p-53;
constexpr int kMaxTerms = 100000;  // never reached: each method converges in a few hundred

/// phi(lambda) = lambda - 1 - ln(lambda) >= 0 with lambda = x / a, to a few long-double ulps
/// relative: from d = (x - a) / a near lambda = 1, from lambda itself far from it.
ld phi(double a, double x) {
  const ld la = a;
  const ld d = (static_cast<ld>(x) - la) / la;
  if (std::fabs(d) <= 0.35L) return phi_of_deviation(d);
  const ld lambda = static_cast<ld>(x) / la;
  return lambda < 0.5L || lambda > 2.0L ? lambda - 1 - std::log(lambda) : d - std::log1p(d);
}

/// D(a, x) = x^a e^-x / Gamma(a + 1), the factor of the series and the continued fraction.
/// For a >= 10, D = e^-y / (sqrt(2 pi a) Gamma*(a)) with y = a phi(x / a); below, from
/// a ln x - x directly, whose terms are then small enough for long double.
ld prefactor(double a, double x) {
  if (a >= 10) {
    const ld y = a * phi(a, x);
    return exp_neg(y + log_gamma_star(a)) / std::sqrt(2 * std::numbers::pi_v<ld> * a);
  }
  return exp_ld(a * std::log(static_cast<ld>(x)) - x) / std::tgamma(static_cast<ld>(a) + 1);
}

/// sum_{n>=0} x^n / ((a + 1) ... (a + n)), so that P(a, x) = D(a, x) times it; terms fall once
/// n > x - a, used for x < a.
/// Summed in long double: the roundings of a hundred additions would add up in double.
ld lower_series(double a, double x) {
  const ld lx = x;
  ld term = 1;
  ld sum = 1;
  for (int n = 1; n < kMaxTerms; ++n) {
    term *= lx / (a + n);
    sum += term;
    if (term <= 0x1p-64L * sum) break;
  }
  return sum;
}

/// F with Q(a, x) = a D(a, x) F: the continued fraction
/// F = 1 / (x + 1 - a - 1 (1 - a) / (x + 3 - a - 2 (2 - a) / (x + 5 - a - ...))) by the modified
/// Lentz method, for x >= a (x >= 1 when a < 1), where x + 1 - a >= 1.
/// Long double: near x = a + 1 it takes tens of steps, whose roundings would add up in double.
ld upper_fraction(double a, double x) {
  constexpr ld kTiny = 0x1p-1000L;
  ld b = static_cast<ld>(x) + 1 - a;
  ld c = 1 / kTiny;
  ld d = 1 / b;
  ld h = d;
  for (int i = 1; i < kMaxTerms; ++i) {
    const ld an = -i * (i - static_cast<ld>(a));
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = b + an / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    const ld del = d * c;
    h *= del;
    if (std::fabs(del - 1) <= 0x1p-60L) break;
  }
  return h;
}

/// Q(a, x) for a < 1, x < 1, free of the cancellation of 1 - P for small a:
/// Q = (g - e) / G - a (1 + e) / G * sum_{n>=1} (-x)^n / (n! (a + n)),
/// with G = Gamma(a + 1) = 1 + g (g accurate near 0) and x^a = 1 + e, e = expm1(a ln x); the
/// alternating sum in long double.
double small_a_upper(double a, double x) {
  const ld g = boost::math::tgamma1pm1(a, DoublePolicy());
  const ld e = std::expm1(a * std::log(static_cast<ld>(x)));
  ld term = 1;
  ld sum = 0;
  for (int n = 1; n < 200; ++n) {
    term *= -static_cast<ld>(x) / n;
    const ld t = term / (a + n);
    sum += t;
    if (std::fabs(t) <= 0x1p-64L * std::fabs(sum)) break;
  }
  return static_cast<double>(((g - e) - a * (1 + e) * sum) / (1 + g));
}

/// sum_k c_k(eta) a^-k = sum_n e_n eta^n with e_n = sum_k kTemme[k][n] a^-k, the orders k taken
/// while a bound of their term exceeds 2^-60: the sixteen e_n are independent sums (one vector
/// loop per order), then one polynomial in eta by Horner's rule on the even and the odd
/// coefficients (two independent chains in eta^2).
double temme_sum(double a, double eta) {
  double e[kTemmeTerms] = {};
  const double inv_a = 1 / a;
  double w = 1;
  for (int k = 0; k < kTemmeOrders && w * kTemmeBound[k] > 0x1p-60; ++k) {
    for (int n = 0; n < kTemmeTerms; ++n)
      e[n] += kTemme[k][n] * w;
    w *= inv_a;
  }
  const double e2 = eta * eta;
  double even = 0;
  double odd = 0;
  for (int n = kTemmeTerms - 2; n >= 0; n -= 2) {
    even = even * e2 + e[n];
    odd = odd * e2 + e[n + 1];
  }
  return even + eta * odd;
}

/// Temme's uniform expansion for a >= 20 and 0.6 <= x / a <= 1.45:
/// Q = erfc(s) / 2 + R, P = erfc(-s) / 2 - R, s = eta sqrt(a / 2), eta = sign(x - a) sqrt(2 phi),
/// R = e^(-a eta^2 / 2) / sqrt(2 pi a) sum_k c_k(eta) a^-k with the tabulated c_k, summed while
/// a bound of the next term exceeds 2^-60 (|eta| <= 0.47 here). The tail erfc(|s|) is taken at
/// the double nearest |s| and moved by the first-order term -2 / sqrt(pi) e^(-s^2) (|s| - that
/// double), so that s keeps its long-double accuracy.
double temme(double a, double x, bool upper) {
  const ld ph = phi(a, x);
  const ld y = a * ph;
  const bool above = x >= a;
  const double eta = (above ? 1.0 : -1.0) * std::sqrt(static_cast<double>(2 * ph));
  const double sum = temme_sum(a, eta);
  const ld e = exp_neg(y);
  const ld r = e * (sum / std::sqrt(2 * std::numbers::pi * a));
  const ld s = std::sqrt(y);  // |s|
  const double s_hi = static_cast<double>(s);
  const ld tail = std::erfc(s_hi) - 2 / std::sqrt(std::numbers::pi_v<ld>) * e * (s - s_hi);
  // The smaller of P and Q is tail / 2 -+ R: Q when x >= a, P when x < a.
  const ld small = above ? tail / 2 + r : tail / 2 - r;
  return static_cast<double>(upper == above ? small : 1 - small);
}

}  // namespace

double gamma_density(double a, double x) noexcept {
  return static_cast<double>(a * prefactor(a, x) / x);
}

double incomplete_gamma(double a, double x, bool upper) noexcept {
  double v = 0;
  if (a >= 20 && x >= 0.6 * a && x <= 1.45 * a) {
    v = temme(a, x, upper);
  } else if (a < 1 && x < 1) {
    v = upper ? small_a_upper(a, x) : static_cast<double>(prefactor(a, x) * lower_series(a, x));
  } else if (x < a) {
    const ld p = prefactor(a, x) * lower_series(a, x);
    v = static_cast<double>(upper ? 1 - p : p);
  } else {
    const ld q = a * prefactor(a, x) * upper_fraction(a, x);
    v = static_cast<double>(upper ? q : 1 - q);
  }
  return std::clamp(v, 0.0, 1.0);
}

}  // namespace zel::special::internal
