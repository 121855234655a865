#pragma once
// Complete elliptic integrals and the degree equation of elliptic filters, in the parameter
// convention m = k^2.

namespace zel::signal::detail {

/// Carlson's R_F(x, y, z); NaN outside its domain.
double rf(double x, double y, double z);

/// K(m) = R_F(0, 1 - m, 1), m in [0, 1).
double ellipk(double m);
/// K(1 - p) = R_F(0, p, 1), p in (0, 1]: accurate for small p.
double ellipkm1(double p);
/// Solution m of the degree equation K'(m)/K(m) = N K'(m1)/K(m1), with its complement
/// mc = 1 - m, each from the nome series m = 16 q (sum q^(i(i+1)) / (1 + 2 sum q^(i^2)))^4 in
/// the smaller of the two nomes q = exp(-pi K'(m)/K(m)) and q' = exp(-pi K(m)/K'(m))
/// (ln q ln q' = pi^2, so the smaller is at most e^-pi), so that neither loses digits to 1 - m.
void ellipdeg(int n, double m1, double& m, double& mc);

/// Jacobi elliptic functions sn, cn, dn of (u | m) with the complement mc = 1 - m given apart,
/// by the arithmetic-geometric mean from b0 = sqrt(mc): accurate as m approaches 1.
void jacobi(double u, double m, double mc, double& sn, double& cn, double& dn);

}  // namespace zel::signal::detail
