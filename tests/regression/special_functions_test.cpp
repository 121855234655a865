#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/near.hpp"
#include "zel/core/exc_zel.hpp"
#include "zel/regression/special_functions.hpp"

namespace {

using zel_test::Near;
using zel_test::SameBits;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Runs `call` and returns the ExcZel message it throws; fails the test when nothing is thrown.
template <typename Call>
std::string ZelMessage(Call call) {
  try {
    call();
  } catch (const ExcZel& e) {
    return e.GetMessage();
  }
  ADD_FAILURE() << "no ExcZel thrown";
  return {};
}

TEST(Loggamma, AgreesWithLgammaOverALogGrid) {
  // Reference: std::lgamma. Relative error, absolute where ln Gamma is near 0 (x near 1 and 2).
  for (double e = -3; e <= 3.0001; e += 0.01) {
    const double x = std::pow(10.0, e);
    EXPECT_TRUE(Near(ZEL::loggamma(x), std::lgamma(x), 1e-10)) << "x = " << x;
  }
  for (const double x : {0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 10.0, 171.5}) {
    EXPECT_TRUE(Near(ZEL::loggamma(x), std::lgamma(x), 1e-10)) << "x = " << x;
  }
}

TEST(Loggamma, NonPositiveArgumentsAreNotTested) {
  EXPECT_FALSE(std::isfinite(ZEL::loggamma(0)));
  EXPECT_TRUE(std::isnan(ZEL::loggamma(-7)));
}

TEST(Gammq, ClosedForms) {
  // Q(1, x) = e^-x; Q(2, x) = e^-x (1 + x); Q(1/2, x) = erfc(sqrt x); Q(3, x) = e^-x (1+x+x^2/2).
  struct Case {
    double a, x, expected;
  };
  const Case cases[] = {
      {1, 1, std::exp(-1.0)},  // series branch (x < a + 1)
      {1, 0.25, std::exp(-0.25)},
      {1, 5, std::exp(-5.0)},      // continued fraction
      {2, 3, std::exp(-3.0) * 4},  // 0.199148273..., continued fraction
      {2, 0.5, std::exp(-0.5) * 1.5},
      {0.5, 0.3, std::erfc(std::sqrt(0.3))},
      {0.5, 4, std::erfc(2.0)},
      {3, 2.5, std::exp(-2.5) * (1 + 2.5 + 2.5 * 2.5 / 2)},
      {3, 7, std::exp(-7.0) * (1 + 7 + 49.0 / 2)},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Near(ZEL::gammq(c.a, c.x), c.expected, 1e-12)) << "a " << c.a << " x " << c.x;
  }
  EXPECT_TRUE(Near(ZEL::gammq(2, 3), 0.199148273, 1e-9));
}

TEST(Gammq, ZeroXGivesExactlyOne) {
  for (const double a : {0.5, 1.0, 3.0, 150.0})
    EXPECT_TRUE(SameBits(ZEL::gammq(a, 0), 1.0)) << "a " << a;
}

