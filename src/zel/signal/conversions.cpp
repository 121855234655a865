/*
 * Converts linear systems between transfer-function coefficients, zeros/poles/gain and
 * second-order sections, with one set of functions for real coefficients and one for complex ones.
 * Zeros and poles come from roots, which strips zero coefficients at both ends, solves the rest in
 * closed form or by simultaneous iteration, and puts the stripped trailing zeros back as roots at
 * 0. Roots of real polynomials are forced into exact conjugate pairs, because zpk2sos accepts
 * complex roots only in pairs. Values are checked for finiteness before they are used, so a
 * non-finite result comes from the arithmetic and is reported as unrepresentable rather than as a
 * bad argument.
 */
#include "zel/signal/conversions.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "zel/signal/internal/design_support.hpp"

namespace zel::signal {

namespace {

using detail::Complex;
using detail::fail;
using detail::mul;
using detail::number;
using detail::unrepresentable;

constexpr double kEps = std::numeric_limits<double>::epsilon();

// Reports the first NaN or infinity with its index in c. The section conversions pass one section
// at a time, so there the index is the position within that section, not the section's number.
void check_finite(const char* name, const char* arg, std::span<const double> c) {
  for (std::size_t i = 0; i < c.size(); ++i)
    if (!std::isfinite(c[i]))
      fail(name, std::string(arg) + " must be finite, got " + number(c[i]) + " at index " +
                     number(static_cast<long long>(i)));
}

void check_finite(const char* name, const char* arg, std::span<const Complex> c) {
  for (std::size_t i = 0; i < c.size(); ++i)
    if (!(std::isfinite(c[i].real()) && std::isfinite(c[i].imag())))
      fail(name, std::string(arg) + " must be finite, got " + number(c[i].real()) + " + " +
                     number(c[i].imag()) + "j at index " + number(static_cast<long long>(i)));
}

// The coefficients from the first non-zero one on.
template <typename T>
std::span<const T> trim_leading(std::span<const T> c) {
  // An all-zero or empty c gives an empty span, which callers must test before reading element 0.
  // The result views the caller's storage and copies nothing.
  std::size_t i = 0;
  while (i < c.size() && c[i] == 0.0)
    ++i;
  return c.subspan(i);
}

// p(x) and p'(x) of a monic-or-not polynomial in descending powers, by Horner's rule.
template <typename T>
void value_and_slope(std::span<const T> c, Complex x, Complex& value, Complex& slope) {
  // Needs at least one coefficient, since c[0] is read unconditionally.
  Complex v = c[0];
  Complex d = 0.0;
  for (std::size_t i = 1; i < c.size(); ++i) {
    // The slope must be updated before the value, because it uses the value of the previous step.
    // For {1, -3, 2} at x = 3, d goes 0, 1, 3 and v goes 1, 0, 2, giving p'(3) = 3 and p(3) = 2.
    d = mul(d, x) + v;
    v = mul(v, x) + Complex(c[i]);
  }
  value = v;
  slope = d;
}

// sum |c_i| |x|^(n-i): the scale of the rounding error of p(x).
template <typename T>
double magnitude_bound(std::span<const T> c, double r) {
  // Horner's rule on the moduli, so nothing cancels: {1, -3, 2} at r = 3 gives 1, 6, 20, while
  // p(3) itself is only 2.
  double s = 0.0;
  for (const T& v : c)
    s = s * r + std::abs(v);
  return s;
}

// Roots of c (degree n >= 3, c[0] != 0, c[n] != 0) by the Aberth-Ehrlich iteration from n points
// on the circle of the roots' geometric-mean radius |c[n] / c[0]|^(1/n), rotated off the real
// axis; a root stops moving once its step is below 4 eps |z| or p(z) is at rounding level.
template <typename T>
std::vector<Complex> aberth(std::span<const T> c) {
  const std::size_t n = c.size() - 1;
  // Taking the difference of logarithms avoids forming c[n] / c[0], which could overflow. For x^3
  // - 8 the radius is exp(log(8) / 3) = 2. Both end coefficients must be non-zero, or a logarithm
  // is infinite.
  const double radius =
      std::exp((std::log(std::abs(c[n])) - std::log(std::abs(c[0]))) / static_cast<double>(n));
  std::vector<Complex> z(n);
  for (std::size_t k = 0; k < n; ++k)
    z[k] = std::polar(
        radius, 2.0 * detail::kPi * (static_cast<double>(k) + 0.25) / static_cast<double>(n) + 0.4);
  std::vector<char> done(n, 0);
  std::size_t remaining = n;
  for (int iteration = 0; iteration < 2000 && remaining > 0; ++iteration) {
    // Estimates are updated in place, so later roots in a sweep already see the new positions of
    // earlier ones. Finished roots no longer move but still take part in the repulsion sum of the
    // others.
    for (std::size_t i = 0; i < n; ++i) {
      if (done[i]) continue;
      Complex f, df;
      value_and_slope(c, z[i], f, df);
      const double bound = magnitude_bound(c, std::abs(z[i]));
      // Below this level the computed p(z) is mostly rounding error, and a further step would only
      // move the estimate at random.
      if (std::abs(f) <= 4.0 * kEps * bound) {
        done[i] = 1;
        --remaining;
        continue;
      }
      const Complex ratio = f / df;
      // The repulsion sum keeps two estimates from settling on the same simple root, which plain
      // Newton steps from several starting points could do.
      Complex repulsion = 0.0;
      for (std::size_t j = 0; j < n; ++j)
        if (j != i) repulsion += 1.0 / (z[i] - z[j]);
      const Complex step = ratio / (1.0 - ratio * repulsion);
      z[i] -= step;
      // Leaves only the current sweep. A non-finite estimate is never marked done, and the check
      // after the iteration rejects it.
      if (!(std::isfinite(z[i].real()) && std::isfinite(z[i].imag()))) break;
      if (std::abs(step) <= 4.0 * kEps * std::abs(z[i])) {
        done[i] = 1;
        --remaining;
      }
    }
  }
  // Roots left moving (multiple roots converge slowly) are accepted where p(z) is within
  // rounding of the evaluation.
  for (std::size_t i = 0; i < n; ++i) {
    Complex f, df;
    value_and_slope(c, z[i], f, df);
    // Every root is checked again here, including those marked done because their step was small.
    // The comparison is written as a negated <=, so a NaN residual also counts as a failure.
    if (!(std::isfinite(z[i].real()) && std::isfinite(z[i].imag())) ||
        !(std::abs(f) <= 1e3 * static_cast<double>(n) * kEps * magnitude_bound(c, std::abs(z[i]))))
      unrepresentable("roots", "the roots of this polynomial of degree " +
                                   number(static_cast<long long>(n)) + " did not converge");
  }
  return z;
}

// The roots of a real polynomial as exact conjugate pairs: roots above the real axis are matched
// with conjugates of roots below it, closest pairs first, where the two lie closer together than
// either lies to the real axis; each matched pair becomes the pair of its mean, and a root left
// without a partner is real.
void make_conjugate(std::vector<Complex>& z) {
  std::vector<Complex> upper, lower, out;
  for (const auto& r : z) {
    if (r.imag() > 0.0) {
      upper.push_back(r);
    } else if (r.imag() < 0.0) {
      // Lower roots are stored conjugated, so a true pair shows up as two nearly equal points and
      // their distance measures the mismatch.
      lower.push_back(std::conj(r));
    } else {
      out.push_back(r);
    }
  }
  struct Candidate {
    double distance;
    std::size_t u, l;
  };
  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < upper.size(); ++i)
    for (std::size_t j = 0; j < lower.size(); ++j) {
      const double d = std::abs(upper[i] - lower[j]);
      // Rounding can split a multiple real root into points around the axis. For example, 1 +
      // 1e-5j and 1.00002 - 1e-5j lie 2e-5 apart after conjugation, more than their height of
      // 1e-5, so they are not paired and both become real.
      if (d < std::min(upper[i].imag(), lower[j].imag())) candidates.push_back({d, i, j});
    }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
  std::vector<char> usedU(upper.size(), 0), usedL(lower.size(), 0);
  for (const auto& c : candidates) {
    // Candidates arrive closest first, so a root already taken has found a partner at least as
    // near. Each root is used at most once.
    if (usedU[c.u] || usedL[c.l]) continue;
    usedU[c.u] = usedL[c.l] = 1;
    const Complex m = (upper[c.u] + lower[c.l]) / 2.0;
    out.push_back(m);
    out.push_back(std::conj(m));
  }
  // Unmatched roots keep their real part and lose the imaginary one. Every input root thus yields
  // exactly one output root and the degree is preserved, though the order changes.
  for (std::size_t i = 0; i < upper.size(); ++i)
    if (!usedU[i]) out.emplace_back(upper[i].real(), 0.0);
  for (std::size_t j = 0; j < lower.size(); ++j)
    if (!usedL[j]) out.emplace_back(lower[j].real(), 0.0);
  z = std::move(out);
}

// Roots of c with c[0] != 0 (trailing zeros already removed): degree 1 and 2 in closed form
// (the quadratic by the stable formula), higher by the Aberth-Ehrlich iteration.
std::vector<Complex> nonzero_roots(std::span<const double> c) {
  const std::size_t n = c.size() - 1;
  if (n == 0) return {};
  if (n == 1) return {Complex(-c[1] / c[0], 0.0)};
  if (n == 2) {
    // Scaled by a power of 2 near the largest coefficient, so that b^2 - 4 a c cannot overflow.
    int e = 0;
    (void)std::frexp(std::max({std::fabs(c[0]), std::fabs(c[1]), std::fabs(c[2])}), &e);
    // All three coefficients get the same factor, which leaves the roots unchanged. For {1, -3,
    // 2}, e = 2 gives a = 0.25, b = -0.75, cc = 0.5 and disc = 0.0625.
    const double a = std::ldexp(c[0], -e), b = std::ldexp(c[1], -e), cc = std::ldexp(c[2], -e);
    const double disc = b * b - 4.0 * a * cc;
    if (disc >= 0.0) {
      // Giving the square root the sign of b makes the two terms add instead of cancel. Continuing
      // the example, q = -0.5 (-0.75 - 0.25) = 0.5, so the roots are q / a = 2 and cc / q = 1. A
      // zero constant term must already be stripped: with b also 0, cc / q would be 0 / 0.
      const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
      return {Complex(q / a, 0.0), Complex(cc / q, 0.0)};
    }
    const double re = -b / (2.0 * a);
    const double im = std::sqrt(-disc) / (2.0 * std::fabs(a));
    return {Complex(re, im), Complex(re, -im)};
  }
  std::vector<Complex> z = aberth(c);
  make_conjugate(z);
  return z;
}

// Roots of a complex polynomial c (c[0] != 0, c[n] != 0): degree 1 and 2 in closed form (the
// quadratic's root of larger modulus from -(b + s sqrt(b^2 - 4ac)) / 2a with the sign s that
// avoids cancellation, the other from the product c / a), higher by the Aberth-Ehrlich
// iteration. No conjugate pairing: the coefficients are complex.
std::vector<Complex> nonzero_roots(std::span<const Complex> c) {
  const std::size_t n = c.size() - 1;
  if (n == 0) return {};
  if (n == 1) return {-c[1] / c[0]};
  if (n == 2) {
    int e = 0;
    (void)std::frexp(std::max({std::abs(c[0]), std::abs(c[1]), std::abs(c[2])}), &e);
    const Complex a = c[0] * std::ldexp(1.0, -e), b = c[1] * std::ldexp(1.0, -e),
                  cc = c[2] * std::ldexp(1.0, -e);
    Complex root = std::sqrt(b * b - 4.0 * a * cc);
    // A non-negative real part of conj(b) * root means that b and root point into the same half
    // plane, so their sum is no shorter than either of them.
    if ((std::conj(b) * root).real() < 0.0) root = -root;
    const Complex q = -0.5 * (b + root);
    return {q / a, cc / q};
  }
  return aberth(c);
}

// A complex polynomial whose coefficients are all real: its real parts, for the real roots'
// exact conjugate pairs.
bool all_real(std::span<const Complex> c) {
  // The test is exact: one tiny imaginary part sends the polynomial down the complex path, where
  // roots are not paired. An empty c counts as real.
  return std::all_of(c.begin(), c.end(), [](const Complex& v) { return v.imag() == 0.0; });
}

std::vector<double> real_parts(std::span<const Complex> c) {
  std::vector<double> r(c.size());
  std::transform(c.begin(), c.end(), r.begin(), [](const Complex& v) { return v.real(); });
  return r;
}

}  // namespace

