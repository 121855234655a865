/*
 * Evaluates digital filters, given as b and a coefficients or as second-order sections, on the
 * unit circle, and derives group delay from b and a. Each public function forwards to a template
 * shared by real and complex coefficients, which checks its arguments, builds frequencies in
 * radians per sample, evaluates, and only then converts the frequencies back to the caller's
 * units. That order matters, since the evaluators take cosines and sines of the values directly.
 * Responses also pass a finiteness check that throws, while group delay flags bad points and
 * carries on.
 */
#include "zel/signal/frequency_response.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "zel/core/numeric_error.hpp"
#include "zel/signal/internal/complex_kernels.hpp"
#include "zel/signal/internal/kernels.hpp"
#include "zel/signal/internal/messages.hpp"

namespace zel::signal {

namespace {

using Complex = std::complex<double>;
using detail::fail;
using detail::number;

constexpr double kPi = 3.141592653589793238462643383280;
// Upper limit on generated grids, tested before anything is allocated; caller-supplied frequency
// lists are not held to it.
constexpr std::size_t kMaxPoints = std::size_t{1} << 28;
// |sum c[k] z^k| below which the group delay is taken as undefined (a zero on the unit circle).
constexpr double kNearSingular = 10 * 2.220446049250313e-16;

// The finite and text overloads for double and Complex let the check templates below serve both
// coefficient types with the same body.
bool finite(double v) {
  return std::isfinite(v);
}
bool finite(Complex v) {
  return std::isfinite(v.real()) && std::isfinite(v.imag());
}
std::string text(double v) {
  return number(v);
}
std::string text(Complex v) {
  std::string s = "(";
  s += number(v.real());
  // The sign bit decides, not a comparison with 0, so a negative zero imaginary part gets no added
  // plus.
  if (!std::signbit(v.imag())) s += '+';
  s += number(v.imag());
  s += "j)";
  return s;
}

template <typename C>
void check_coefficients(const char* name, const char* arg, std::span<const C> c) {
  if (c.empty()) fail(name, std::string(arg) + " must not be empty");
  for (const C v : c)
    if (!finite(v)) fail(name, std::string(arg) + " must be finite, got " + text(v));
}

// b and a finite and non-empty, a[0] != 0 (the response has no pole at every frequency).
template <typename C>
void check_ba(const char* name, std::span<const C> b, std::span<const C> a) {
  // Must run before a[0] is read below, because an empty a has no first element.
  check_coefficients(name, "b", b);
  check_coefficients(name, "a", a);
  if (a[0] == C(0)) fail(name, "a[0] must not be 0, got 0");
}

// A response that is not finite somewhere (a pole on the unit circle at one of the frequencies,
// or overflow) is a numeric failure.
void check_response(const char* name, const FrequencyResponse& r) {
  // A complex<double> array may be read as adjacent real and imaginary doubles, hence twice the
  // size. This whole-array test handles the normal case; the loop after it runs only to find the
  // first bad frequency for the message.
  if (detail::all_finite(reinterpret_cast<const double*>(r.h.data()), 2 * r.h.size())) return;
  for (std::size_t i = 0; i < r.h.size(); ++i)
    if (!finite(r.h[i]))
      throw zel::numeric_error(std::string(name) + ": the response is not finite at w = " +
                               number(r.w[i]) + " (a pole on the unit circle there)");
}

void check_fs(const char* name, std::optional<double> fs) {
  // Written as a negated condition so that NaN is rejected along with zero, negative and infinite
  // values. An absent fs passes and leaves frequencies in radians per sample.
  if (fs && !(std::isfinite(*fs) && *fs > 0.0))
    fail(name, "fs must be positive and finite, got " + number(*fs));
}

// n points from 0: i * (last / div), the endpoint itself when asked for.
std::vector<double> grid(const char* name, std::size_t n, bool whole, bool includeNyquist) {
  if (n > kMaxPoints)
    fail(name, "worN must be in [0, 2^28], got " + number(static_cast<long long>(n)));
  const double last = whole ? 2.0 * kPi : kPi;
  // The endpoint request has no effect on a whole-circle grid, where 2 pi would repeat the point
  // at 0.
  const bool endpoint = includeNyquist && !whole;
  // With the endpoint the n points span n - 1 steps. For n = 4 the step is pi / 4 without it (last
  // point 3 pi / 4) and pi / 3 with it (last point pi).
  const double div = static_cast<double>(endpoint ? n - 1 : n);
  std::vector<double> w(n);
  // The divisor is 0 for an empty grid without the endpoint and for a single point with it; a zero
  // step avoids the division and leaves that single point at 0.
  const double step = div > 0 ? last / div : 0.0;
  for (std::size_t i = 0; i < n; ++i)
    w[i] = static_cast<double>(i) * step;
  // Stored directly so that rounding in (n - 1) * step cannot move the last point off pi.
  if (endpoint && n > 1) w[n - 1] = last;
  return w;
}

// Given frequencies in rad/sample: 2 pi w / fs.
std::vector<double> radians(const char* name, std::span<const double> w, std::optional<double> fs) {
  std::vector<double> r(w.begin(), w.end());
  for (auto& v : r) {
    // Only finiteness is required: negative frequencies and those beyond Nyquist are accepted, and
    // order and duplicates are kept.
    if (!std::isfinite(v)) fail(name, "w must be finite, got " + number(v));
    // For fs = 1000, w = 250 becomes pi / 2, and to_units later turns that into 250 again, up to
    // rounding.
    if (fs) v = 2.0 * kPi * v / *fs;
  }
  return r;
}

// Back to the caller's units: w fs / (2 pi).
void to_units(std::vector<double>& w, std::optional<double> fs) {
  if (fs)
    for (auto& v : w)
      v = v * *fs / (2.0 * kPi);
}

// sum c[k] x^k by Horner's rule from the top.
template <typename C>
Complex horner(std::span<const C> c, Complex x) {
  // Needs a non-empty c, which the coefficient checks ensure. For c = {1, 2, 3} the accumulator
  // goes 3, 3x + 2, (3x + 2)x + 1; a single coefficient skips the loop and is returned as it is.
  Complex acc = c.back();
  for (std::size_t i = c.size() - 1; i-- > 0;)
    acc = acc * x + c[i];
  return acc;
}

template <typename C>
std::vector<Complex> response(std::span<const C> b, std::span<const C> a,
                              std::span<const double> w) {
  std::vector<Complex> h(w.size());
  for (std::size_t i = 0; i < w.size(); ++i) {
    // This is e^{-j w}, the value of z^-1 on the unit circle, so coefficient k is weighted by
    // e^{-j w k}.
    const Complex zm1(std::cos(w[i]), -std::sin(w[i]));
    // A zero denominator does not throw here; it leaves a non-finite value for check_response to
    // report.
    h[i] = horner(b, zm1) / horner(a, zm1);
  }
  return h;
}

template <typename S>
std::vector<Complex> sos_response(std::span<const S> sos, std::span<const double> w) {
  std::vector<Complex> h(w.size(), 1.0);
  for (std::size_t i = 0; i < w.size(); ++i) {
    const Complex zm1(std::cos(w[i]), -std::sin(w[i]));
    Complex acc = 1.0;
    for (const auto& s : sos) {
      // Entries 0 to 2 of a section are its numerator and 3 to 5 its denominator, both in rising
      // powers of z^-1.
      const Complex num = s[0] + (s[1] + s[2] * zm1) * zm1;
      const Complex den = s[3] + (s[4] + s[5] * zm1) * zm1;
      // Sections multiply, so two that each give 2 at some frequency yield 4 there.
      acc *= num / den;
    }
    h[i] = acc;
  }
  return h;
}

template <typename S>
void check_sos(const char* name, std::span<const S> sos) {
  // Without this an empty cascade would pass as a filter whose response is 1 everywhere, the empty
  // product.
  if (sos.empty()) fail(name, "sos must hold at least one section, got 0");
  for (const auto& s : sos)
    for (const auto v : s)
      if (!finite(v)) fail(name, "sos must be finite, got " + text(v));
}

// Takes w by value in radians per sample, so it can be converted in place and moved into the
// result. Both spans must be non-empty for the size of c to be right.
template <typename C>
GroupDelay delay(std::span<const C> b, std::span<const C> a, std::vector<double> w,
                 std::optional<double> fs) {
  // c = b * reversed(a); gd = Re(sum k c[k] z^k / sum c[k] z^k) - (len(a) - 1), z = e^{-j w}.
  std::vector<C> c(b.size() + a.size() - 1, C(0));
  for (std::size_t i = 0; i < b.size(); ++i)
    for (std::size_t j = 0; j < a.size(); ++j)
      c[i + j] += b[i] * a[a.size() - 1 - j];
  std::vector<C> cr(c.size());
  for (std::size_t k = 0; k < c.size(); ++k)
    cr[k] = c[k] * static_cast<double>(k);
  GroupDelay g;
  g.gd.resize(w.size());
  for (std::size_t i = 0; i < w.size(); ++i) {
    const Complex z(std::cos(w[i]), -std::sin(w[i]));
    // C is spelled out because a vector's conversion to span does not take part in template
    // deduction.
    const Complex den = horner<C>(c, z);
    // With real b = {1} and a = {1, -0.5}, c is {-0.5, 1} and cr is {0, 1}; at w = 0 the ratio is
    // 1 / 0.5 = 2, and 2 - 2 + 1 gives a delay of 1 sample.
    const double v = (horner<C>(cr, z) / den).real() - static_cast<double>(a.size()) + 1.0;
    // The finiteness test catches a zero denominator and overflow, the magnitude test a quotient
    // dominated by rounding. Either way gd keeps one entry per frequency, and singular lists the
    // indices in ascending order.
    if (std::isfinite(v) && !(std::abs(den) < kNearSingular)) {
      g.gd[i] = v;
    } else {
      g.gd[i] = 0.0;
      g.singular.push_back(i);
    }
  }
  // Must follow the loop, which needs radians.
  to_units(w, fs);
  g.w = std::move(w);
  return g;
}

template <typename C>
FrequencyResponse freqz_n(std::span<const C> b, std::span<const C> a, std::size_t worN, bool whole,
                          std::optional<double> fs, bool include_nyquist) {
  const char* name = "freqz";
  check_ba(name, b, a);
  check_fs(name, fs);
  FrequencyResponse r;
  r.w = grid(name, worN, whole, include_nyquist);
  r.h = response(b, a, std::span<const double>(r.w));
  // Runs before to_units, so the frequency in the error message is in radians per sample.
  check_response(name, r);
  to_units(r.w, fs);
  return r;
}

template <typename C>
FrequencyResponse freqz_w(std::span<const C> b, std::span<const C> a, std::span<const double> w,
                          std::optional<double> fs) {
  const char* name = "freqz";
  check_ba(name, b, a);
  check_fs(name, fs);
  FrequencyResponse r;
  r.w = radians(name, w, fs);
  r.h = response(b, a, std::span<const double>(r.w));
  check_response(name, r);
  to_units(r.w, fs);
  return r;
}

template <typename S>
FrequencyResponse sosfreqz_n(std::span<const S> sos, std::size_t worN, bool whole,
                             std::optional<double> fs) {
  const char* name = "sosfreqz";
  check_sos(name, sos);
  check_fs(name, fs);
  FrequencyResponse r;
  // The sections variant offers no endpoint option, so a half-circle grid stops one step short of
  // pi.
  r.w = grid(name, worN, whole, false);
  r.h = sos_response(sos, std::span<const double>(r.w));
  check_response(name, r);
  to_units(r.w, fs);
  return r;
}

template <typename S>
FrequencyResponse sosfreqz_w(std::span<const S> sos, std::span<const double> w,
                             std::optional<double> fs) {
  const char* name = "sosfreqz";
  check_sos(name, sos);
  check_fs(name, fs);
  FrequencyResponse r;
  r.w = radians(name, w, fs);
  r.h = sos_response(sos, std::span<const double>(r.w));
  check_response(name, r);
  to_units(r.w, fs);
  return r;
}

template <typename C>
GroupDelay group_delay_n(std::span<const C> b, std::span<const C> a, std::size_t n, bool whole,
                         std::optional<double> fs) {
  const char* name = "group_delay";
  check_coefficients(name, "b", b);
  check_coefficients(name, "a", a);
  check_fs(name, fs);
  return delay(b, a, grid(name, n, whole, false), fs);
}

template <typename C>
GroupDelay group_delay_w(std::span<const C> b, std::span<const C> a, std::span<const double> w,
                         std::optional<double> fs) {
  const char* name = "group_delay";
  check_coefficients(name, "b", b);
  check_coefficients(name, "a", a);
  check_fs(name, fs);
  return delay(b, a, radians(name, w, fs), fs);
}

}  // namespace

// The third argument selects the path: a count builds a grid, a span supplies the frequencies. The
// coefficient type then picks the template instance.
FrequencyResponse freqz(std::span<const double> b, std::span<const double> a, std::size_t worN,
                        bool whole, std::optional<double> fs, bool include_nyquist) {
  return freqz_n(b, a, worN, whole, fs, include_nyquist);
}
FrequencyResponse freqz(std::span<const Complex> b, std::span<const Complex> a, std::size_t worN,
                        bool whole, std::optional<double> fs, bool include_nyquist) {
  return freqz_n(b, a, worN, whole, fs, include_nyquist);
}
FrequencyResponse freqz(std::span<const double> b, std::span<const double> a,
                        std::span<const double> w, std::optional<double> fs) {
  return freqz_w(b, a, w, fs);
}
FrequencyResponse freqz(std::span<const Complex> b, std::span<const Complex> a,
                        std::span<const double> w, std::optional<double> fs) {
  return freqz_w(b, a, w, fs);
}
FrequencyResponse sosfreqz(std::span<const Section> sos, std::size_t worN, bool whole,
                           std::optional<double> fs) {
  return sosfreqz_n(sos, worN, whole, fs);
}
FrequencyResponse sosfreqz(std::span<const ComplexSection> sos, std::size_t worN, bool whole,
                           std::optional<double> fs) {
  return sosfreqz_n(sos, worN, whole, fs);
}
FrequencyResponse sosfreqz(std::span<const Section> sos, std::span<const double> w,
                           std::optional<double> fs) {
  return sosfreqz_w(sos, w, fs);
}
FrequencyResponse sosfreqz(std::span<const ComplexSection> sos, std::span<const double> w,
                           std::optional<double> fs) {
  return sosfreqz_w(sos, w, fs);
}
GroupDelay group_delay(std::span<const double> b, std::span<const double> a, std::size_t n,
                       bool whole, std::optional<double> fs) {
  return group_delay_n(b, a, n, whole, fs);
}
GroupDelay group_delay(std::span<const Complex> b, std::span<const Complex> a, std::size_t n,
                       bool whole, std::optional<double> fs) {
  return group_delay_n(b, a, n, whole, fs);
}
GroupDelay group_delay(std::span<const double> b, std::span<const double> a,
                       std::span<const double> w, std::optional<double> fs) {
  return group_delay_w(b, a, w, fs);
}
GroupDelay group_delay(std::span<const Complex> b, std::span<const Complex> a,
                       std::span<const double> w, std::optional<double> fs) {
  return group_delay_w(b, a, w, fs);
}

}  // namespace zel::signal
