/*
 * Pins the complex arithmetic of the filter code down to the bit. The expected values are written
 * out with the same operations in the same grouping, since a regrouped formula may round
 * differently. Only the magnitude and the extreme quotients are compared by value or by kind.
 */
#include "zel/filter/internal/complex_value.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "support/near.hpp"

namespace {

using zel::filter::detail::ComplexValue;
using zel_test::SameBits;

// Comparing bits tells +0 from -0, which plain equality would let pass.
void ExpectSame(ComplexValue actual, ComplexValue expected) {
  EXPECT_TRUE(SameBits(actual.re, expected.re));
  EXPECT_TRUE(SameBits(actual.im, expected.im));
}

TEST(ComplexValue, ProductAndQuotientFollowTheirFormulas) {
  const ComplexValue a{0.1, 0.7};
  const ComplexValue b{0.3, -1.9};
  ExpectSame(a * b, {0.1 * 0.3 - 0.7 * -1.9, 0.7 * 0.3 + 0.1 * -1.9});
  const double d = 0.3 * 0.3 + -1.9 * -1.9;
  ExpectSame(a / b, {(0.1 * 0.3 + 0.7 * -1.9) / d, (0.7 * 0.3 - 0.1 * -1.9) / d});
  ExpectSame(a + b, {0.1 + 0.3, 0.7 + -1.9});
  ExpectSame(a - b, {0.1 - 0.3, 0.7 - -1.9});
  ExpectSame(-a, {-0.1, -0.7});
  ExpectSame(conjugate(a), {0.1, -0.7});
  // A real dividend is (s, 0) in the quotient formula.
  ExpectSame(2.5 / b, ComplexValue{2.5, 0.0} / b);
}

TEST(ComplexValue, QuotientIsNotScaled) {
  // Both parts come out as 0 / 0, which is NaN.
  const ComplexValue zero = ComplexValue{1.0, 2.0} / ComplexValue{0.0, 0.0};
  EXPECT_TRUE(std::isnan(zero.re));
  EXPECT_TRUE(std::isnan(zero.im));
  // c^2 + d^2 underflows to 0, so 1 / 1e-200 comes out infinite rather than 1e200.
  const ComplexValue tiny = ComplexValue{1.0, 0.0} / ComplexValue{1e-200, 0.0};
  EXPECT_TRUE(std::isinf(tiny.re));
}

TEST(ComplexValue, MagnitudeAndPhasor) {
  EXPECT_EQ(zel::filter::detail::magnitude({3.0, -4.0}), 5.0);
  EXPECT_EQ(zel::filter::detail::magnitude({1e300, 1e300}),
            std::hypot(1e300, 1e300));  // no overflow
  ExpectSame(zel::filter::detail::unit_phasor(0.75), {std::cos(0.75), std::sin(0.75)});
}

TEST(ComplexValue, PrincipalSqrt) {
  struct Case {
    ComplexValue z;
    ComplexValue root;
  };
  // The root has a real part that is not negative, and its imaginary part takes the sign of z's,
  // so 3 - 4j gives 2 - j, whose square is 4 - 1 - 4j.
  const Case cases[] = {
      {{4.0, 0.0}, {2.0, 0.0}},   {{-4.0, 0.0}, {0.0, 2.0}},
      {{-4.0, -0.0}, {0.0, 2.0}},  // -0 is not negative
      {{3.0, 4.0}, {2.0, 1.0}},   {{3.0, -4.0}, {2.0, -1.0}},
      {{0.0, 0.0}, {0.0, 0.0}},
  };
  for (const Case& c : cases) {
    ExpectSame(zel::filter::detail::principal_sqrt(c.z), c.root);
  }
}

}  // namespace
