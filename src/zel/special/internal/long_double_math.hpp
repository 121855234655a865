#pragma once
// Long-double helpers of the incomplete gamma and beta functions: the exponents of their
// prefactors, formed so that exp keeps full double precision after rounding.

#include <cmath>

namespace zel::special::internal {

using ld = long double;

/// 1 / (2k + 1) for k = 1, 2, ...: the series of atanh in phi_of_deviation.
inline constexpr ld kOddInverse[] = {
    1.0L / 3,  1.0L / 5,  1.0L / 7,  1.0L / 9,  1.0L / 11, 1.0L / 13, 1.0L / 15, 1.0L / 17,
    1.0L / 19, 1.0L / 21, 1.0L / 23, 1.0L / 25, 1.0L / 27, 1.0L / 29, 1.0L / 31, 1.0L / 33};

/// phi(1 + d) = d - ln(1 + d) >= 0 for |d| <= 0.35, to a few ulps relative: with t = d / (2 + d),
/// ln(1 + d) = 2 atanh(t), so phi = 2 t^2 / (1 - t) - 2 sum_{k>=1} t^(2k+1) / (2k + 1), free of
/// the cancellation of d - ln(1 + d) (|t| <= 0.22, so sixteen terms reach 2^-66).
inline ld phi_of_deviation(ld d) {
  const ld t = d / (2 + d);
  const ld t2 = t * t;
  ld power = t * t2;
  ld sum = 0;
  for (const ld inverse : kOddInverse) {
    const ld term = power * inverse;
    sum += term;
    if (std::fabs(term) <= 0x1p-66L * std::fabs(sum)) break;
    power *= t2;
  }
  return 2 * t2 / (1 - t) - 2 * sum;
}

/// phi(1 + d) = d - ln(1 + d) for any d > -1 (the series near 0, log1p beyond).
inline ld phi_any(ld d) {
  return std::fabs(d) <= 0.35L ? phi_of_deviation(d) : d - std::log1p(d);
}

/// ln Gamma*(a) = ln Gamma(a) - [(a - 1/2) ln a - a + ln sqrt(2 pi)] by its Stirling series
/// sum_k B_2k / (2k (2k - 1) a^(2k-1)), for a >= 10 (nine terms reach 2^-64).
inline ld log_gamma_star(double a) {
  static constexpr ld kC[] = {1.0L / 12,    -1.0L / 360,       1.0L / 1260,
                              -1.0L / 1680, 1.0L / 1188,       -691.0L / 360360,
                              1.0L / 156,   -3617.0L / 122400, 43867.0L / 244188};
  const ld inv = 1.0L / a;
  const ld inv2 = inv * inv;
  ld sum = 0;
  for (int k = 8; k >= 0; --k)
    sum = sum * inv2 + kC[k];
  return sum * inv;
}

/// e^v in long double: exp of the double nearest v times 1 + (the rest of v), the rest being
/// below half an ulp of v, so that its square is far below 2^-64. Where exp would leave the
/// normal range, expl itself.
inline ld exp_ld(ld v) {
  const double hi = static_cast<double>(v);
  if (!(std::fabs(hi) < 700)) return std::exp(v);
  return static_cast<ld>(std::exp(hi)) * (1 + (v - hi));
}

/// e^-y in long double, as exp_ld.
inline ld exp_neg(ld y) {
  return exp_ld(-y);
}

}  // namespace zel::special::internal
