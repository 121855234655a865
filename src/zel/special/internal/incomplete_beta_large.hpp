#pragma once
// The regularized incomplete beta function for large a and b, with the exponent of its
// prefactor formed from an exact x - a / (a + b).

namespace zel::special::internal {

/// I_x(a, b) for a, b >= 1e4 and 0 < x < 1, in [0, 1].
double incomplete_beta_large(double a, double b, double x) noexcept;

/// dI/dx = x^(a-1) (1-x)^(b-1) / B(a, b) for a, b >= 1e4 and 0 < x < 1.
double beta_density_large(double a, double b, double x) noexcept;

}  // namespace zel::special::internal
