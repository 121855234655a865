// The elliptic (Cauer) analog prototype: equiripple in passband and stopband.

#include <boost/math/special_functions/ellint_rf.hpp>
#include <boost/math/special_functions/jacobi_elliptic.hpp>
#include <cmath>
#include <string>

#include "zel/signal/design.hpp"
#include "zel/signal/internal/design_support.hpp"
#include "zel/signal/internal/elliptic.hpp"

namespace zel::signal {

namespace detail {

double ellipk(double m) {
  return boost::math::ellint_rf(0.0, 1.0 - m, 1.0);
}

double ellipkm1(double p) {
  return boost::math::ellint_rf(0.0, p, 1.0);
}

double ellipdeg(int n, double m1) {
  constexpr int kTerms = 7;
  const double q1 = std::exp(-kPi * ellipkm1(m1) / ellipk(m1));
  const double q = std::pow(q1, 1.0 / n);
  double num = 0.0;
  double den = 0.0;
  for (int i = 0; i <= kTerms; ++i)
    num += std::pow(q, static_cast<double>(i * (i + 1)));
  for (int i = 1; i <= kTerms + 1; ++i)
    den += std::pow(q, static_cast<double>(i * i));
  den = 1.0 + 2.0 * den;
  return 16.0 * q * std::pow(num / den, 4.0);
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
  return w * boost::math::ellint_rf(1.0, 1.0 + m * w * w, 1.0 + w * w);
}

}  // namespace

// Elliptic prototype (passband edge 1 rad/s, ripple rp dB, stopband rs dB down), order N:
// eps^2 = 10^(rp/10) - 1, m1 = eps^2 / (10^(rs/10) - 1), m from the degree equation, K = K(m);
// zeros j / (sqrt(m) sn(j K / N | m)) for j = 1 - N mod 2, ..., N - 1 step 2 (sn = 0 skipped)
// and their conjugates; with v0 = K F(atan(1/eps) | 1 - m1) / (N K(m1)) and s, c, d of
// (j K / N | m), sv, cv, dv of (v0 | 1 - m): poles -(c d sv cv + j s dv) / (1 - (d sv)^2) and
// their conjugates (a real pole once); k = prod(-p) / prod(-z), over sqrt(1 + eps^2) for even N.
Zpk ellipap(int N, double rp, double rs) {
  const char* name = "ellipap";
  if (N < 0) fail(name, "N must be >= 0, got " + detail::number(static_cast<long long>(N)));
  if (!(rp > 0.0 && std::isfinite(rp))) fail(name, "rp must be > 0 (dB), got " + detail::number(rp));
  if (!(rs > 0.0 && std::isfinite(rs))) fail(name, "rs must be > 0 (dB), got " + detail::number(rs));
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
  const double m = detail::ellipdeg(N, ck1_sq);
  if (!(m > 0.0 && m < 1.0))
    detail::unrepresentable(name, "the selectivity of order " +
                                      detail::number(static_cast<long long>(N)) +
                                      " is not representable at rp=" + detail::number(rp) +
                                      ", rs=" + detail::number(rs));
  const double capk = detail::ellipk(m);
  const double km = std::sqrt(m);
  const double r = arc_jac_sc1(1.0 / std::sqrt(eps_sq), ck1_sq);
  const double v0 = capk * r / (N * k1);
  double cv = 0.0, dv = 0.0;
  const double sv = boost::math::jacobi_elliptic(std::sqrt(1.0 - m), v0, &cv, &dv);
  constexpr double kTiny = 2e-16;
  std::vector<Complex> zeros, poles;
  for (int j = 1 - N % 2; j < N; j += 2) {
    double c = 0.0, d = 0.0;
    const double s = boost::math::jacobi_elliptic(km, j * capk / N, &c, &d);
    if (std::fabs(s) > kTiny) zeros.emplace_back(0.0, 1.0 / (km * s));
    const double den = 1.0 - (d * sv) * (d * sv);
    poles.emplace_back(-(c * d * sv * cv) / den, -(s * dv) / den);
  }
  out.z = zeros;
  for (const auto& z : zeros)
    out.z.push_back(std::conj(z));
  out.p = poles;
  double norm = 0.0;
  for (const auto& p : poles)
    norm += std::norm(p);
  for (const auto& p : poles)
    if (N % 2 == 0 || std::fabs(p.imag()) > kTiny * std::sqrt(norm)) out.p.push_back(std::conj(p));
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
