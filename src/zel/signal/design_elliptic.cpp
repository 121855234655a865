// The elliptic (Cauer) analog prototype: equiripple in passband and stopband.

#include <boost/math/special_functions/ellint_rf.hpp>
#include <cmath>
#include <string>

#include "zel/signal/design.hpp"
#include "zel/signal/internal/design_support.hpp"
#include "zel/signal/internal/elliptic.hpp"

namespace zel::signal {

namespace detail {

// Carlson's R_F in double precision (no promotion to long double); outside its domain (two
// arguments zero) it returns NaN instead of throwing, for the callers' finiteness checks.
double rf(double x, double y, double z) {
  namespace bp = boost::math::policies;
  using Policy = bp::policy<bp::promote_double<false>, bp::domain_error<bp::ignore_error>,
                            bp::pole_error<bp::ignore_error>, bp::overflow_error<bp::ignore_error>,
                            bp::evaluation_error<bp::ignore_error>>;
  return boost::math::ellint_rf(x, y, z, Policy());
}

double ellipk(double m) {
  return rf(0.0, 1.0 - m, 1.0);
}

double ellipkm1(double p) {
  return rf(0.0, p, 1.0);
}

// m = 16 q (sum_{i=0}^{7} q^(i(i+1)) / (1 + 2 sum_{i=1}^{8} q^(i^2)))^4 for q <= e^-pi.
double modulus_from_nome(double q) {
  constexpr int kTerms = 7;
  double num = 0.0;
  double den = 0.0;
  for (int i = 0; i <= kTerms; ++i)
    num += std::pow(q, static_cast<double>(i * (i + 1)));
  for (int i = 1; i <= kTerms + 1; ++i)
    den += std::pow(q, static_cast<double>(i * i));
  den = 1.0 + 2.0 * den;
  return 16.0 * q * std::pow(num / den, 4.0);
}

void ellipdeg(int n, double m1, double& m, double& mc) {
  // ln q = -(pi / N) K'(m1) / K(m1); ln q' = pi^2 / ln q.
  const double ratio = ellipkm1(m1) / ellipk(m1);
  const double logq = -kPi * ratio / n;
  const double logqc = -kPi * n / ratio;
  if (logq <= logqc) {
    m = modulus_from_nome(std::exp(logq));
    mc = 1.0 - m;
  } else {
    mc = modulus_from_nome(std::exp(logqc));
    m = 1.0 - mc;
  }
}

// Descending Landen (AGM) scheme: a0 = 1, b0 = sqrt(mc), c0 = sqrt(m); a, b, c halved and
// averaged until c_N <= eps a_N; phi_N = 2^N a_N u, phi_{n-1} = (phi_n + asin(c_n sin(phi_n) /
// a_n)) / 2; sn = sin phi_0, cn = cos phi_0, dn = cn / cos(phi_1 - phi_0).
void jacobi(double u, double m, double mc, double& sn, double& cn, double& dn) {
  if (m == 0.0) {
    sn = std::sin(u);
    cn = std::cos(u);
    dn = 1.0;
    return;
  }
  if (mc == 0.0) {
    sn = std::tanh(u);
    cn = 1.0 / std::cosh(u);
    dn = cn;
    return;
  }
  constexpr int kMax = 16;
  double a[kMax + 1];
  double c[kMax + 1];
  a[0] = 1.0;
  double b = std::sqrt(mc);
  c[0] = std::sqrt(m);
  int n = 0;
  while (n < kMax && std::fabs(c[n]) > 1e-17 * a[n]) {
    const double an = a[n];
    a[n + 1] = (an + b) / 2.0;
    c[n + 1] = (an - b) / 2.0;
    b = std::sqrt(an * b);
    ++n;
  }
  double phi = std::ldexp(a[n] * u, n);
  double previous = phi;
  for (int i = n; i > 0; --i) {
    previous = phi;
    phi = (phi + std::asin(c[i] * std::sin(phi) / a[i])) / 2.0;
  }
  sn = std::sin(phi);
  cn = std::cos(phi);
  dn = n == 0 ? 1.0 : cn / std::cos(previous - phi);
}

}  // namespace detail

namespace {

using detail::Complex;
using detail::fail;

// 10^x - 1 without cancellation for small x.
double pow10m1(double x) {
  return std::expm1(std::log(10.0) * x);
}

// z = F(atan w | 1 - m), the solution of w = sc(z | 1 - m):
// F(phi | 1 - m) = sin(phi) R_F(cos^2 phi, cos^2 phi + m sin^2 phi, 1), and with tan(phi) = w and
// R_F homogeneous of degree -1/2, z = w R_F(1, 1 + m w^2, 1 + w^2).
double arc_jac_sc1(double w, double m) {
  return w * detail::rf(1.0, 1.0 + m * w * w, 1.0 + w * w);
}

}  // namespace

// Elliptic prototype (passband edge 1 rad/s, ripple rp dB, stopband rs dB down), order N:
// eps^2 = 10^(rp/10) - 1, m1 = eps^2 / (10^(rs/10) - 1), m and 1 - m from the degree equation,
// K = K(m);
// zeros j / (sqrt(m) sn(j K / N | m)) for j = 1 - N mod 2, ..., N - 1 step 2 (sn = 0 skipped)
// and their conjugates; with v0 = K F(atan(1/eps) | 1 - m1) / (N K(m1)) and s, c, d of
// (j K / N | m), sv, cv, dv of (v0 | 1 - m): poles -(c d sv cv + j s dv) / (1 - (d sv)^2) and
// their conjugates (the real pole of j = 0 once); k = prod(-p) / prod(-z), over sqrt(1 + eps^2)
// for even N.
Zpk ellipap(int N, double rp, double rs) {
  const char* name = "ellipap";
  if (N < 0) fail(name, "N must be >= 0, got " + detail::number(static_cast<long long>(N)));
  if (!(rp > 0.0 && std::isfinite(rp)))
    fail(name, "rp must be > 0 (dB), got " + detail::number(rp));
  if (!(rs > 0.0 && std::isfinite(rs)))
    fail(name, "rs must be > 0 (dB), got " + detail::number(rs));
  Zpk out;
  if (N == 0) {
    out.k = std::pow(10.0, -rp / 20.0);
    return out;
  }
  const double eps_sq = pow10m1(0.1 * rp);
  if (N == 1) {
    const double p = -std::sqrt(1.0 / eps_sq);
    out.p = {Complex(p, 0.0)};
    out.k = -p;
    if (!std::isfinite(p)) detail::unrepresentable(name, "rp gives no finite pole");
    return out;
  }
  const double ck1_sq = eps_sq / pow10m1(0.1 * rs);
  if (!(ck1_sq > 0.0 && ck1_sq < 1.0 && std::isfinite(ck1_sq)))
    fail(name, "rp and rs give no elliptic design (rp must be below rs), got rp=" +
                   detail::number(rp) + ", rs=" + detail::number(rs));
  const double k1 = detail::ellipk(ck1_sq);
  double m = 0.0, mc = 0.0;
  detail::ellipdeg(N, ck1_sq, m, mc);
  if (!(m > 0.0 && mc > 0.0))
    detail::unrepresentable(name, "the selectivity of order " +
                                      detail::number(static_cast<long long>(N)) +
                                      " is not representable at rp=" + detail::number(rp) +
                                      ", rs=" + detail::number(rs));
  const double capk = detail::ellipkm1(mc);
  const double km = std::sqrt(m);
  const double kc = std::sqrt(mc);
  const double r = arc_jac_sc1(1.0 / std::sqrt(eps_sq), ck1_sq);
  const double v0 = capk * r / (N * k1);
  double sv = 0.0, cv = 0.0, dv = 0.0;
  detail::jacobi(v0, mc, m, sv, cv, dv);
  constexpr double kTiny = 2e-16;
  std::vector<Complex> zeros, poles;
  for (int j = 1 - N % 2; j < N; j += 2) {
    // Past K/2, from v = K - u: sn(u) = cn(v)/dn(v), cn(u) = k' sn(v)/dn(v), dn(u) = k'/dn(v).
    double s = 0.0, c = 0.0, d = 0.0;
    if (2 * j <= N) {
      detail::jacobi(j * capk / N, m, mc, s, c, d);
    } else {
      double sw = 0.0, cw = 0.0, dw = 0.0;
      detail::jacobi((N - j) * capk / N, m, mc, sw, cw, dw);
      s = cw / dw;
      c = kc * sw / dw;
      d = kc / dw;
    }
    if (std::fabs(s) > kTiny) zeros.emplace_back(0.0, 1.0 / (km * s));
    const double den = 1.0 - (d * sv) * (d * sv);
    poles.emplace_back(-(c * d * sv * cv) / den, -(s * dv) / den);
  }
  out.z = zeros;
  for (const auto& z : zeros)
    out.z.push_back(std::conj(z));
  // Every pole has its conjugate but that of j = 0 (odd N), which is real.
  out.p = poles;
  for (std::size_t i = N % 2; i < poles.size(); ++i)
    out.p.push_back(std::conj(poles[i]));
  if (N % 2 == 1) out.p[0] = {out.p[0].real(), 0.0};
  detail::GainProduct g;
  const std::size_t n = std::max(out.z.size(), out.p.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (i < out.p.size()) g.times(-out.p[i]);
    if (i < out.z.size()) g.divide(-out.z[i]);
  }
  out.k = g.value().real();
  if (N % 2 == 0) out.k /= std::sqrt(1.0 + eps_sq);
  return out;
}

}  // namespace zel::signal