std::vector<Complex> roots(std::span<const Complex> c) {
  check_finite("roots", "c", c);
  // The real overload is what makes the pairs exact; the iteration alone leaves them conjugate
  // only to rounding.
  if (all_real(c)) return roots(real_parts(c));
  std::span<const Complex> t = trim_leading(c);
  std::size_t zerosAtOrigin = 0;
  // The solvers need a non-zero constant term, so each trailing zero is taken off and counted as
  // one root at 0.
  while (!t.empty() && t.back() == 0.0) {
    t = t.first(t.size() - 1);
    ++zerosAtOrigin;
  }
  std::vector<Complex> r = t.empty() ? std::vector<Complex>{} : nonzero_roots(t);
  for (const auto& z : r)
    if (!(std::isfinite(z.real()) && std::isfinite(z.imag())))
      unrepresentable("roots", "a root is not finite in double precision");
  r.insert(r.end(), zerosAtOrigin, Complex(0.0, 0.0));
  return r;
}

ComplexZpk tf2zpk(std::span<const Complex> b, std::span<const Complex> a) {
  const char* name = "tf2zpk";
  check_finite(name, "b", b);
  check_finite(name, "a", a);
  const std::span<const Complex> at = trim_leading(a);
  if (at.empty()) fail(name, "a must have a non-zero coefficient");
  const std::span<const Complex> bt = trim_leading(b);
  ComplexZpk out;
  // Uses the first non-zero coefficients, after trimming. An all-zero b leaves the zeros empty,
  // but the poles are still computed.
  out.k = bt.empty() ? Complex(0.0) : bt[0] / at[0];
  if (!(std::isfinite(out.k.real()) && std::isfinite(out.k.imag())))
    unrepresentable(name, "the gain b[0] / a[0] is not finite in double precision");
  if (!bt.empty()) out.z = roots(bt);
  out.p = roots(at);
  return out;
}

