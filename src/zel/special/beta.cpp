#include "zel/special/beta.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/erf.hpp>

#include "zel/special/internal/boost_policy.hpp"
#include "zel/special/internal/domain.hpp"
#include "zel/special/internal/incomplete_beta_large.hpp"

namespace zel::special {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// From here on (both a and b) the evaluation of incomplete_beta_large: Boost's prefactor loses
/// about 5e-20 (a + b) relative (33 ulp at a = b = 1e5, 3e4 ulp at 1e8).
constexpr double kLargeParameters = 1e4;

/// dI/dx = x^(a-1) (1-x)^(b-1) / B(a, b).
double beta_density(double a, double b, double x) {
  if (a >= kLargeParameters && b >= kLargeParameters) {
    return internal::beta_density_large(a, b, x);
  }
  return boost::math::ibeta_derivative(a, b, x, internal::Policy());
}

/// A start for the x with I_x(a, b) = y: Boost's root in double, or for large a and b the
/// normal approximation x0 + z sqrt(x0 y0 / (a + b + 1)), z the normal quantile of y.
double beta_inverse_start(double a, double b, double y) {
  if (a >= kLargeParameters && b >= kLargeParameters) {
    const double ratio = b / a;
    const double x0 = 1 / (1 + ratio);
    const double y0 = ratio / (1 + ratio);
    const double z = -std::numbers::sqrt2 * boost::math::erfc_inv(2 * y, internal::DoublePolicy());
    const double n = a * (1 + ratio);
    return std::clamp(x0 + z * std::sqrt(x0 * y0 / (n + 1)), 0x1p-1074, 1 - 0x1p-53);
  }
  return std::clamp(boost::math::ibeta_inv(a, b, y, internal::DoublePolicy()), 0.0, 1.0);
}

/// The x in (0, 1) with I_x(a, b) = y at finite a, b > 0 and 0 < y < 1: from the start above,
/// Newton steps on the smaller tail t (I for y <= 1/2, else 1 - I = I_{1-x}(b, a), against
/// 1 - y, which is exact) by this library's I, on log t (step (ln t - ln target) t / I'), so that
/// deep tails converge as well as the middle. The root stays bracketed: a step that leaves the
/// bracket bisects it. Stops when the step is below 2 ulp.
double beta_inverse(double a, double b, double y) {
  const bool lower = y <= 0.5;
  const double target = lower ? y : 1 - y;
  double lo = 0;
  double hi = 1;
  double miss_lo = target;  // |t - target| at lo and hi
  double miss_hi = 1;
  double x = beta_inverse_start(a, b, y);
  for (int step = 0; step < 100 && x > 0 && x < 1; ++step) {
    const double t = lower ? elementwise::betainc(a, b, x) : elementwise::betainc(b, a, 1 - x);
    if (t == target) return x;
    // I grows with x: the lower tail above its target means x is too large.
    if ((t > target) == lower) {
      hi = x;
      miss_hi = std::fabs(t - target);
    } else {
      lo = x;
      miss_lo = std::fabs(t - target);
    }
    const double density = beta_density(a, b, x);
    double next = 0.5 * (lo + hi);
    if (t > 0 && density > 0 && std::isfinite(density)) {
      const double dt = std::log(t / target) * t / density;
      const double candidate = lower ? x - dt : x + dt;
      if (candidate >= lo && candidate <= hi) next = candidate;
    }
    if (std::fabs(next - x) <= 0x1p-52 * x) return x;
    x = next;
    if (hi - lo <= 0x1p-52 * hi) break;
  }
  // The bracket has closed on two neighbours: the one whose tail is nearer its target.
  return hi - lo <= 0x1p-52 * hi ? (miss_lo <= miss_hi ? lo : hi) : x;
}

}  // namespace

namespace elementwise {

// I_x(a, b): 0 at x = 0 and 1 at x = 1 for a, b > 0 (infinite included); NaN for a or b = 0 and
// for an infinite a or b inside (0, 1).
double betainc(double a, double b, double x) noexcept {
  if (std::isnan(a) || std::isnan(b) || std::isnan(x) || !(a > 0) || !(b > 0) || x < 0 || x > 1) {
    return kNaN;
  }
  if (x == 0) return 0.0;
  if (x == 1) return 1.0;
  if (std::isinf(a) || std::isinf(b)) return kNaN;
  if (a >= kLargeParameters && b >= kLargeParameters) {
    return internal::incomplete_beta_large(a, b, x);
  }
  return std::clamp(boost::math::ibeta(a, b, x, internal::Policy()), 0.0, 1.0);
}

// x with I_x(a, b) = y: 0 at y = 0 and 1 at y = 1 for any a, b >= 0.
double betaincinv(double a, double b, double y) noexcept {
  if (std::isnan(a) || std::isnan(b) || std::isnan(y) || a < 0 || b < 0 || y < 0 || y > 1) {
    return kNaN;
  }
  if (y == 0) return 0.0;
  if (y == 1) return 1.0;
  if (a == 0 || b == 0 || std::isinf(a) || std::isinf(b)) return kNaN;
  return beta_inverse(a, b, y);
}

}  // namespace elementwise

double betainc(double a, double b, double x) {
  constexpr const char* fn = "betainc";
  if (!(a > 0)) internal::throw_domain(fn, "a", "> 0", a);
  if (!(b > 0)) internal::throw_domain(fn, "b", "> 0", b);
  if (!(x >= 0 && x <= 1)) internal::throw_domain(fn, "x", "in [0, 1]", x);
  if (x != 0 && x != 1) {
    if (std::isinf(a)) internal::throw_domain(fn, "a", "finite for x in (0, 1)", a);
    if (std::isinf(b)) internal::throw_domain(fn, "b", "finite for x in (0, 1)", b);
  }
  return elementwise::betainc(a, b, x);
}

double betaincinv(double a, double b, double y) {
  constexpr const char* fn = "betaincinv";
  if (!(a >= 0)) internal::throw_domain(fn, "a", ">= 0", a);
  if (!(b >= 0)) internal::throw_domain(fn, "b", ">= 0", b);
  if (!(y >= 0 && y <= 1)) internal::throw_domain(fn, "y", "in [0, 1]", y);
  if (y != 0 && y != 1) {
    if (!(a > 0) || std::isinf(a))
      internal::throw_domain(fn, "a", "finite and > 0 for y in (0, 1)", a);
    if (!(b > 0) || std::isinf(b))
      internal::throw_domain(fn, "b", "finite and > 0 for y in (0, 1)", b);
  }
  return elementwise::betaincinv(a, b, y);
}

}  // namespace zel::special
