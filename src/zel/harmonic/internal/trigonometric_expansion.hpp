#pragma once
// The values of the trigonometric basis, for its generator and for the fit's fixed-size path.

#include <cmath>

namespace zel::harmonic::detail {

/// values[0..2] = (1, sin(t / period), cos(t / period)) with t = x * 6.283185307179586 (2 pi in
/// double precision) formed first, into any indexable store.
template <typename Values>
inline void expand_trigonometric(double x, double period, Values& values) {
  // One argument for both terms, formed before anything is stored: the compiler can then take
  // sine and cosine of it in one call, which gives the same two values.
  const double t = x * 6.283185307179586;
  const double arg = t / period;
  const double s = std::sin(arg);
  const double c = std::cos(arg);
  values[0] = 1.0;
  values[1] = s;
  values[2] = c;
}

/// The trigonometric basis as a fixed basis of the fit (see fit_over_basis.hpp): three values
/// known at compile time.
struct TrigonometricBasis {
  static constexpr int kFunctionCount = 3;
  double period;

  template <typename Values>
  void expand(double x, Values& values) const {
    expand_trigonometric(x, period, values);
  }
};

}  // namespace zel::harmonic::detail
