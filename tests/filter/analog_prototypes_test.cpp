/*
 * Checks the first stage of filter design: parsing two-letter codes into flag bits, and filling a
 * FilterDesignState with the s-plane poles of a Bessel, Butterworth or Chebyshev prototype, or the
 * pole and zero of the Pi one. Candidates go through an admission step that keeps left half-plane
 * poles, spends one mask bit on each, and so stops at 32. The order in which poles are stored is
 * part of what is tested, with bitwise comparison where the expected value can be computed
 * identically. Bad orders or ripples are reported as a line on standard error, not as exceptions.
 */
#include "zel/filter/internal/analog_prototypes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/capture.hpp"
#include "support/near.hpp"
#include "zel/filter/design_codes.hpp"

namespace {

using zel::filter::detail::BESSEL_POLES;
using zel::filter::detail::ComplexValue;
using zel::filter::detail::FilterDesignState;
using zel_test::SameBits;

constexpr double kPi = 3.141592653589793;

// Builds a state with every mask bit set, so no pole is dropped by choice. The one ripple argument
// fills both ripple_db and resonance_q.
FilterDesignState FreshState(int order, double ripple = -0.5) {
  FilterDesignState s;
  s.admit_mask = 0xFFFFFFFFu;
  s.order = order;
  s.ripple_db = ripple;
  s.resonance_q = ripple;
  s.analog_pole_count = 0;
  return s;
}

std::vector<ComplexValue> Poles(const FilterDesignState& s) {
  return {s.analog_poles, s.analog_poles + s.analog_pole_count};
}

// Compares bit patterns, so even a last-digit difference or a zero of the other sign fails.
void ExpectSame(ComplexValue actual, ComplexValue expected) {
  EXPECT_TRUE(SameBits(actual.re, expected.re));
  EXPECT_TRUE(SameBits(actual.im, expected.im));
}

// The Butterworth candidates of order n taken one by one over all 2n angles, with the
// admission rule written out.
std::vector<ComplexValue> ReferenceButterworth(int n) {
  std::vector<ComplexValue> poles;
  std::uint32_t mask = 0xFFFFFFFFu;
  for (int i = 0; i < 2 * n; ++i) {
    // An odd n puts a candidate exactly at pi, the real pole; an even n is shifted by half a step
    // and has none on the real axis. For n = 2 the angles are 45, 135, 225 and 315 degrees, of
    // which 135 and 225 lie on the left.
    const double theta = n % 2 == 1 ? (i * kPi) / n : ((i + 0.5) * kPi) / n;
    const ComplexValue c{std::cos(theta), std::sin(theta)};
    // Skipped before the shift below, so a right half-plane candidate uses up no mask bit.
    if (!(c.re < 0.0)) continue;
    if (mask & 1u) poles.push_back(c);
    // The unsigned shift brings in zeros, so after 32 left half-plane candidates the mask is 0 and
    // nothing more is kept.
    mask >>= 1;
  }
  return poles;
}

TEST(DesignCodes, ExactTwoLetterCodesOnly) {
  struct Case {
    const char* text;
    unsigned filter;
    unsigned pass;
  };
  // Filter and pass codes have separate bits and separate parsers, so each row expects 0 from the
  // parser the code does not belong to. Case, length and trailing blanks all matter, and null
  // counts as unknown.
  const Case cases[] = {
      {"Be", 1, 0},  {"Bu", 2, 0},  {"Ch", 4, 0},   {"Re", 8, 0},     {"Pi", 16, 0},
      {"Lp", 0, 32}, {"Hp", 0, 64}, {"Bp", 0, 128}, {"Bs", 0, 256},   {"Ap", 0, 512},
      {"bu", 0, 0},  {"BU", 0, 0},  {"Bu ", 0, 0},  {"Butter", 0, 0}, {"B", 0, 0},
      {"", 0, 0},    {"lp", 0, 0},  {"Lp\t", 0, 0}, {nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    // A std::string must not be built from a null pointer, so the last case gets a label of its
    // own.
    const std::string label = c.text ? c.text : "(null)";
    EXPECT_EQ(zel::filter::parse_filter_code(c.text), c.filter) << label;
    EXPECT_EQ(zel::filter::parse_pass_code(c.text), c.pass) << label;
  }
}

TEST(AdmitPole, DiscardsRightHalfPlaneAndCapsAtThirtyTwo) {
  FilterDesignState s = FreshState(1);
  zel::filter::detail::admit_pole(s, {0.0, 1.0});
  zel::filter::detail::admit_pole(s, {0.5, -1.0});
  // Comparisons with NaN are false, so a NaN real part does not count as negative and is refused.
  zel::filter::detail::admit_pole(s, {std::nan(""), 0.0});
  EXPECT_EQ(s.analog_pole_count, 0);
  EXPECT_EQ(s.admit_mask, 0xFFFFFFFFu);  // rejected candidates leave the mask alone

  // Forty valid poles are offered from -1 down to -40; the first 32 stay, ending at -32, and the
  // rest are ignored.
  for (int i = 0; i < 40; ++i)
    zel::filter::detail::admit_pole(s, {-1.0 - i, 0.0});
  ASSERT_EQ(s.analog_pole_count, 32);
  EXPECT_EQ(s.analog_poles[0].re, -1.0);
  EXPECT_EQ(s.analog_poles[31].re, -32.0);
  EXPECT_EQ(s.admit_mask, 0u);
}

TEST(BesselPrototype, OrderThreeInTableOrder) {
  FilterDesignState s = FreshState(3);
  zel::filter::detail::make_analog_prototype(s, zel::filter::kBessel);
  const auto p = Poles(s);
  ASSERT_EQ(p.size(), 3u);
  ExpectSame(p[0], {-1.32267579991, 0.0});
  ExpectSame(p[1], {-1.04740916101, 0.999264436281});
  ExpectSame(p[2], {-1.04740916101, -0.999264436281});
}

TEST(BesselPrototype, EveryOrderUsesItsOwnGroup) {
  // Order n owns the table entries from first[n - 1] up to but not including first[n]. Order 3 has
  // entries 2 and 3: a real pole and one member of a conjugate pair.
  const int first[] = {0, 1, 2, 4, 6, 9, 12, 16, 20, 25, 30};
  for (int n = 1; n <= 10; ++n) {
    FilterDesignState s = FreshState(n);
    zel::filter::detail::make_analog_prototype(s, zel::filter::kBessel);
    const auto p = Poles(s);
    ASSERT_EQ(static_cast<int>(p.size()), n) << "order " << n;
    ASSERT_EQ(first[n] - first[n - 1], (n + 1) / 2);
    std::size_t k = 0;
    int b = first[n - 1];
    // The real pole of an odd order comes first in its group and is admitted once; it has no
    // conjugate to add.
    if (n % 2 == 1) {
      EXPECT_EQ(BESSEL_POLES[b].im, 0.0);
      ExpectSame(p[k++], BESSEL_POLES[b++]);
    }
    for (; b < first[n]; ++b) {
      ExpectSame(p[k++], BESSEL_POLES[b]);
      ExpectSame(p[k++], conjugate(BESSEL_POLES[b]));
    }
  }
  FilterDesignState one = FreshState(1);
  zel::filter::detail::make_analog_prototype(one, zel::filter::kBessel);
  ExpectSame(one.analog_poles[0], {-1.0, 0.0});
  // Entry 29 is the last one order 10 uses, so this pins the end of the table to a literal value.
  EXPECT_EQ(BESSEL_POLES[29].re, -0.865756901707);
  EXPECT_EQ(BESSEL_POLES[29].im, 2.29260483098);
}

TEST(ButterworthPrototype, LowOrders) {
  FilterDesignState s1 = FreshState(1);
  zel::filter::detail::make_analog_prototype(s1, zel::filter::kButterworth);
  ASSERT_EQ(s1.analog_pole_count, 1);
  // sin(kPi) in double is about 1.2e-16, not 0, so the expected value is computed the same way
  // instead of being written as {-1, 0}.
  ExpectSame(s1.analog_poles[0], {std::cos(kPi), std::sin(kPi)});
  EXPECT_EQ(s1.analog_poles[0].re, -1.0);

  FilterDesignState s2 = FreshState(2);
  zel::filter::detail::make_analog_prototype(s2, zel::filter::kButterworth);
  ASSERT_EQ(s2.analog_pole_count, 2);
  const double h = std::sqrt(2.0) / 2.0;
  // Ascending angle puts the pole at 135 degrees, with the positive imaginary part, before the one
  // at 225.
  EXPECT_NEAR(s2.analog_poles[0].re, -h, 1e-15);
  EXPECT_NEAR(s2.analog_poles[0].im, h, 1e-15);
  EXPECT_NEAR(s2.analog_poles[1].re, -h, 1e-15);
  EXPECT_NEAR(s2.analog_poles[1].im, -h, 1e-15);
}

TEST(ButterworthPrototype, SameAsOfferingEveryCandidate) {
  // Covers orders beyond the 32-pole limit, where the kept poles are the first 32 in ascending
  // angle and do not form conjugate pairs.
  for (int n = 1; n <= 150; ++n) {
    FilterDesignState s = FreshState(n);
    zel::filter::detail::make_analog_prototype(s, zel::filter::kButterworth);
    const auto expected = ReferenceButterworth(n);
    const auto actual = Poles(s);
    ASSERT_EQ(actual.size(), expected.size()) << "order " << n;
    ASSERT_EQ(static_cast<int>(actual.size()), n <= 32 ? n : 32);
    for (std::size_t i = 0; i < actual.size(); ++i)
      ExpectSame(actual[i], expected[i]);
  }
}

TEST(ButterworthPrototype, HugeOrdersStopAtThirtyTwoPoles) {
  // From 1 << 30 on, 2 * n no longer fits an int, and visiting every candidate would take far too
  // long. The first 32 left half-plane angles lie just past pi / 2 for such orders, so no pole
  // reaches the lower side.
  for (const int n : {1000001, 1 << 30, 2147483646, 2147483647}) {
    FilterDesignState s = FreshState(n);
    zel::filter::detail::make_analog_prototype(s, zel::filter::kChebyshev);
    ASSERT_EQ(s.analog_pole_count, 32) << "order " << n;
    for (int i = 0; i < 32; ++i) {
      EXPECT_LT(s.analog_poles[i].re, 0.0);
      EXPECT_GT(s.analog_poles[i].im, 0.0);  // all on the upper side of the first pair
    }
  }
}

TEST(ChebyshevPrototype, HalfDecibelOrderThree) {
  // Normalised 0.5 dB equal-ripple poles of order 3: -0.6265 and -0.3132 +- 1.0219j.
  FilterDesignState s = FreshState(3, -0.5);
  zel_test::StderrCapture err;
  zel::filter::detail::make_analog_prototype(s, zel::filter::kChebyshev);
  EXPECT_EQ(err.Take(), "");
  ASSERT_EQ(s.analog_pole_count, 3);
  // Listed in ascending angle of the underlying Butterworth poles (120, 180 and 240 degrees),
  // which puts the real pole in the middle.
  const ComplexValue expected[] = {{-0.3132, 1.0219}, {-0.6265, 0.0}, {-0.3132, -1.0219}};
  for (int i = 0; i < 3; ++i) {
    // The tolerance is half a unit in the fourth decimal, the precision of the quoted values.
    EXPECT_NEAR(s.analog_poles[i].re, expected[i].re, 5e-5);
    EXPECT_NEAR(s.analog_poles[i].im, expected[i].im, 5e-5);
  }
}

TEST(ChebyshevPrototype, RippleNotNegative) {
  FilterDesignState pos = FreshState(3, 1.0);
  zel_test::StderrCapture err;
  zel::filter::detail::make_analog_prototype(pos, zel::filter::kChebyshev);
  EXPECT_EQ(err.Take(), "mkfilter: Chebyshev ripple is 1 dB; must be .lt. 0.0\n");
  // The message does not stop the design: all three poles are still stored. Their values are NaN
  // because the ripple factor is the root of 10^(-1 / 10) - 1, about -0.206.
  ASSERT_EQ(pos.analog_pole_count, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(std::isnan(pos.analog_poles[i].re));
    EXPECT_TRUE(std::isnan(pos.analog_poles[i].im));
  }

  FilterDesignState zero = FreshState(2, 0.0);  // y is infinite, which passes the y test
  zel_test::StderrCapture err0;
  zel::filter::detail::make_analog_prototype(zero, zel::filter::kChebyshev);
  EXPECT_EQ(err0.Take(), "mkfilter: Chebyshev ripple is 0 dB; must be .lt. 0.0\n");
}

TEST(AnalogPrototype, OrderZeroAndUnknownFamilyAreEmptyAndSilent) {
  for (const unsigned flag :
       {zel::filter::kBessel, zel::filter::kButterworth, zel::filter::kChebyshev, 0u}) {
    FilterDesignState s = FreshState(0);
    // A leftover count shows that the prototype starts again from zero instead of appending to
    // earlier poles.
    s.analog_pole_count = 7;
    zel_test::StderrCapture err;
    zel::filter::detail::make_analog_prototype(s, flag);
    EXPECT_EQ(err.Take(), "") << flag;
    EXPECT_EQ(s.analog_pole_count, 0) << flag;
  }
  // A valid order with no family flag also gives no poles, so the empty result above does not
  // depend on the order being 0.
  FilterDesignState s = FreshState(5);
  zel::filter::detail::make_analog_prototype(s, 0u);
  EXPECT_EQ(s.analog_pole_count, 0);
}

TEST(AnalogPrototype, OrdersOutsideTheFamilyGiveOneLineAndNoPoles) {
  struct Case {
    unsigned flag;
    int order;
    const char* message;
  };
  // The smallest int is written as -2147483647 - 1 because the literal 2147483648 does not fit an
  // int.
  const Case cases[] = {
      {zel::filter::kBessel, 11, "mkfilter: Bessel order 11 is too large; must be .le. 10\n"},
      {zel::filter::kBessel, 2147483647,
       "mkfilter: Bessel order 2147483647 is too large; must be .le. 10\n"},
      {zel::filter::kBessel, -1, "mkfilter: order -1 is negative; must be .ge. 0\n"},
      {zel::filter::kButterworth, -3, "mkfilter: order -3 is negative; must be .ge. 0\n"},
      {zel::filter::kChebyshev, -2147483647 - 1,
       "mkfilter: order -2147483648 is negative; must be .ge. 0\n"},
  };
  for (const Case& c : cases) {
    FilterDesignState s = FreshState(c.order, 1.0);  // a bad ripple adds no second line
    zel_test::StderrCapture err;
    zel::filter::detail::make_analog_prototype(s, c.flag);
    EXPECT_EQ(err.Take(), c.message);
    EXPECT_EQ(s.analog_pole_count, 0);
  }
}

TEST(PiPrototype, PoleAtZeroAndZeroAtTheCorner) {
  // The order of 9 has no influence here: one pole and one zero result whatever it is.
  FilterDesignState s = FreshState(9);
  s.analog_edge1 = 0.125;
  zel::filter::detail::make_pi_prototype(s);
  ASSERT_EQ(s.analog_pole_count, 1);
  ASSERT_EQ(s.analog_zero_count, 1);
  ExpectSame(s.analog_poles[0], {0.0, 0.0});
  // The corner is converted to radians and placed on the negative real axis: -2 pi * 0.125 is
  // about -0.785.
  ExpectSame(s.analog_zeros[0], {-6.283185307179586 * 0.125, 0.0});
}

}  // namespace
