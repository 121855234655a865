// zel::special: values with known digits (closed forms and mpmath at 40 digits), the domain
// conventions of the elementwise forms, and the checked forms' errors.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/near.hpp"
#include "support/valgrind.hpp"
#include "zel/special/beta.hpp"
#include "zel/special/gamma.hpp"

namespace {

namespace zs = zel::special;
namespace ew = zel::special::elementwise;
using zel_test::WithinUlps;

// Within n ulps; under valgrind, whose long double is double, within 1e-12 relative.
::testing::AssertionResult Close(double actual, double expected, std::uint64_t ulps) {
  if (!zel_test::UnderValgrind()) return WithinUlps(actual, expected, ulps);
  // The equality test comes first because equal infinities differ by NaN, which fails every <=.
  // With expected 0 the relative bound is 0 too, so only a zero passes, and a NaN on either side
  // fails.
  if (actual == expected || std::fabs(actual - expected) <= 1e-12 * std::fabs(expected))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual << " is not within 1e-12 of " << expected;
}

// A tolerance that is `tight`, or `loose` under valgrind.
double Tol(double tight, double loose) {
  return zel_test::UnderValgrind() ? loose : tight;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One row of the value table. `actual` is computed while the table is being built, so an exception
// from one call ends the test before a single row is compared. `ulps` has no effect under
// valgrind, where Close applies its relative bound instead.
struct Value {
  const char* what;
  double actual;
  double expected;  // mpmath at 40 digits, or the closed form named in `what`
  std::uint64_t ulps;
};

TEST(SpecialValues, MatchReferencesToAFewUlps) {
  // I_0.4(2, 3) is the chance of at least 2 successes in 4 trials at 0.4: 0.3456 + 0.1536 + 0.0256
  // = 0.5248. The chi-square row uses Q(dof/2, chi2/2), so a = x = 121.5 stands for chi2 = 243.
  // For gammaln(-1e-320), |Gamma(x)| is close to 1/|x| near 0, which gives 320 log(10), about
  // 736.83.
  const Value cases[] = {
      {"P(1, x) = -expm1(-x)", zs::gammainc(1.0, 1e-3), -std::expm1(-1e-3), 2},
      {"Q(1, x) = exp(-x)", zs::gammaincc(1.0, 700.0), std::exp(-700.0), 2},
      {"Q(1/2, x) = erfc(sqrt x)", zs::gammaincc(0.5, 30.25), std::erfc(5.5), 4},
      {"P(1/2, x) = erf(sqrt x)", zs::gammainc(0.5, 0.01), std::erf(0.1), 2},
      {"chi2 p-value, 243 dof, at the median", zs::gammaincc(121.5, 121.5), 0.48793519895909608, 4},
      {"Q(a, x), a = x = 1e6", zs::gammaincc(1e6, 1e6), 0.4998670192391274, 4},
      {"Q(1e-20, 0.5) ~ 1e-20 E1(0.5)", zs::gammaincc(1e-20, 0.5), 5.5977359477616074e-21, 4},
      {"Q(1.65e-12, 3)", zs::gammaincc(1.65e-12, 3.0), 2.1529828805492482e-14, 4},
      {"P(50, 10), deep lower tail", zs::gammainc(50.0, 10.0), 1.8547268838697993e-19, 4},
      {"I_x(1, b) = -expm1(b log1p(-x))", zs::betainc(1.0, 30.0, 0.01),
       -std::expm1(30.0 * std::log1p(-0.01)), 4},
      {"I_x(a, 1) = x^a", zs::betainc(7.5, 1.0, 0.3), std::pow(0.3, 7.5), 4},
      {"I_0.4(2, 3)", zs::betainc(2.0, 3.0, 0.4), 0.5248, 2},
      {"I_x(1e6, 1e6) at x = 0.5005", zs::betainc(1e6, 1e6, 0.5005), 0.9213504224190753, 8},
      {"I_x(a, b) at the mean, a = 6.7e8, b = 1.1e4",
       zs::betainc(670097941.9724562, 11229.368151610632, 0.9999832416939626), 0.49676335436012653,
       4},
      {"I_x(a, b) near the mean, a = 3.8e7, b = 3.8e8",
       zs::betainc(38051619.73493478, 377485785.37131006, 0.09160252295420128), 0.9843115791882044,
       4},
      {"I_x(a, b) at the mean, a = b = 1e20", zs::betainc(1e20, 1e20, 0.5), 0.5, 0},
      {"gammaln(1/2) = log(pi)/2", zs::gammaln(0.5), 0.5723649429247001, 2},
      {"gammaln(-2.5)", zs::gammaln(-2.5), -0.056243716497674054, 4},
      {"gammaln(1e300)", zs::gammaln(1e300), 6.8977552789821371e302, 2},
      {"gammaln(-1e-320) = -log(1e-320)", zs::gammaln(-1e-320), 736.8272408909739, 2},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Close(c.actual, c.expected, c.ulps)) << c.what;
  }
}

// Both sides of each boundary between the evaluation methods of P and Q (Temme's expansion from
// a = 20 for 0.6 a <= x <= 1.45 a, the small-a formula below a = 1 and x = 1, the Stirling form
// of the prefactor from a = 10), against mpmath at 40 digits.
TEST(SpecialValues, MethodBoundariesAgreeWithMpmath) {
  // Both p and q are tabulated, although they add up to 1, so that the smaller one is held to its
  // own last digits. P(20, 12) = 0.0213 taken as 1 - Q would inherit Q's rounding error, about 47
  // times larger relative to P.
  struct Case {
    double a, x, p, q;
  };
  // For a = 20 the expansion's range ends at x = 0.6 * 20 = 12 and x = 1.45 * 20 = 29, so the
  // first four rows sit on those edges and just outside them. Moving a from 20 to 19.999999999
  // changes P by only about 1.2e-11, so each side needs its own reference digits: a 3 ulp check
  // would notice even that step.
  const Case cases[] = {
      {20, 12, 0.021279769383026628, 0.9787202306169733},
      {19.999999999, 12, 0.021279769395493704, 0.9787202306045063},
      {20, 29, 0.9673685836987335, 0.03263141630126655},
      {20, 29.0000001, 0.9673685849749588, 0.032631415025041216},
      {0.999999, 0.999999, 0.6321206226788724, 0.36787937732112763},
      {1, 1, 0.6321205588285577, 0.36787944117144233},
      {0.5, 1.0, 0.8427007929497149, 0.15729920705028513},
      {1e5, 1e5 + 1e-3, 0.5004217836755734, 0.49957821632442656},
      {10, 4, 0.008132242796933864, 0.9918677572030662},
      {9.99999999, 4, 0.008132242879073829, 0.9918677571209261},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Close(zs::gammainc(c.a, c.x), c.p, 3)) << "P at a=" << c.a << " x=" << c.x;
    EXPECT_TRUE(Close(zs::gammaincc(c.a, c.x), c.q, 3)) << "Q at a=" << c.a << " x=" << c.x;
  }
}

