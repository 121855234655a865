#pragma once
// The lane kernels behind zel/core/internal/vector_math.hpp, written once over the lane type V
// (double, or a vector of doubles from simd_lanes.hpp): every form runs the same IEEE operations
// in the same order, without FMA, so scalar and vector results have the same bits. A kernel
// that inlines these into its own vector loop gets the bits of the scalar functions too.

#include <cstdint>

#include "zel/core/internal/simd_lanes.hpp"

// Lane values are passed by value between always-inline functions only; they never cross a real
// call, so the vector-argument ABI note GCC gives for them does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace zel::detail::vmath {

/// Exact reduction of a finite |x| > kMediumLimit (or a non-finite x): x = n pi/2 + (hi + lo)
/// with |hi + lo| <= pi/4, hi = fl(hi + lo), from 2/pi to 1216 bits in integer arithmetic. A
/// non-finite x gives hi = NaN, lo = 0, n = 0. Scalar: the lane kernels call it per lane.
void reduce_large(double x, std::uint64_t& n, double& hi, double& lo) noexcept;

namespace lanes {

using simd::BitsOf;
using simd::from_bits;
using simd::less;
using simd::select;
using simd::splat;
using simd::splat_bits;
using simd::to_bits;

// Round to nearest integer by the shifter 1.5 * 2^52: for |t| < 2^51, (t + kShifter) holds
// round(t) in its low mantissa bits and (t + kShifter) - kShifter is round(t) exactly.
inline constexpr double kShifter = 0x1.8p52;

// exp(x) = 2^k exp(r), k = round(x / ln 2), r = (x - k ln2_hi) - k ln2_lo (ln2_hi has 32
// significant bits, so k ln2_hi and x - k ln2_hi are exact for |k| < 2^21), |r| <= 0.347, kept
// as r + rl. exp(r + rl) = 1 + r + r^2 Q(r) + rl (1 + r), Q a degree-10 near-minimax fit of
// (e^r - 1 - r) / r^2 (error below 2^-61.7 relative), the two additions compensated. 2^k is
// applied as 2^k1 2^k2, k1 = floor((k + 2048) / 2) - 1024, so that both factors are normal
// numbers for every k the clamped x gives: the product overflows to infinity, or underflows into
// the subnormals, in its last multiplication only. x is clamped to [-746, 710] first (beyond it
// the result is 0 or infinity anyway).
inline constexpr double kExpQ[11] = {
    0x1.0000000000000p-1,  0x1.5555555555557p-3,  0x1.5555555555556p-5,  0x1.111111111009ap-7,
    0x1.6c16c16c162aep-10, 0x1.a01a01ac0c04ep-13, 0x1.a01a01a6ed1eap-16, 0x1.71de01bf91b13p-19,
    0x1.27e4db23482bep-22, 0x1.af4ed6496c8b3p-26, 0x1.1f738a9149e32p-29};

template <class V>
ZEL_LANE_INLINE V exp(V x) {
  using B = BitsOf<V>;
  const V hiClamp = splat<V>(710.0);
  const V loClamp = splat<V>(-746.0);
  V xc = select(less(hiClamp, x), hiClamp, x);
  xc = select(less(xc, loClamp), loClamp, xc);
  const V t = xc * 0x1.71547652b82fep+0 + kShifter;
  const V kd = t - kShifter;
  // r = rh + rl: the subtraction's rounding error rl passes straight into exp(r) ~ 1 + r.
  const V ra = xc - kd * 0x1.62e42fee00000p-1;
  const V rb = kd * 0x1.a39ef35793c76p-33;
  const V r = ra - rb;
  const V rl = (ra - r) - rb;
  // Q(r) by Estrin's scheme.
  const V r2 = r * r;
  const V r4 = r2 * r2;
  const V r8 = r4 * r4;
  const V q01 = kExpQ[0] + kExpQ[1] * r;
  const V q23 = kExpQ[2] + kExpQ[3] * r;
  const V q45 = kExpQ[4] + kExpQ[5] * r;
  const V q67 = kExpQ[6] + kExpQ[7] * r;
  const V q89 = kExpQ[8] + kExpQ[9] * r;
  const V q03 = q01 + q23 * r2;
  const V q47 = q45 + q67 * r2;
  const V q8a = q89 + kExpQ[10] * r2;
  const V q = r2 * ((q03 + q47 * r4) + q8a * r8);
  // 1 + (r + q) with the rounding errors of both additions carried (each error is exact:
  // |r| >= |q| and 1 >= |r + q|).
  const V s = r + q;
  const V es = (q - (s - r)) + (rl + rl * r);
  const V u = 1.0 + s;
  const V eu = (1.0 - u) + s;
  const V p = u + (eu + es);
  // k from the shifter's low bits, biased by 2048 so that it stays positive.
  const B kb = to_bits(t) - to_bits(splat<V>(kShifter)) + splat_bits<V>(2048);
  const B h1 = kb >> 1;
  const V s1 = from_bits<V>((h1 - 1) << 52);       // 2^(h1 - 1024)
  const V s2 = from_bits<V>((kb - h1 - 1) << 52);  // 2^(k - (h1 - 1024))
  const V y = (p * s1) * s2;
  return select(simd::is_nan(x), x + x, y);
}

// Reduction for |x| <= kMediumLimit: n = round(x 2/pi), x - n pi/2 in double-double from
// pi/2 = P1 + P2 + P3 + P4 (P1..P3 of 33 significant bits, so n Pi is exact for n < 2^20; P4
// rounded). x - n P1 is exact (Sterbenz); the rest is summed with the rounding errors carried.
inline constexpr double kMediumLimit = 0x1p20;
inline constexpr double kPio2[4] = {0x1.921fb54400000p+0, 0x1.0b4611a600000p-34,
                                    0x1.3198a2e000000p-69, 0x1.b839a252049c1p-104};

template <class V>
ZEL_LANE_INLINE void two_sum(V a, V b, V& s, V& e) {
  s = a + b;
  const V bb = s - a;
  e = (a - (s - bb)) + (b - bb);
}

// sin(r) on |r| <= pi/4 (1.001 pi/4), r = hi + lo: hi + ((hi z) P(z) + (lo - (z / 2) lo)),
// z = hi^2, P a degree-6 near-minimax fit of (sin(h) / h - 1) / z (error below 2^-57.2).
inline constexpr double kSinP[7] = {
    -0x1.5555555555555p-3,  0x1.1111111111110p-7,  -0x1.a01a01a019926p-13, 0x1.71de3a545e700p-19,
    -0x1.ae64540f0ba18p-26, 0x1.61217c1864fa1p-33, -0x1.ab161757f0c63p-41};
// cos(r) = 1 - (z + zl) / 2 + z^2 C(z) - hi lo with z + zl = hi^2 exactly (Dekker's product)
// and C a degree-5 near-minimax fit of (cos(h) - 1 + z / 2) / z^2 (error below 2^-59.9).
inline constexpr double kCosC[6] = {0x1.5555555555555p-5,  -0x1.6c16c16c16960p-10,
                                    0x1.a01a019f4d0edp-16, -0x1.27e4fa15bd814p-22,
                                    0x1.1eeb66b683028p-29, -0x1.907c0e63adbb6p-37};

template <class V>
ZEL_LANE_INLINE void sincos(V x, V& sinOut, V& cosOut) {
  using B = BitsOf<V>;
  const V ax = simd::abs(x);
  const B big = ~less(ax, splat<V>(kMediumLimit));  // also infinity and NaN
  const V xs = select(big, splat<V>(0.0), x);
  const V t = xs * 0x1.45f306dc9c883p-1 + kShifter;
  const V kd = t - kShifter;
  B n = to_bits(t) - to_bits(splat<V>(kShifter));
  const V a = xs - kd * kPio2[0];
  V s1, e1, s2, e2;
  two_sum(a, -(kd * kPio2[1]), s1, e1);
  two_sum(s1, -(kd * kPio2[2]), s2, e2);
  const V l0 = (e1 + e2) - kd * kPio2[3];
  V hi = s2 + l0;
  V lo = l0 - (hi - s2);
  if (simd::any<V>(big)) {
    if constexpr (simd::kLanes<V> == 1) {
      reduce_large(x, n, hi, lo);
    } else {
      for (std::size_t l = 0; l < simd::kLanes<V>; ++l)
        if (big[l]) {
          std::uint64_t nl;
          double hl, ll;
          reduce_large(x[l], nl, hl, ll);
          n[l] = nl;
          hi[l] = hl;
          lo[l] = ll;
        }
    }
  }
  const V z = hi * hi;
  // sin(hi + lo)
  const V z2 = z * z;
  const V p01 = kSinP[0] + kSinP[1] * z;
  const V p23 = kSinP[2] + kSinP[3] * z;
  const V p45 = kSinP[4] + kSinP[5] * z;
  const V p = (p01 + p23 * z2) + (p45 + kSinP[6] * z2) * (z2 * z2);
  const V sr = hi + ((hi * z) * p + (lo - (0.5 * z) * lo));
  // cos(hi + lo), hi^2 = z + zl by Veltkamp's split of hi.
  const V sp = hi * 134217729.0;
  const V h1 = sp - (sp - hi);
  const V h2 = hi - h1;
  const V zl = ((h1 * h1 - z) + 2.0 * (h1 * h2)) + h2 * h2;
  const V c01 = kCosC[0] + kCosC[1] * z;
  const V c23 = kCosC[2] + kCosC[3] * z;
  const V c45 = kCosC[4] + kCosC[5] * z;
  const V c = (c01 + c23 * z2) + c45 * (z2 * z2);
  const V hz = 0.5 * z;
  const V w = 1.0 - hz;
  const V ew = (1.0 - w) - hz;
  const V cr = w + (ew + (z2 * c - (0.5 * zl + hi * lo)));
  // Quadrant n mod 4: sin x = (sr, cr, -sr, -cr)[n], cos x = (cr, -sr, -cr, sr)[n].
  const B one = splat_bits<V>(1);
  const B swap = B{} - (n & one);  // all ones for odd n
  const B sign = splat_bits<V>(0x8000000000000000ULL);
  const B sinSign = (n << 62) & sign;
  const B cosSign = ((n + one) << 62) & sign;
  const V sx = from_bits<V>(to_bits(select(swap, cr, sr)) ^ sinSign);
  const V cx = from_bits<V>(to_bits(select(swap, sr, cr)) ^ cosSign);
  // sin x = x to within half an ulp for |x| < 2^-26, which keeps -0 and the subnormals.
  sinOut = select(less(ax, splat<V>(0x1p-26)), x, sx);
  cosOut = cx;
}

template <class V>
ZEL_LANE_INLINE V sin(V x) {
  V s, c;
  sincos(x, s, c);
  return s;
}

template <class V>
ZEL_LANE_INLINE V cos(V x) {
  V s, c;
  sincos(x, s, c);
  return c;
}

}  // namespace lanes
}  // namespace zel::detail::vmath

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
