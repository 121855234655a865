#pragma once
// Complete elliptic integrals and the degree equation of elliptic filters, in the parameter
// convention m = k^2.

namespace zel::signal::detail {

/// K(m) = R_F(0, 1 - m, 1), m in [0, 1).
double ellipk(double m);
/// K(1 - p) = R_F(0, p, 1), p in (0, 1]: accurate for small p.
double ellipkm1(double p);
/// Solution m of the degree equation N K'(m1)/K(m1) = K'(m)/K(m) by its nome series:
/// q = q1^(1/N), m = 16 q (sum q^(i(i+1)) / (1 + 2 sum q^(i^2)))^4, seven terms each.
double ellipdeg(int n, double m1);

}  // namespace zel::signal::detail
