#pragma once
/// Complex arithmetic of the filter designer. Every operation works by value and follows one fixed
/// formula, so results are reproducible to the bit.

#include <cmath>

namespace zel::filter::detail {

/// A complex number: real part, then imaginary part.
struct ComplexValue {
  double re;
  double im;
};

inline ComplexValue operator+(ComplexValue a, ComplexValue b) {
  return {a.re + b.re, a.im + b.im};
}

inline ComplexValue operator-(ComplexValue a, ComplexValue b) {
  return {a.re - b.re, a.im - b.im};
}

inline ComplexValue operator-(ComplexValue a) {
  return {-a.re, -a.im};
}

inline ComplexValue conjugate(ComplexValue a) {
  return {a.re, -a.im};
}

/// (a + jb)(c + jd) = (ac - bd) + j(bc + ad).
inline ComplexValue operator*(ComplexValue a, ComplexValue b) {
  return {a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im};
}

/// ((ac + bd) + j(bc - ad)) / (c^2 + d^2), unscaled: a zero divisor gives IEEE infinities or NaN.
inline ComplexValue operator/(ComplexValue a, ComplexValue b) {
  const double d = b.re * b.re + b.im * b.im;
  return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

/// A real factor scales both parts.
inline ComplexValue operator*(double s, ComplexValue a) {
  return {s * a.re, s * a.im};
}

inline ComplexValue operator*(ComplexValue a, double s) {
  return {a.re * s, a.im * s};
}

/// A real divisor divides both parts.
inline ComplexValue operator/(ComplexValue a, double s) {
  return {a.re / s, a.im / s};
}

/// A real dividend is the complex value (s, 0).
inline ComplexValue operator/(double s, ComplexValue b) {
  return ComplexValue{s, 0.0} / b;
}

/// |z| by hypot.
inline double magnitude(ComplexValue z) {
  return std::hypot(z.re, z.im);
}

/// (cos t, sin t).
inline ComplexValue unit_phasor(double t) {
  return {std::cos(t), std::sin(t)};
}

/// Principal square root: re = sqrt((x + r)/2), im = sqrt((r - x)/2) with r = |z|; a negative
/// radicand gives 0, and the imaginary part takes the sign of z.im when z.im < 0.
inline ComplexValue principal_sqrt(ComplexValue z) {
  const double r = magnitude(z);
  const double a = (z.re + r) / 2.0;
  const double b = (r - z.re) / 2.0;
  ComplexValue w{a < 0.0 ? 0.0 : std::sqrt(a), b < 0.0 ? 0.0 : std::sqrt(b)};
  if (z.im < 0.0) w.im = -w.im;
  return w;
}

}  // namespace zel::filter::detail
