#pragma once
// Double-double arithmetic (a value hi + lo, |lo| <= ulp(hi) / 2) for the sums and the small
// solves of the precise refinement of a fit: error-free sums (Knuth's TwoSum) and products
// (Dekker's splitting).

#include <cmath>

namespace zel::fit::internal {

struct DD {
  double hi = 0;
  double lo = 0;
};

// a + b = s + e exactly.
inline DD TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  const double e = (a - (s - bb)) + (b - bb);
  return {s, e};
}

// Dekker's split: a = hi + lo with hi and lo of 26 bits (|a| < 2^996).
inline void Split(double a, double& hi, double& lo) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  hi = c - (c - a);
  lo = a - hi;
}

// a b = p + e exactly (Dekker's product, no fused multiply-add needed; exact unless a product
// overflows or underflows).
inline DD TwoProd(double a, double b) {
  const double p = a * b;
  double ah, al, bh, bl;
  Split(a, ah, al);
  Split(b, bh, bl);
  const double e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
  return {p, e};
}

inline DD Add(const DD& a, const DD& b) {
  DD s = TwoSum(a.hi, b.hi);
  const DD t = TwoSum(a.lo, b.lo);
  s.lo += t.hi;
  s = TwoSum(s.hi, s.lo);
  s.lo += t.lo;
  return TwoSum(s.hi, s.lo);
}

inline DD Neg(const DD& a) {
  return {-a.hi, -a.lo};
}

inline DD Sub(const DD& a, const DD& b) {
  return Add(a, Neg(b));
}

inline DD Mul(const DD& a, const DD& b) {
  DD p = TwoProd(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return TwoSum(p.hi, p.lo);
}

inline DD Div(const DD& a, const DD& b) {
  const double q1 = a.hi / b.hi;
  const DD r = Sub(a, Mul(b, DD{q1, 0}));
  const double q2 = r.hi / b.hi;
  const DD r2 = Sub(r, Mul(b, DD{q2, 0}));
  const double q3 = r2.hi / b.hi;
  return Add(TwoSum(q1, q2), DD{q3, 0});
}

inline double Value(const DD& a) {
  return a.hi + a.lo;
}

}  // namespace zel::fit::internal
