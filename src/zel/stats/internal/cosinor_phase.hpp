#pragma once
// Phases of the cosinor's regressors: t / period reduced to a fraction of a turn carried in two
// doubles, and the angle 2 pi k f of harmonic k, so that cos(k w t) and sin(k w t) come out
// within about one ulp of their exact values for any t, also t far from 0 (Unix-epoch seconds
// with a period of one day).

#include <cmath>
#include <cstddef>

namespace zel::stats::detail {

/// A double-double value hi + lo, |lo| at most about ulp(hi).
struct TwoDouble {
  double hi;
  double lo;
};

/// Veltkamp's split a = hi + lo, each half with at most 26 significant bits: exact for
/// |a| < 2^996.
inline TwoDouble split(double a) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const double c = kSplitter * a;
  const double hi = c - (c - a);
  return {hi, a - hi};
}

/// Error-free product a b = p + e (Dekker, no FMA) with b given split: exact when no partial
/// product overflows or underflows, which holds for |a|, |b| < 2^996 and |a b| > 2^-960.
inline TwoDouble two_product(double a, double b, TwoDouble b_split) {
  const double p = a * b;
  const TwoDouble as = split(a);
  return {
      p, ((as.hi * b_split.hi - p) + as.hi * b_split.lo + as.lo * b_split.hi) + as.lo * b_split.lo};
}

/// Error-free product a b = p + e.
inline TwoDouble two_product(double a, double b) {
  return two_product(a, b, split(b));
}

/// Error-free sum a + b = s + e (Knuth's TwoSum).
inline TwoDouble two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

/// 2 pi as hi + lo.
inline constexpr double kTwoPiHi = 6.283185307179586;
inline constexpr double kTwoPiLo = 2.4492935982947064e-16;

/// round(x) to nearest (ties to even) for |x| < 2^51, by adding and removing 1.5 2^52 (exact
/// in the default rounding mode, and branch-free, so that loops over it vectorise).
inline double round_small(double x) {
  constexpr double kShifter = 0x1.8p52;
  return (x + kShifter) - kShifter;
}

/// Reduces times modulo the period: remainder(t) = t - round(t / period) period, exact, in a
/// working scale where the period is scaled_; from it the turn fraction f = remainder / period as
/// hi + lo (hi in about [-1/2, 1/2], to about 2^-100 turns) and the angle of the first harmonic
/// 2 pi remainder / period as hi + lo.
///
/// Fast path, for periods in [2^-900, 2^900] and |t / period| < 2^50: q = round(t / period);
/// r = t - q period is exact (q period = p + e by two_product, t - p exact by Sterbenz's lemma,
/// and the remainder |r| <= period is representable). Otherwise t is first reduced by fmod
/// (exact) and, for a period outside the window, t and the period are scaled by one power of two
/// (the ratio is unchanged).
class TurnReducer {
 public:
  explicit TurnReducer(double period) : period_(period), exponent_(0) {
    if (!(period >= 0x1p-900 && period <= 0x1p900)) exponent_ = std::ilogb(period);
    scaled_ = std::ldexp(period, -exponent_);
    scaled_split_ = split(scaled_);
    inverse_ = 1 / scaled_;
    // w = 2 pi / scaled_ as hi + lo: hi rounded, lo = (2 pi - hi scaled_) / scaled_ with the
    // numerator from two_product (2 pi_hi - p exact by Sterbenz's lemma).
    omega_.hi = kTwoPiHi / scaled_;
    const TwoDouble p = two_product(omega_.hi, scaled_, scaled_split_);
    omega_.lo = (((kTwoPiHi - p.hi) - p.lo) + kTwoPiLo) / scaled_;
    omega_split_ = split(omega_.hi);
  }

  /// Whether remainder_fast(t) applies to t.
  bool fast(double t) const { return exponent_ == 0 && std::fabs(t * inverse_) < 0x1p50; }

  /// The fast path alone, for a t with fast(t).
  double remainder_fast(double x) const {
    const double q = round_small(x * inverse_);
    const TwoDouble qp = two_product(q, scaled_, scaled_split_);
    return (x - qp.hi) - qp.lo;
  }

  double remainder(double t) const {
    if (fast(t)) return remainder_fast(t);
    return remainder_fast(std::ldexp(std::fmod(t, period_), -exponent_));
  }

  /// f = r / period as hi + lo: hi = r / period to a few ulp, lo = (r - hi period) / period with
  /// the numerator exact.
  TwoDouble fraction(double r) const {
    const double f = r * inverse_;
    const TwoDouble fp = two_product(f, scaled_, scaled_split_);
    return {f, ((r - fp.hi) - fp.lo) * inverse_};
  }

  /// The angle w r = 2 pi r / period of the first harmonic as hi + lo, hi in about [-pi, pi].
  TwoDouble first_angle(double r) const {
    const TwoDouble a = two_product(r, omega_.hi, omega_split_);
    return {a.hi, a.lo + r * omega_.lo};
  }

 private:
  double period_;
  int exponent_;   // period = scaled_ 2^exponent_
  double scaled_;  // the period in the working scale
  TwoDouble scaled_split_;
  double inverse_;   // 1 / scaled_, rounded
  TwoDouble omega_;  // 2 pi / scaled_
  TwoDouble omega_split_;
};

/// Angle a = 2 pi g of the turn fraction g = hi + lo, as hi + lo: the product with 2 pi as
/// hi + lo, its rounding error from two_product.
inline TwoDouble turn_angle(TwoDouble g) {
  const TwoDouble a = two_product(g.hi, kTwoPiHi, split(kTwoPiHi));
  return {a.hi, a.lo + (kTwoPiHi * g.lo + kTwoPiLo * g.hi)};
}

/// Angle a = 2 pi (k f - round(k f)) of harmonic k (k < 2^50) at the turn fraction f, as hi + lo
/// with hi in about [-pi, pi]: k f by two_product (k exact), the integer part removed exactly,
/// then turn_angle. (TurnReducer::first_angle serves k = 1.)
inline TwoDouble harmonic_angle(TwoDouble f, std::size_t k) {
  const auto kd = static_cast<double>(k);
  const TwoDouble kf = two_product(f.hi, kd);
  const double whole = round_small(kf.hi);
  return turn_angle(two_sum(kf.hi - whole, kf.lo + kd * f.lo));
}

/// cos and sin of hi + lo from c = cos(hi), s = sin(hi): to first order in lo (|lo| < 2^-50, so
/// the neglected lo^2 / 2 is below 2^-101), cos = c - s lo and sin = s + c lo.
inline void correct_angle(double& c, double& s, double lo) {
  const double c0 = c;
  c = c0 - s * lo;
  s = s + c0 * lo;
}

}  // namespace zel::stats::detail