std::vector<Section> tf2sos(std::span<const Complex> b, std::span<const Complex> a, Pairing pairing,
                            bool analog) {
  const char* name = "tf2sos";
  ComplexZpk c = tf2zpk(b, a);
  // The gain must be real exactly, with no tolerance. Whether the roots pair up is left to
  // zpk2sos, which throws if they do not.
  if (c.k.imag() != 0.0)
    fail(name, "sections hold a real gain, got b[0] / a[0] = " + number(c.k.real()) + " + " +
                   number(c.k.imag()) + "j");
  return zpk2sos(Zpk{std::move(c.z), std::move(c.p), c.k.real()}, pairing, analog);
}

ComplexBa sos2tf(std::span<const ComplexSection> sos) {
  const char* name = "sos2tf";
  for (const auto& s : sos)
    check_finite(name, "sos", s);
  // Starting from 1 / 1 means an empty list of sections gives the constant system 1. Each section
  // adds two coefficients to both polynomials, so n sections give 2n + 1 of each.
  ComplexBa out{{1.0}, {1.0}};
  const auto times = [](std::vector<Complex>& p, std::span<const Complex> q) {
    // The product is built in a separate vector because every element of p is read several times.
    std::vector<Complex> r(p.size() + q.size() - 1, 0.0);
    for (std::size_t i = 0; i < p.size(); ++i)
      for (std::size_t j = 0; j < q.size(); ++j)
        r[i + j] += mul(p[i], q[j]);
    p = std::move(r);
  };
  for (const auto& s : sos) {
    times(out.b, std::span<const Complex>(s).first(3));
    times(out.a, std::span<const Complex>(s).last(3));
  }
  for (const auto* c : {&out.b, &out.a})
    for (const Complex& v : *c)
      if (!(std::isfinite(v.real()) && std::isfinite(v.imag())))
        unrepresentable(name, "the product of " + number(static_cast<long long>(sos.size())) +
                                  " sections is not finite in double precision");
  return out;
}

