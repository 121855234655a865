/*
 * Evaluates the frequency response of an analog filter on the imaginary axis, s = jw, from
 * polynomial coefficients or from zeros, poles and gain. The freqs and freqs_zpk overloads first
 * check their input, then take the caller's frequencies or let findfreqs derive a logarithmic grid
 * from the roots. One of two evaluators fills h point by point, and check_response tests the
 * finished result before it is returned. No state is shared between calls.
 */
#include "zel/signal/analog_response.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "zel/signal/conversions.hpp"
#include "zel/signal/internal/design_support.hpp"

namespace zel::signal {

namespace {

using detail::Complex;
using detail::fail;
using detail::number;

void check_coefficients(const char* name, const char* arg, std::span<const double> c) {
  if (c.empty()) fail(name, std::string(arg) + " must hold at least one coefficient");
  for (std::size_t i = 0; i < c.size(); ++i)
    if (!std::isfinite(c[i]))
      fail(name, std::string(arg) + " must be finite, got " + number(c[i]) + " at index " +
                     number(static_cast<long long>(i)));
}

void check_points(const char* name, std::size_t n) {
  if (n > kMaxAnalogPoints)
    fail(name, "worN must be at most " + number(static_cast<long long>(kMaxAnalogPoints)) +
                   ", got " + number(static_cast<long long>(n)));
}

// Only finiteness is required: negative, repeated or unsorted frequencies pass and keep their
// order in the result.
void check_frequencies(const char* name, std::span<const double> w) {
  for (std::size_t i = 0; i < w.size(); ++i)
    if (!std::isfinite(w[i]))
      fail(name, "w must be finite, got " + number(w[i]) + " at index " +
                     number(static_cast<long long>(i)));
}

void check_zpk(const char* name, const Zpk& s) {
  for (const auto* roots : {&s.z, &s.p})
    for (const auto& c : *roots)
      if (!(std::isfinite(c.real()) && std::isfinite(c.imag())))
        fail(name, "roots must be finite, got a root with real part " + number(c.real()));
  if (!std::isfinite(s.k)) fail(name, "k must be finite, got " + number(s.k));
}

// Runs after evaluation because finite input can still give a non-finite h: a = {1, 0} at w = 0
// divides by zero.
void check_response(const char* name, const FrequencyResponse& r) {
  for (std::size_t i = 0; i < r.h.size(); ++i)
    if (!(std::isfinite(r.h[i].real()) && std::isfinite(r.h[i].imag())))
      detail::unrepresentable(name, "the response is not finite at w=" + number(r.w[i]) +
                                        " rad/s (a pole on the imaginary axis)");
}

// numpy.linspace(start, stop, n) then 10^v: start + i * step, the last point stop itself.
std::vector<double> logspace(double start, double stop, std::size_t n) {
  std::vector<double> w(n);
  if (n == 0) return w;
  // A single point gets step 0 and so lies at 10^start. For start -2, stop 1 and n = 4 the step is
  // 1, giving 0.01, 0.1, 1 and 10.
  const double step = n > 1 ? (stop - start) / static_cast<double>(n - 1) : 0.0;
  for (std::size_t i = 0; i < n; ++i)
    w[i] = std::pow(10.0, static_cast<double>(i) * step + start);
  if (n > 1) w[n - 1] = std::pow(10.0, stop);
  return w;
}

FrequencyResponse ba_response(std::span<const double> b, std::span<const double> a,
                              std::vector<double> w) {
  // w is moved from here, so the loop must read r.w.
  FrequencyResponse r{std::move(w), {}};
  r.h.resize(r.w.size());
  for (std::size_t i = 0; i < r.w.size(); ++i) {
    const Complex s(0.0, r.w[i]);
    r.h[i] = detail::polyval(b, s) / detail::polyval(a, s);
  }
  return r;
}

FrequencyResponse zpk_response(const Zpk& zpk, std::vector<double> w) {
  FrequencyResponse r{std::move(w), {}};
  r.h.resize(r.w.size());
  for (std::size_t i = 0; i < r.w.size(); ++i) {
    const Complex s(0.0, r.w[i]);
    // Starting from 1 makes an empty root list a factor of 1. With no zeros, one pole at -1, k = 1
    // and w = 1, den is 1 + j and h is 0.5 - 0.5j.
    Complex num = 1.0, den = 1.0;
    for (const auto& z : zpk.z)
      num = detail::mul(num, s - z);
    for (const auto& p : zpk.p)
      den = detail::mul(den, s - p);
    r.h[i] = zpk.k * num / den;
  }
  return r;
}

// An all-zero denominator would make every point a division by zero; leading zeros alone are
// accepted.
void check_denominator(const char* name, std::span<const double> a) {
  if (std::all_of(a.begin(), a.end(), [](double v) { return v == 0.0; }))
    fail(name, "a must have a non-zero coefficient");
}

}  // namespace

std::vector<double> findfreqs(std::span<const Complex> z, std::span<const Complex> p,
                              std::size_t worN) {
  std::vector<Complex> ez;
  if (p.empty()) {
    ez.emplace_back(-1000.0, 0.0);
  } else {
    // The member with imag >= 0 represents a conjugate pair; a negative imaginary part would be
    // subtracted in the hi and lo formulas below.
    for (const auto& c : p)
      if (c.imag() >= 0.0) ez.push_back(c);
  }
  // Zeros of magnitude 1e5 or more are left out, so they cannot stretch the grid; poles have no
  // such limit.
  for (const auto& c : z)
    if (std::abs(c) < 1e5 && c.imag() >= 0.0) ez.push_back(c);
  double hi = -std::numeric_limits<double>::infinity();
  double lo = std::numeric_limits<double>::infinity();
  for (const auto& e : ez) {
    // Shifts a root at the origin to 1, since lo = 0 would send log10 to minus infinity.
    const double integ = std::abs(e) < 1e-10 ? 1.0 : 0.0;
    hi = std::max(hi, 3.0 * std::fabs(e.real() + integ) + 1.5 * e.imag());
    lo = std::min(lo, std::fabs(e.real() + integ) + 2.0 * e.imag());
  }
  // Rounding half to even, as numpy.around.
  const double hfreq = std::nearbyint(std::log10(hi) + 0.5);
  // One pole at -1 gives hi = 3 and lo = 1: hfreq rounds 0.977 to 1 and lfreq rounds -1.5 to -2,
  // so the grid runs from 0.01 to 10.
  const double lfreq = std::nearbyint(std::log10(0.1 * lo) - 0.5);
  // Also catches an empty ez, as with the lone pole -1 - 2j and no zeros: hi is still minus
  // infinity and its logarithm is NaN.
  if (!(std::isfinite(hfreq) && std::isfinite(lfreq)))
    detail::unrepresentable("findfreqs", "the roots give no finite frequency range");
  return logspace(lfreq, hfreq, worN);
}

FrequencyResponse freqs(std::span<const double> b, std::span<const double> a, std::size_t worN) {
  const char* name = "freqs";
  check_coefficients(name, "b", b);
  check_coefficients(name, "a", a);
  check_denominator(name, a);
  // Bounds worN before the roots are computed and the grid is allocated.
  check_points(name, worN);
  const auto zr = roots(b);
  const auto pr = roots(a);
  auto r = ba_response(b, a, findfreqs(zr, pr, worN));
  check_response(name, r);
  return r;
}

FrequencyResponse freqs(std::span<const double> b, std::span<const double> a,
                        std::span<const double> w) {
  const char* name = "freqs";
  check_coefficients(name, "b", b);
  check_coefficients(name, "a", a);
  check_denominator(name, a);
  check_frequencies(name, w);
  auto r = ba_response(b, a, std::vector<double>(w.begin(), w.end()));
  check_response(name, r);
  return r;
}

FrequencyResponse freqs_zpk(const Zpk& zpk, std::size_t worN) {
  const char* name = "freqs_zpk";
  check_zpk(name, zpk);
  check_points(name, worN);
  // The roots are already known here, so they go straight to findfreqs, whose range errors carry
  // its own name rather than freqs_zpk.
  auto r = zpk_response(zpk, findfreqs(zpk.z, zpk.p, worN));
  check_response(name, r);
  return r;
}

FrequencyResponse freqs_zpk(const Zpk& zpk, std::span<const double> w) {
  const char* name = "freqs_zpk";
  check_zpk(name, zpk);
  check_frequencies(name, w);
  // The span is copied because the returned response owns its frequencies; an empty w yields an
  // empty response.
  auto r = zpk_response(zpk, std::vector<double>(w.begin(), w.end()));
  check_response(name, r);
  return r;
}

}  // namespace zel::signal
