#include "zel/special/gamma.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <boost/math/special_functions/gamma.hpp>

#include "zel/special/internal/boost_policy.hpp"
#include "zel/special/internal/domain.hpp"
#include "zel/special/internal/incomplete_gamma.hpp"

namespace zel::special {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

/// A probability from the evaluator, kept in [0, 1].
double unit(double v) {
  return std::clamp(v, 0.0, 1.0);
}

/// P or Q at finite a > 0 and finite x > 0.
double regularized(double a, double x, bool upper) {
  return unit(internal::incomplete_gamma(a, x, upper));
}

/// The x with P(a, x) = p (or Q(a, x) = p when upper) at finite a > 0 and 0 < p < 1: Boost's
/// root in double as the start, then Newton steps x -= r / P'(a, x) on the residual r of the
/// smaller tail (P - p for p <= 1/2, else (1 - p) - Q, where 1 - p is exact) with this file's
/// P and Q, until the step is below 2 ulp (the root finder alone stops short: relative error
/// 3e-12 at a = 1e9).
double inverse(double a, double p, bool upper) {
  const internal::DoublePolicy start;
  double x = upper ? boost::math::gamma_q_inv(a, p, start) : boost::math::gamma_p_inv(a, p, start);
  const double lower_p = upper ? 1 - p : p;  // P(a, x) wanted; exact when p >= 1/2
  const bool use_p = upper ? p >= 0.5 : p <= 0.5;
  for (int step = 0; step < 6 && x > 0 && std::isfinite(x); ++step) {
    const double r =
        use_p ? regularized(a, x, false) - lower_p : (upper ? p : 1 - p) - regularized(a, x, true);
    const double density = internal::gamma_density(a, x);
    if (!(density > 0) || !std::isfinite(density)) break;
    const double dx = r / density;
    if (!std::isfinite(dx)) break;
    const double next = x - dx;
    if (!(next > 0)) break;
    x = next;
    if (std::fabs(dx) <= 0x1p-51 * x) break;
  }
  return std::fmax(x, 0.0);
}

/// Checks (a, x) of P and Q: a >= 0, x >= 0, not both 0, not both +inf.
void check_pq(const char* fn, double a, double x) {
  if (!(a >= 0)) internal::throw_domain(fn, "a", ">= 0", a);
  if (!(x >= 0)) internal::throw_domain(fn, "x", ">= 0", x);
  if (a == 0 && x == 0) internal::throw_domain(fn, "x", "> 0 when a is 0", x);
  if (std::isinf(a) && std::isinf(x)) internal::throw_domain(fn, "x", "finite when a is inf", x);
}

/// Checks (a, p) of the inverses: a >= 0, p in [0, 1], a > 0 unless p is 0 or 1.
void check_inverse(const char* fn, const char* p_name, double a, double p) {
  if (!(a >= 0)) internal::throw_domain(fn, "a", ">= 0", a);
  if (!(p >= 0 && p <= 1)) internal::throw_domain(fn, p_name, "in [0, 1]", p);
  if (a == 0 && p != 0 && p != 1) internal::throw_domain(fn, p_name, "0 or 1 when a is 0", p);
  if (std::isinf(a) && p != 0 && p != 1) {
    internal::throw_domain(fn, "a", "finite unless the probability is 0 or 1", a);
  }
}

}  // namespace

namespace elementwise {

// ln |Gamma(x)|: +inf at the poles, -inf at -inf (SciPy's value), NaN for NaN; elsewhere the C
// library's, within 2 ulp of mpmath on log grids of both signs.
double gammaln(double x) noexcept {
  int sign = 0;  // lgamma_r: the reentrant form, which writes no global sign
  if (x > 0 && x < kInf) return lgamma_r(x, &sign);
  if (!std::isfinite(x)) return x;
  if (x == std::floor(x)) return kInf;
  return lgamma_r(x, &sign);
}

// P(a, x). The limits: P(0, x > 0) = 1, P(a, 0) = 0, P(inf, x < inf) = 0, P(a < inf, inf) = 1.
double gammainc(double a, double x) noexcept {
  if (std::isnan(a) || std::isnan(x) || a < 0 || x < 0) return kNaN;
  if (a == 0) return x > 0 ? 1.0 : kNaN;
  if (x == 0) return 0.0;
  if (std::isinf(a)) return std::isinf(x) ? kNaN : 0.0;
  if (std::isinf(x)) return 1.0;
  return regularized(a, x, false);
}

// Q(a, x), with the limits of 1 - P.
double gammaincc(double a, double x) noexcept {
  if (std::isnan(a) || std::isnan(x) || a < 0 || x < 0) return kNaN;
  if (a == 0) return x > 0 ? 0.0 : kNaN;
  if (x == 0) return 1.0;
  if (std::isinf(a)) return std::isinf(x) ? kNaN : 1.0;
  if (std::isinf(x)) return 0.0;
  return regularized(a, x, true);
}

// x with P(a, x) = p: 0 at p = 0 and +inf at p = 1 for every a >= 0.
double gammaincinv(double a, double p) noexcept {
  if (std::isnan(a) || std::isnan(p) || a < 0 || p < 0 || p > 1) return kNaN;
  if (p == 0) return 0.0;
  if (p == 1) return kInf;
  if (a == 0 || std::isinf(a)) return kNaN;
  return inverse(a, p, false);
}

// x with Q(a, x) = q: +inf at q = 0 and 0 at q = 1 for every a >= 0.
double gammainccinv(double a, double q) noexcept {
  if (std::isnan(a) || std::isnan(q) || a < 0 || q < 0 || q > 1) return kNaN;
  if (q == 0) return kInf;
  if (q == 1) return 0.0;
  if (a == 0 || std::isinf(a)) return kNaN;
  return inverse(a, q, true);
}

}  // namespace elementwise

double gammaln(double x) {
  if (std::isnan(x)) internal::throw_domain("gammaln", "x", "a number", x);
  return elementwise::gammaln(x);
}

double gammainc(double a, double x) {
  check_pq("gammainc", a, x);
  return elementwise::gammainc(a, x);
}

double gammaincc(double a, double x) {
  check_pq("gammaincc", a, x);
  return elementwise::gammaincc(a, x);
}

double gammaincinv(double a, double p) {
  check_inverse("gammaincinv", "p", a, p);
  return elementwise::gammaincinv(a, p);
}

double gammainccinv(double a, double q) {
  check_inverse("gammainccinv", "q", a, q);
  return elementwise::gammainccinv(a, q);
}

}  // namespace zel::special