TEST(Gammq, Failures) {
  struct Case {
    double a, x;
    const char* message;
  };
  const Case cases[] = {
      {0, 1, "Invalid arguments in routine gammq"},
      {-1, 1, "Invalid arguments in routine gammq"},
      {1, -1e-300, "Invalid arguments in routine gammq"},
      // Large a with x close to a: the series needs more than 100 terms.
      {139, 139, "a too large, ITMAX too small in routine gser"},
      // NaN x passes the argument test and never converges in the continued fraction.
      {1, kNaN, "a too large, ITMAX too small in gcf"},
      {0.5, kNaN, "a too large, ITMAX too small in gcf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZelMessage([&] { ZEL::gammq(c.a, c.x); }), c.message) << "a " << c.a << " x " << c.x;
  }
}

TEST(Gser, WritesGlnBeforeTestingX) {
  double gamser = -1;
  double gln = 0;
  EXPECT_EQ(ZelMessage([&] { ZEL::gser(gamser, 3, -1, gln); }), "x less than 0 in routine gser");
  EXPECT_TRUE(SameBits(gln, ZEL::loggamma(3)));
  EXPECT_EQ(gamser, -1);

  ZEL::gser(gamser, 2.5, 0, gln);
  EXPECT_TRUE(SameBits(gamser, 0.0));
  EXPECT_TRUE(SameBits(gln, ZEL::loggamma(2.5)));

  // P(1, x) = 1 - e^-x.
  ZEL::gser(gamser, 1, 0.5, gln);
  EXPECT_TRUE(Near(gamser, 1 - std::exp(-0.5), 1e-14));
}

TEST(Gcf, WritesGlnAndFailsWithItsMessage) {
  double gammcf = -1;
  double gln = 0;
  ZEL::gcf(gammcf, 2, 3, gln);
  EXPECT_TRUE(Near(gammcf, std::exp(-3.0) * 4, 1e-13));
  EXPECT_TRUE(SameBits(gln, ZEL::loggamma(2)));

  gammcf = -1;
  gln = 0;
  EXPECT_EQ(ZelMessage([&] { ZEL::gcf(gammcf, 4, kNaN, gln); }),
            "a too large, ITMAX too small in gcf");
  EXPECT_TRUE(SameBits(gln, ZEL::loggamma(4)));
  EXPECT_EQ(gammcf, -1);
}

TEST(Betai, EndpointsAreExact) {
  for (const double a : {0.5, 1.0, 2.0, 7.5}) {
    for (const double b : {0.5, 1.0, 3.0}) {
      EXPECT_TRUE(SameBits(ZEL::betai(a, b, 0), 0.0)) << a << " " << b;
      EXPECT_TRUE(SameBits(ZEL::betai(a, b, 1), 1.0)) << a << " " << b;
    }
  }
}

TEST(Betai, ClosedForms) {
  // I_x(1, 1) = x; I_x(2, 3) = 6x^2(1-x)^2 + 4x^3(1-x) + x^4; I_x(1/2, 1/2) = (2/pi) asin(sqrt x).
  for (const double x : {0.01, 0.2, 0.37, 0.5, 0.8, 0.999}) {
    EXPECT_TRUE(zel_test::WithinUlps(ZEL::betai(1, 1, x), x, 8)) << "x " << x;
    const double y = 1 - x;
    EXPECT_TRUE(
        Near(ZEL::betai(2, 3, x), 6 * x * x * y * y + 4 * x * x * x * y + x * x * x * x, 1e-13))
        << "x " << x;
    EXPECT_TRUE(Near(ZEL::betai(0.5, 0.5, x), 2 / std::acos(-1.0) * std::asin(std::sqrt(x)), 1e-13))
        << "x " << x;
  }
  EXPECT_TRUE(Near(ZEL::betai(2, 3, 0.4), 0.5248, 1e-13));
  EXPECT_TRUE(Near(ZEL::betai(0.5, 0.5, 0.5), 0.5, 1e-13));
}

TEST(Betai, Symmetry) {
  // I_x(a, b) = 1 - I_{1-x}(b, a), on both sides of the branch point (a + 1)/(a + b + 2).
  for (const double x : {0.05, 0.3, 0.55, 0.9}) {
    EXPECT_TRUE(Near(ZEL::betai(4.5, 2, x), 1 - ZEL::betai(2, 4.5, 1 - x), 1e-13)) << "x " << x;
  }
}

TEST(Betai, Failures) {
  for (const double x : {-1e-12, 1 + 1e-12, -1.0, 2.0}) {
    EXPECT_EQ(ZelMessage([&] { ZEL::betai(2, 3, x); }), "Bad x in routine betai") << "x " << x;
  }
  EXPECT_EQ(ZelMessage([&] { ZEL::betacf(1e6, 1e6, 0.5); }),
            "a or b too big, or MAXIT too small in betacf");
  // NaN x passes the range test and never converges.
  EXPECT_EQ(ZelMessage([&] { ZEL::betai(2, 3, kNaN); }),
            "a or b too big, or MAXIT too small in betacf");
}

}  // namespace