// Round trips: evaluate the forward function at a known x, then ask the inverse for x back.
// Results above 0.9 are skipped because near 1 the spacing of doubles no longer resolves x, and
// results below 1e-300 because they approach underflow.
TEST(SpecialValues, InversesRecoverTheirArguments) {
  for (double a : {1e-8, 0.3, 1.0, 7.5, 121.5, 3e4, 1e9}) {
    for (double f : {1e-3, 0.5, 1.0, 2.0, 10.0}) {
      // The factor f places x below, at and above a, the mean of the gamma distribution. For large
      // a most points drop out: at a = 1e9 and f = 0.5, P underflows and Q is 1, so neither
      // inverse is called.
      const double x = a * f;
      const double p = zs::gammainc(a, x);
      const double q = zs::gammaincc(a, x);
      if (p > 1e-300 && p < 0.9) {
        // The factor max(1, 1/x) widens the tolerance once x is below 1. At a = 1e-8 and f = 1e-3,
        // x is 1e-11 and the tolerance becomes 0.1.
        EXPECT_TRUE(zel_test::Near(zs::gammaincinv(a, p), x, 1e-12 * std::fmax(1.0, 1 / x)))
            << "a=" << a << " x=" << x;
      }
      // P and Q are filtered separately, so a point too close to 1 for one inverse can still serve
      // the other. With a = 1 and x = 10, P = 0.99995 is skipped while Q = 4.5e-5 is inverted.
      if (q > 1e-300 && q < 0.9) {
        EXPECT_TRUE(zel_test::Near(zs::gammainccinv(a, q), x, 1e-12 * std::fmax(1.0, 1 / x)))
            << "a=" << a << " x=" << x;
      }
    }
  }
  for (double a : {0.2, 2.0, 40.0, 1e5}) {
    for (double b : {0.7, 3.0, 900.0}) {
      for (double x : {0.01, 0.3, 0.5, 0.97}) {
        const double y = zs::betainc(a, b, x);
        // There is no complementary form in this loop, so points in the upper tail are simply left
        // out, such as a = 0.2, b = 900, x = 0.5, where y is practically 1. The tolerance is
        // scaled by x: 1e-14 at x = 0.01 outside valgrind.
        if (y > 1e-300 && y < 0.9) {
          EXPECT_NEAR(zs::betaincinv(a, b, y), x, Tol(1e-12, 1e-9) * x) << a << " " << b << " " << x;
        }
      }
    }
  }
}