ComplexZpk sos2zpk(std::span<const ComplexSection> sos) {
  const char* name = "sos2zpk";
  ComplexZpk out;
  // Two slots per section are filled with 0 beforehand. Roots are copied to the front of a
  // section's pair, so a slot without a root stays at 0.
  out.z.assign(2 * sos.size(), 0.0);
  out.p.assign(2 * sos.size(), 0.0);
  detail::GainProduct k;
  for (std::size_t i = 0; i < sos.size(); ++i) {
    const std::span<const Complex> s(sos[i]);
    check_finite(name, "sos", s);
    const std::span<const Complex> b = trim_leading(s.first(3));
    const std::span<const Complex> a = trim_leading(s.last(3));
    if (a.empty())
      fail(name, "section " + number(static_cast<long long>(i)) + " has an all-zero denominator");
    if (b.empty()) {
      // An all-zero numerator has no leading coefficient to divide, so it contributes gain 0 and
      // its two zeros stay at 0.
      k.times(0.0);
    } else {
      k.times(b[0] / a[0]);
      const auto zs = roots(b);
      std::copy(zs.begin(), zs.end(), out.z.begin() + static_cast<std::ptrdiff_t>(2 * i));
    }
    const auto ps = roots(a);
    std::copy(ps.begin(), ps.end(), out.p.begin() + static_cast<std::ptrdiff_t>(2 * i));
  }
  out.k = k.value();
  if (!(std::isfinite(out.k.real()) && std::isfinite(out.k.imag())))
    unrepresentable(name, "the gain is not finite in double precision");
  return out;
}

