#pragma once
/// The regularized incomplete beta function and its inverse. As in gamma.hpp: checked forms in
/// zel::special throw std::invalid_argument outside the domain; the forms in
/// zel::special::elementwise give NaN there and never throw. Results lie in [0, 1].

namespace zel::special {

/// I_x(a, b) = B(x; a, b) / B(a, b) for finite a > 0, b > 0 and x in [0, 1] (a or b may be +inf
/// at x = 0 or 1, where the value is 0 or 1).
double betainc(double a, double b, double x);

/// The x in [0, 1] with I_x(a, b) = y, for finite a > 0, b > 0 and y in [0, 1]; 0 for y = 0 and
/// 1 for y = 1 (there a and b may also be 0 or +inf).
double betaincinv(double a, double b, double y);

namespace elementwise {

double betainc(double a, double b, double x) noexcept;
double betaincinv(double a, double b, double y) noexcept;

}  // namespace elementwise

}  // namespace zel::special