TEST(SpecialValues, ProbabilitiesStayInTheUnitInterval) {
  for (double a : {1e-300, 1e-20, 1.65e-12, 1e-3, 0.5, 30.0, 1e8, 1e300}) {
    for (double x : {1e-300, 1e-10, 0.5, 1.0, 30.0, 1e8, 1e300}) {
      const double p = zs::gammainc(a, x);
      const double q = zs::gammaincc(a, x);
      // Stated as conditions that must hold, so a NaN fails them; testing for p < 0 or p > 1 would
      // let it through.
      EXPECT_TRUE(p >= 0 && p <= 1 && q >= 0 && q <= 1) << "a=" << a << " x=" << x;
      // Doubles are 2.2e-16 apart just above 1 and 1.1e-16 apart just below, so 4e-16 admits a sum
      // one step above 1 or up to three steps below.
      EXPECT_NEAR(p + q, 1.0, Tol(4e-16, 1e-12)) << "a=" << a << " x=" << x;
    }
  }
}

// The call is stored rather than its result, so it runs inside the loop, where a row that expects
// NaN may evaluate it more than once.
struct Convention {
  const char* what;
  std::function<double()> call;
  double expected;  // SciPy's value; NaN outside the domain
};

TEST(SpecialElementwise, DomainEdgesFollowSciPy) {
  // Where a limit exists it is returned: P(0, 1) is 1 because the distribution collapses onto 0 as
  // a goes to 0. Where the limit depends on the path, as for P(0, 0) or Q(inf, inf), the result is
  // NaN, and no row expects an exception.
  const Convention cases[] = {
      {"P(-1, 1)", [] { return ew::gammainc(-1, 1); }, kNaN},
      {"P(1, -1)", [] { return ew::gammainc(1, -1); }, kNaN},
      {"P(0, 0)", [] { return ew::gammainc(0, 0); }, kNaN},
      {"P(0, 1)", [] { return ew::gammainc(0, 1); }, 1},
      {"Q(0, 1)", [] { return ew::gammaincc(0, 1); }, 0},
      {"P(inf, 1)", [] { return ew::gammainc(kInf, 1); }, 0},
      {"Q(inf, inf)", [] { return ew::gammaincc(kInf, kInf); }, kNaN},
      {"P(1, inf)", [] { return ew::gammainc(1, kInf); }, 1},
      {"Q(3, 0)", [] { return ew::gammaincc(3, 0); }, 1},
      {"Q(nan, 1)", [] { return ew::gammaincc(kNaN, 1); }, kNaN},
      {"gammaincinv(1, 0)", [] { return ew::gammaincinv(1, 0); }, 0},
      {"gammaincinv(1, 1)", [] { return ew::gammaincinv(1, 1); }, kInf},
      {"gammaincinv(0, 0.5)", [] { return ew::gammaincinv(0, 0.5); }, kNaN},
      {"gammaincinv(inf, 1)", [] { return ew::gammaincinv(kInf, 1); }, kInf},
      {"gammaincinv(1, 1.5)", [] { return ew::gammaincinv(1, 1.5); }, kNaN},
      {"gammainccinv(1, 0)", [] { return ew::gammainccinv(1, 0); }, kInf},
      {"gammainccinv(0, 1)", [] { return ew::gammainccinv(0, 1); }, 0},
      {"gammainccinv(-1, 1)", [] { return ew::gammainccinv(-1, 1); }, kNaN},
      {"betainc(0, 1, 0.5)", [] { return ew::betainc(0, 1, 0.5); }, kNaN},
      {"betainc(inf, 1, 0.5)", [] { return ew::betainc(kInf, 1, 0.5); }, kNaN},
      {"betainc(1, inf, 0)", [] { return ew::betainc(1, kInf, 0); }, 0},
      {"betainc(2, 3, 1)", [] { return ew::betainc(2, 3, 1); }, 1},
      {"betainc(1, 1, 1.5)", [] { return ew::betainc(1, 1, 1.5); }, kNaN},
      {"betaincinv(0, 3, 0)", [] { return ew::betaincinv(0, 3, 0); }, 0},
      {"betaincinv(2, inf, 1)", [] { return ew::betaincinv(2, kInf, 1); }, 1},
      {"betaincinv(0, 0, 0.5)", [] { return ew::betaincinv(0, 0, 0.5); }, kNaN},
      {"betaincinv(2, 3, nan)", [] { return ew::betaincinv(2, 3, kNaN); }, kNaN},
      {"gammaln(0)", [] { return ew::gammaln(0); }, kInf},
      {"gammaln(-3)", [] { return ew::gammaln(-3); }, kInf},
      {"gammaln(-inf)", [] { return ew::gammaln(-kInf); }, -kInf},
      {"gammaln(1)", [] { return ew::gammaln(1); }, 0},
      {"gammaln(2)", [] { return ew::gammaln(2); }, 0},
  };
  for (const auto& c : cases) {
    // Comparing bits keeps +0 and -0 apart, so the rows that expect 0 want +0. NaN has many bit
    // patterns, hence the separate isnan test, which accepts whatever sign and payload come back.
    EXPECT_TRUE(zel_test::SameBits(c.call(), c.expected) ||
                (std::isnan(c.expected) && std::isnan(c.call())))
        << c.what << " gave " << c.call();
  }
}

