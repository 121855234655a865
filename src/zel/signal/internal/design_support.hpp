#pragma once
// Pieces shared by the design files: argument checks with the layer's messages, the error of a
// design that cannot be represented, and a gain product that keeps its exponent apart.

#include <cmath>
#include <complex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zel/core/numeric_error.hpp"
#include "zel/signal/internal/messages.hpp"
#include "zel/signal/types.hpp"

namespace zel::signal::detail {

using Complex = std::complex<double>;

inline constexpr double kPi = 3.141592653589793238462643383280;

[[noreturn]] inline void unrepresentable(const std::string& name, const std::string& why) {
  throw zel::numeric_error(name + ": " + why);
}

inline void check_fs(const char* name, std::optional<double> fs) {
  if (fs && !(std::isfinite(*fs) && *fs > 0.0))
    fail(name, "fs must be positive and finite, got " + number(*fs));
}

// Validates a digital corner frequency; returns it as a fraction of Nyquist.
inline double normalised_corner(const char* name, const char* arg, double f,
                                std::optional<double> fs) {
  if (fs) {
    const double w = 2.0 * f / *fs;
    if (!(f > 0.0 && f < *fs / 2.0 && w > 0.0 && w < 1.0))
      fail(name, std::string(arg) + " must be in (0, fs/2) = (0, " + number(*fs / 2.0) + "), got " +
                     number(f));
    return w;
  }
  if (!(f > 0.0 && f < 1.0)) fail(name, std::string(arg) + " must be in (0, 1), got " + number(f));
  return f;
}

// Complex product without the C99 Annex G recovery path; the operands are finite.
inline Complex mul(Complex a, Complex b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// A product of many complex factors held as m 2^e, m brought back to [0.5, 1) in its larger
// part whenever it leaves [2^-500, 2^500], so that no partial product over- or underflows;
// value() rounds it once at the end.
class GainProduct {
 public:
  explicit GainProduct(Complex start = 1.0) { times(start); }
  void times(Complex f) {
    const double fb = std::max(std::fabs(f.real()), std::fabs(f.imag()));
    if (!(fb > 0x1p-500 && fb < 0x1p500) && fb != 0.0 && std::isfinite(fb)) {
      int e = 0;
      (void)std::frexp(fb, &e);
      f = {std::ldexp(f.real(), -e), std::ldexp(f.imag(), -e)};
      e_ += e;
    }
    m_ = mul(m_, f);
    const double big = std::max(std::fabs(m_.real()), std::fabs(m_.imag()));
    // Renormalised only far from both ends of the range; factors are brought below 2^500 first.
    if (big > 0x1p-500 && big < 0x1p500) return;
    if (big == 0.0 || !std::isfinite(big)) return;
    int e = 0;
    (void)std::frexp(big, &e);
    m_ = {std::ldexp(m_.real(), -e), std::ldexp(m_.imag(), -e)};
    e_ += e;
  }
  void divide(Complex f) { times(1.0 / f); }
  Complex value() const {
    const long e = e_ > 4000 ? 4000 : e_ < -4000 ? -4000 : e_;
    return {std::ldexp(m_.real(), static_cast<int>(e)), std::ldexp(m_.imag(), static_cast<int>(e))};
  }

 private:
  Complex m_ = 1.0;
  long e_ = 0;
};

// sum c[i] x^(n-1-i) for c in descending powers, by Horner's rule.
inline Complex polyval(std::span<const double> c, Complex x) {
  Complex acc = 0.0;
  for (const double v : c)
    acc = mul(acc, x) + v;
  return acc;
}

}  // namespace zel::signal::detail

namespace zel::signal::detail {

/// The transfer function of a design, refused (numeric_error naming `name`) where it no longer
/// reproduces the factored response to 1e-6 of its largest value at the check points: digital
/// at dc, Nyquist and every pole angle; analog at 0, the corners (rad/s) and every pole modulus.
Ba faithful_ba(const char* name, const Zpk& s, bool analog, std::span<const double> corners);

}  // namespace zel::signal::detail
