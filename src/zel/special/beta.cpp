#include "zel/special/beta.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <boost/math/special_functions/beta.hpp>

#include "zel/special/internal/boost_policy.hpp"
#include "zel/special/internal/domain.hpp"
#include "zel/special/internal/incomplete_beta_large.hpp"

namespace zel::special {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// From here on (both a and b) the evaluation of incomplete_beta_large: Boost's prefactor loses
/// about 5e-20 (a + b) relative (33 ulp at a = b = 1e5, 3e4 ulp at 1e8).
constexpr double kLargeParameters = 1e4;

/// The x in (0, 1) with I_x(a, b) = y at finite a, b > 0 and 0 < y < 1: Boost's root, then
/// Newton steps x -= r / I'_x(a, b) on the residual of the smaller tail (I - y for y <= 1/2,
/// else (1 - y) - (1 - I), with 1 - I = I_{1-x}(b, a)), until the step is below 2 ulp.
double beta_inverse(double a, double b, double y) {
  const internal::Policy pol;
  double x = std::clamp(boost::math::ibeta_inv(a, b, y, pol), 0.0, 1.0);
  for (int step = 0; step < 4 && x > 0 && x < 1; ++step) {
    const double r = y <= 0.5 ? boost::math::ibeta(a, b, x, pol) - y
                              : (1 - y) - boost::math::ibetac(a, b, x, pol);
    const double density = boost::math::ibeta_derivative(a, b, x, pol);
    if (!(density > 0) || !std::isfinite(density)) break;
    const double dx = r / density;
    if (!std::isfinite(dx)) break;
    const double next = x - dx;
    if (!(next > 0 && next < 1)) break;
    x = next;
    if (std::fabs(dx) <= 0x1p-51 * x) break;
  }
  return x;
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