TEST(SpecialChecked, OutsideTheDomainThrowsNamingTheArgument) {
  // Some rules involve two arguments: a = 0 is accepted by gammainc only together with x > 0, and
  // the message then names x, not a. The texts are matched in full, including how the offending
  // value is printed.
  const std::pair<std::function<double()>, std::string> cases[] = {
      {[] { return zs::gammainc(-1, 1); }, "gammainc: a must be >= 0, got -1"},
      {[] { return zs::gammaincc(1, kNaN); }, "gammaincc: x must be >= 0, got nan"},
      {[] { return zs::gammainc(0, 0); }, "gammainc: x must be > 0 when a is 0, got 0"},
      {[] { return zs::gammaincc(kInf, kInf); },
       "gammaincc: x must be finite when a is inf, got inf"},
      {[] { return zs::gammaincinv(2, 1.5); }, "gammaincinv: p must be in [0, 1], got 1.5"},
      {[] { return zs::gammainccinv(0, 0.5); },
       "gammainccinv: q must be 0 or 1 when a is 0, got 0.5"},
      {[] { return zs::betainc(2, -3, 0.5); }, "betainc: b must be > 0, got -3"},
      {[] { return zs::betainc(kInf, 3, 0.5); },
       "betainc: a must be finite for x in (0, 1), got inf"},
      {[] { return zs::betaincinv(2, 3, -0.25); }, "betaincinv: y must be in [0, 1], got -0.25"},
      {[] { return zs::gammaln(kNaN); }, "gammaln: x must be a number, got nan"},
  };
  for (const auto& [call, message] : cases) {
    try {
      call();
      ADD_FAILURE() << "no exception for " << message;
    } catch (const std::invalid_argument& e) {
      // `message` is a std::string, so this compares characters and not pointers. An exception of
      // another type is not caught here and ends the test, leaving the later rows unchecked.
      EXPECT_EQ(e.what(), message);
    }
  }
  // Edges that belong to the domain return their limit from the checked forms too: a = 0 is fine
  // once x > 0, and betaincinv accepts a = 0 when y is an endpoint.
  EXPECT_EQ(zs::gammainc(0, 2), 1.0);
  EXPECT_EQ(zs::betaincinv(0, 3, 1), 1.0);
}

TEST(SpecialThreads, ConcurrentCallsGiveTheSerialBits) {
  std::vector<double> args;
  // The arguments run from 0.37 to 148, so they cross the method boundaries at a = 1, 10 and 20.
  for (int i = 1; i <= 400; ++i)
    args.push_back(0.37 * i);
  // Each run returns 1200 values, three per argument, in a fixed order. It only reads `args`,
  // which is why the threads can share it without a lock.
  auto run = [&args] {
    std::vector<double> r;
    for (double a : args) {
      r.push_back(zs::gammaincc(a, a * 1.01));
      r.push_back(zs::betainc(a, 2 * a, 0.33));
      r.push_back(zs::gammaincinv(a, 0.25));
    }
    return r;
  };
  const auto serial = run();
  // Sized before the first thread starts and never resized, so the reference each thread holds
  // stays valid; each thread assigns only its own element.
  std::vector<std::vector<double>> results(6);
  std::vector<std::thread> threads;
  for (auto& r : results)
    threads.emplace_back([&r, &run] { r = run(); });
  // Every thread must be joined before the results are read, and before the vector is destroyed,
  // since destroying a joinable std::thread terminates the program.
  for (auto& t : threads)
    t.join();
  for (const auto& r : results)
    EXPECT_EQ(r, serial);
}

}  // namespace