ComplexBa zpk2tf(const ComplexZpk& zpk) {
  const char* name = "zpk2tf";
  for (const auto* roots : {&zpk.z, &zpk.p})
    for (const auto& c : *roots)
      if (!(std::isfinite(c.real()) && std::isfinite(c.imag())))
        fail(name, "roots must be finite, got a root with real part " + number(c.real()));
  if (!(std::isfinite(zpk.k.real()) && std::isfinite(zpk.k.imag())))
    fail(name,
         "k must be finite, got " + number(zpk.k.real()) + " + " + number(zpk.k.imag()) + "j");
  // b = k prod (x - z_i), a = prod (x - p_i), expanded root by root.
  const auto poly = [](std::span<const Complex> r) {
    std::vector<Complex> c(r.size() + 1, 0.0);
    c[0] = 1.0;
    // Multiplies by (x - r[n]) in place. Going down in j keeps c[j - 1] at its old value until it
    // has been used. For roots 2 and 3, c goes {1, 0, 0}, {1, -2, 0}, {1, -5, 6}.
    for (std::size_t n = 0; n < r.size(); ++n)
      for (std::size_t j = n + 1; j > 0; --j)
        c[j] = c[j] + mul(c[j - 1], -r[n]);
    return c;
  };
  ComplexBa ba{poly(zpk.z), poly(zpk.p)};
  // Only the numerator carries the gain; the denominator keeps its leading 1.
  for (auto& c : ba.b)
    c = mul(zpk.k, c);
  for (const auto* coefficients : {&ba.b, &ba.a})
    for (const Complex& c : *coefficients)
      if (!(std::isfinite(c.real()) && std::isfinite(c.imag())))
        unrepresentable(name, "the coefficients of " +
                                  number(static_cast<long long>(coefficients->size() - 1)) +
                                  " roots are not finite in double precision");
  return ba;
}

std::vector<Complex> roots(std::span<const double> c) {
  check_finite("roots", "c", c);
  std::span<const double> t = trim_leading(c);
  std::size_t zerosAtOrigin = 0;
  // For {1, -1, 0} this leaves {1, -1} with one root counted at the origin, so the result is 1
  // followed by 0. An all-zero c was already emptied by the trimming and gives no roots.
  while (!t.empty() && t.back() == 0.0) {
    t = t.first(t.size() - 1);
    ++zerosAtOrigin;
  }
  std::vector<Complex> r = t.empty() ? std::vector<Complex>{} : nonzero_roots(t);
  for (const auto& z : r)
    if (!(std::isfinite(z.real()) && std::isfinite(z.imag())))
      unrepresentable("roots", "a root is not finite in double precision");
  r.insert(r.end(), zerosAtOrigin, Complex(0.0, 0.0));
  return r;
}

