#pragma once
// The regularized incomplete gamma functions at finite a > 0, x > 0, evaluated in double with
// the exponential prefactors in long double.

namespace zel::special::internal {

/// P(a, x) (upper = false) or Q(a, x) (upper = true) for finite a > 0 and finite x > 0, in [0, 1].
double incomplete_gamma(double a, double x, bool upper) noexcept;

/// dP/dx = x^(a-1) e^-x / Gamma(a) for finite a > 0, x > 0.
double gamma_density(double a, double x) noexcept;

}  // namespace zel::special::internal