Zpk tf2zpk(std::span<const double> b, std::span<const double> a) {
  const char* name = "tf2zpk";
  check_finite(name, "b", b);
  check_finite(name, "a", a);
  const std::span<const double> at = trim_leading(a);
  if (at.empty()) fail(name, "a must have a non-zero coefficient");
  const std::span<const double> bt = trim_leading(b);
  Zpk out;
  // For b = {0, 2, 4} and a = {4, 1} the gain is 2 / 4 = 0.5, because the leading 0 of b is
  // dropped first.
  out.k = bt.empty() ? 0.0 : bt[0] / at[0];
  if (!std::isfinite(out.k))
    unrepresentable(name, "the gain b[0] / a[0] is not finite in double precision");
  if (!bt.empty()) out.z = roots(bt);
  out.p = roots(at);
  return out;
}

std::vector<Section> tf2sos(std::span<const double> b, std::span<const double> a, Pairing pairing,
                            bool analog) {
  return zpk2sos(tf2zpk(b, a), pairing, analog);
}

Ba sos2tf(std::span<const Section> sos) {
  const char* name = "sos2tf";
  for (const auto& s : sos)
    check_finite(name, "sos", s);
  Ba out{{1.0}, {1.0}};
  const auto times = [](std::vector<double>& p, std::span<const double> q) {
    std::vector<double> r(p.size() + q.size() - 1, 0.0);
    // Plain convolution: {1, 1, 0} times {1, 2, 0} gives {1, 3, 2, 0, 0}. The trailing zeros of
    // first-order sections stay in the result.
    for (std::size_t i = 0; i < p.size(); ++i)
      for (std::size_t j = 0; j < q.size(); ++j)
        r[i + j] += p[i] * q[j];
    p = std::move(r);
  };
  for (const auto& s : sos) {
    times(out.b, std::span<const double>(s).first(3));
    times(out.a, std::span<const double>(s).last(3));
  }
  for (const auto* c : {&out.b, &out.a})
    for (const double v : *c)
      if (!std::isfinite(v))
        unrepresentable(name, "the product of " + number(static_cast<long long>(sos.size())) +
                                  " sections is not finite in double precision");
  return out;
}

Zpk sos2zpk(std::span<const Section> sos) {
  const char* name = "sos2zpk";
  Zpk out;
  out.z.assign(2 * sos.size(), 0.0);
  out.p.assign(2 * sos.size(), 0.0);
  detail::GainProduct k;
  for (std::size_t i = 0; i < sos.size(); ++i) {
    const std::span<const double> s(sos[i]);
    check_finite(name, "sos", s);
    const std::span<const double> b = trim_leading(s.first(3));
    const std::span<const double> a = trim_leading(s.last(3));
    if (a.empty())
      fail(name, "section " + number(static_cast<long long>(i)) + " has an all-zero denominator");
    if (b.empty()) {
      k.times(0.0);
    } else {
      k.times(b[0] / a[0]);
      // At most three coefficients remain, so there are at most two roots and the copy stays
      // within this section's slots. A numerator {0, 1, -0.5} gives the zeros 0.5 and 0.
      const auto zs = roots(b);
      std::copy(zs.begin(), zs.end(), out.z.begin() + static_cast<std::ptrdiff_t>(2 * i));
    }
    const auto ps = roots(a);
    std::copy(ps.begin(), ps.end(), out.p.begin() + static_cast<std::ptrdiff_t>(2 * i));
  }
  // Every factor passed in was a real ratio, so taking the real part drops nothing of the gain.
  out.k = k.value().real();
  if (!std::isfinite(out.k)) unrepresentable(name, "the gain is not finite in double precision");
  return out;
}

}  // namespace zel::signal
