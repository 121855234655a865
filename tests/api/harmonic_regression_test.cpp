/*
 * Checks the harmonic regression of CZelFitNet, a fit of an intercept plus a sine and a cosine
 * term of known period, and the result object it returns. Worked, exact and random signals compare
 * fitted values with known ones, while HandSet skips the fit and feeds chosen fields straight into
 * CalcStatistics, which derives the standard errors, t and p values and the F test. The failure
 * tests pin how a bad input surfaces: as a counted assertion that lets the call go on, a prefixed
 * System::ArithmeticException, an index error, or the core's own ExcZel.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/capture.hpp"
#include "support/near.hpp"
#include "zel/api/exception_prefixes.hpp"
#include "zel/api/harmonic_regression_result_net.hpp"
#include "zel/api/zel_fit_net.hpp"
#include "zel/core/exc_zel.hpp"

namespace {

using ZelLibNet::CHarmonicRegressionResultNet;
using ZelLibNet::CZelFitNet;

constexpr double kInf = std::numeric_limits<double>::infinity();

/// |actual - expected| within one unit of the last digit given for expected.
::testing::AssertionResult Digits(double actual, double expected, double unit) {
  // A NaN makes this comparison false, so it fails the check instead of slipping through.
  if (std::fabs(actual - expected) <= unit) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "actual " << zel_test::Digits17(actual) << " expected " << expected << " to " << unit;
}

// Ten samples, period 5 samples.
TEST(HarmonicRegression, WorkedExampleReportsEveryField) {
  zel_test::AssertionRecorder asserts;
  const CHarmonicRegressionResultNet r =
      CZelFitNet::HarmonicRegressionForSampledSignal({1, 2, 0.5, 0, 1.5, 2.5, 1, -0.5, 1, 2}, 5);
  EXPECT_EQ(asserts.count(), 0u);
  EXPECT_EQ(r.SampleSize, 10);
  // The samples sum to 11 and their squares to 20, so the mean is 1.1 and the sum about it is 20 -
  // 10 * 1.21 = 7.9.
  EXPECT_TRUE(zel_test::Near(r.TotalSumOfSquares, 7.9, 1e-15));
  ASSERT_EQ(r.Estimates.size(), 3u);
  ASSERT_EQ(r.CovMatrix.GetLength(0), 3);
  ASSERT_EQ(r.CovMatrix.GetLength(1), 3);
  // Ten samples span two whole periods, so the three basis columns are orthogonal with squared
  // lengths 10, 5 and 5. The residual variance 3.25664 / 7 = 0.465234 divided by these gives the
  // diagonal, and the other entries are only rounding noise.
  const double diag[3] = {0.046523, 0.093047, 0.093047};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const auto ui = static_cast<std::size_t>(i);
      const auto uj = static_cast<std::size_t>(j);
      if (i == j) {
        EXPECT_TRUE(Digits(r.CovMatrix(ui, uj), diag[i], 1e-6)) << i;
      } else {
        EXPECT_LT(std::fabs(r.CovMatrix(ui, uj)), 1e-15) << i << ", " << j;
      }
    }

  struct Value {
    const char* name;
    double actual, expected, unit;
  };
  // The rows hang together: StdError[0] is sqrt(0.046523) = 0.21569, TStatistic[0] is 1.1 /
  // 0.21569 = 5.0998, RSquare is 1 - 3.25664 / 7.9 = 0.58777, and FStat is (7.9 / 3.25664 - 1) * 7
  // / 2 = 4.99035. Each unit matches the digits quoted, so a tighter one would fail on the
  // rounding of the expected value.
  const Value values[] = {
      {"Estimates[0]", r.Estimates[0], 1.1, 1e-12},
      {"Estimates[1]", r.Estimates[1], -0.21266, 1e-5},
      {"Estimates[2]", r.Estimates[2], 0.93992, 1e-5},
      {"EstIntercept", r.EstIntercept(), 1.1, 1e-12},
      {"EstSinCoeff", r.EstSinCoeff(), -0.21266, 1e-5},
      {"EstCosCoeff", r.EstCosCoeff(), 0.93992, 1e-5},
      {"ChiSqr", r.ChiSqr, 3.25664, 1e-5},
      {"StdError[0]", r.StdError()[0], 0.21569, 1e-5},
      {"StdError[1]", r.StdError()[1], 0.30504, 1e-5},
      {"StdError[2]", r.StdError()[2], 0.30504, 1e-5},
      {"TStatistic[0]", r.TStatistic()[0], 5.0998, 1e-4},
      {"TStatistic[1]", r.TStatistic()[1], -0.69717, 1e-5},
      {"TStatistic[2]", r.TStatistic()[2], 3.0813, 1e-4},
      {"PValue[0]", r.PValue()[0], 0.0013997, 1e-7},
      {"PValue[1]", r.PValue()[1], 0.50818, 1e-5},
      {"PValue[2]", r.PValue()[2], 0.017782, 1e-6},
      {"FStat", r.FStat, 4.99035, 1e-5},
      {"FStatPValue", r.FStatPValue, 0.044978, 1e-6},
      {"Amplitude", r.Amplitude(), 0.96368, 1e-5},
      // The one-argument arctangent: the true phase of this negative-sine fit is 180 degrees away.
      {"PhaseInRadian", r.PhaseInRadian(), -1.34829, 1e-5},
      {"PhaseInDegree", r.PhaseInDegree(), -77.251, 1e-3},
      {"ResidualStandardError", r.ResidualStandardError(), 0.68208, 1e-5},
      {"RSquare", r.RSquare(), 0.58777, 1e-5},
      {"AdjustedRSquare", r.AdjustedRSquare(), 0.46999, 1e-5},
  };
  for (const Value& v : values)
    EXPECT_TRUE(Digits(v.actual, v.expected, v.unit)) << v.name;
  EXPECT_EQ(r.StdError().size(), 3u);
  EXPECT_EQ(r.TStatistic().size(), 3u);
  EXPECT_EQ(r.PValue().size(), 3u);
}

TEST(HarmonicRegression, SampledSignalCases) {
  {
    // A pure negative sine: phase 0, not pi.
    const auto r = CZelFitNet::HarmonicRegressionForSampledSignal({0, -1, 0, 1, 0, -1, 0, 1}, 4);
    EXPECT_TRUE(zel_test::Near(r.Estimates[0], 0, 1e-15));
    EXPECT_TRUE(zel_test::Near(r.Estimates[1], -1, 1e-15));
    EXPECT_TRUE(zel_test::Near(r.Estimates[2], 0, 1e-15));
    EXPECT_TRUE(zel_test::Near(r.Amplitude(), 1, 1e-15));
    EXPECT_TRUE(zel_test::Near(r.PhaseInRadian(), 0, 1e-15));
  }
  {
    // The signal is 3 + 2 sin over two periods. Four samples lie 2 away from the mean, which makes
    // the total sum of squares exactly 4 * 4 = 16, hence the bitwise check.
    const auto r = CZelFitNet::HarmonicRegressionForSampledSignal({3, 5, 3, 1, 3, 5, 3, 1}, 4);
    EXPECT_TRUE(zel_test::Near(r.Estimates[0], 3, 1e-14));
    EXPECT_TRUE(zel_test::Near(r.Estimates[1], 2, 1e-14));
    EXPECT_TRUE(zel_test::Near(r.Estimates[2], 0, 1e-14));
    EXPECT_TRUE(zel_test::SameBits(r.TotalSumOfSquares, 16));
    // An exact harmonic leaves only squared rounding errors, so the bound is tiny but not zero.
    EXPECT_LT(r.ChiSqr, 1e-26);
    EXPECT_TRUE(zel_test::Near(r.RSquare(), 1, 1e-15));
  }
}

TEST(HarmonicRegression, RecoversExactHarmonicAtIrregularAbscissae) {
  // The fixed seed makes runs repeatable, but the standard leaves the algorithm of
  // uniform_real_distribution open, so the abscissae may differ between libraries. The checks
  // therefore rest on the known coefficients and not on particular samples.
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> dist(-20, 20);
  const double period = 3.7;
  std::vector<double> X(200), Y(200);
  for (std::size_t i = 0; i < X.size(); ++i) {
    X[i] = dist(gen);
    const double t = X[i] * 6.283185307179586 / period;
    Y[i] = 0.5 + 2.0 * std::sin(t) - 1.5 * std::cos(t);
  }
  const auto r = CZelFitNet::HarmonicRegression(X, Y, period);
  EXPECT_EQ(r.SampleSize, 200);
  EXPECT_TRUE(zel_test::Near(r.Estimates[0], 0.5, 1e-13));
  EXPECT_TRUE(zel_test::Near(r.Estimates[1], 2.0, 1e-13));
  EXPECT_TRUE(zel_test::Near(r.Estimates[2], -1.5, 1e-13));
  // The amplitude is sqrt(2.0^2 + 1.5^2) = 2.5.
  EXPECT_TRUE(zel_test::Near(r.Amplitude(), 2.5, 1e-13));
  EXPECT_LT(r.ChiSqr, 1e-20);
  EXPECT_TRUE(zel_test::Near(r.RSquare(), 1, 1e-15));
}

TEST(HarmonicRegression, ResultArraysAreTheStoredOnes) {
  auto r =
      CZelFitNet::HarmonicRegressionForSampledSignal({1, 2, 0.5, 0, 1.5, 2.5, 1, -0.5, 1, 2}, 5);
  // Writing through the accessors must reach the object itself; if they returned copies, the reads
  // below would not see 42, 43 and 44.
  r.StdError()[0] = 42;
  r.TStatistic()[1] = 43;
  r.PValue()[2] = 44;
  EXPECT_EQ(r.StdError()[0], 42);
  EXPECT_EQ(r.TStatistic()[1], 43);
  EXPECT_EQ(r.PValue()[2], 44);
  // Recomputing from the public fields overwrites them again.
  r.CalcStatistics();
  EXPECT_TRUE(Digits(r.StdError()[0], 0.21569, 1e-5));
  EXPECT_TRUE(Digits(r.TStatistic()[1], -0.69717, 1e-5));
  EXPECT_TRUE(Digits(r.PValue()[2], 0.017782, 1e-6));
}

TEST(HarmonicRegressionResult, DefaultObject) {
  CHarmonicRegressionResultNet r;
  EXPECT_EQ(r.Estimates, (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(r.StdError(), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(r.TStatistic(), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(r.PValue(), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(r.SampleSize, 0);
  EXPECT_EQ(r.TotalSumOfSquares, 0);
  EXPECT_EQ(r.ChiSqr, 0);
  EXPECT_EQ(r.FStat, 0);
  EXPECT_EQ(r.FStatPValue, 0);
  EXPECT_TRUE(r.CovMatrix.Empty());
  // Without a covariance matrix there is nothing to compute from; nothing is written.
  EXPECT_THROW(r.CalcStatistics(), System::NullReferenceException);
  EXPECT_EQ(r.StdError(), (std::vector<double>{0, 0, 0}));
  // A shortened public array is an index error, not a stray read.
  r.Estimates.clear();
  EXPECT_THROW(r.EstIntercept(), System::IndexOutOfRangeException);
  EXPECT_THROW(r.Amplitude(), System::IndexOutOfRangeException);
  // With a matrix present the call gets past the null reference error and ends in an index error.
  // Estimates is still empty here as well, so the test does not tell which array raised it.
  r.CovMatrix = System::Array2D<double>(2, 2);
  EXPECT_THROW(r.CalcStatistics(), System::IndexOutOfRangeException);
}

/// A result with hand-set fields: n = 10 (nu = 7), diagonal covariance.
CHarmonicRegressionResultNet HandSet(double c00, double c11, double c22) {
  // CalcStatistics is left to the caller, so a test can still change single fields before the
  // derived values are computed.
  CHarmonicRegressionResultNet r;
  r.SampleSize = 10;
  r.Estimates = {1.5, -2.0, 0.25};
  r.TotalSumOfSquares = 8;
  r.ChiSqr = 2;
  r.CovMatrix = System::Array2D<double>(3, 3);
  r.CovMatrix(0, 0) = c00;
  r.CovMatrix(1, 1) = c11;
  r.CovMatrix(2, 2) = c22;
  return r;
}

TEST(HarmonicRegressionResult, NonPositiveVarianceGivesInfiniteT) {
  // The three variances cover zero, negative and NaN. The t value is positive infinity even for
  // the second coefficient, whose estimate is -2.0, so the sign of the estimate does not carry
  // over.
  auto r = HandSet(0, -1, std::numeric_limits<double>::quiet_NaN());
  r.CalcStatistics();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.TStatistic()[static_cast<std::size_t>(i)], kInf) << i;
    EXPECT_TRUE(zel_test::SameBits(r.PValue()[static_cast<std::size_t>(i)], 0)) << i;
  }
  EXPECT_TRUE(zel_test::SameBits(r.StdError()[0], 0));
  // The standard error keeps the plain square root, NaN for a variance of -1, although t and p are
  // replaced by their limits.
  EXPECT_TRUE(std::isnan(r.StdError()[1]));
  // F = (TSS/chi2 - 1) * nu/2 = 3 * 3.5; with 2 and 7 degrees of freedom
  // P(F >= f) = (1 + 2f/7)^(-7/2) = 4^(-3.5) = 1/128.
  EXPECT_TRUE(zel_test::SameBits(r.FStat, 10.5));
  EXPECT_TRUE(zel_test::Near(r.FStatPValue, 1.0 / 128, 1e-14));
}

TEST(HarmonicRegressionResult, TStatisticPValueIsTwoSidedStudent) {
  // t = 3, -2 and 1 with 7 degrees of freedom; 2 P(T_7 >= |t|) from Simpson integration of the
  // Student density.
  auto r = HandSet(0.25, 1, 0.0625);
  // The standard errors are 0.5, 1 and 0.25, which divide the estimates 1.5, -2.0 and 0.25 without
  // rounding, so the t values can be compared bit by bit.
  r.CalcStatistics();
  EXPECT_TRUE(zel_test::SameBits(r.TStatistic()[0], 3));
  EXPECT_TRUE(zel_test::SameBits(r.TStatistic()[1], -2));
  EXPECT_TRUE(zel_test::SameBits(r.TStatistic()[2], 1));
  EXPECT_TRUE(Digits(r.PValue()[0], 0.0199421, 1e-7));
  EXPECT_TRUE(Digits(r.PValue()[1], 0.0856193, 1e-7));
  EXPECT_TRUE(Digits(r.PValue()[2], 0.3506167, 1e-7));
}

// Returns the message of the ArithmeticException thrown by call. Without an exception it returns a
// text that matches no expected message, and any other exception type passes through and fails the
// test.
std::string ArithmeticText(const std::function<void()>& call) {
  try {
    call();
  } catch (const System::ArithmeticException& e) {
    return e.Message();
  }
  return "no ArithmeticException";
}

// Two stages can fail here: moment refuses fewer than two points or zero variance before the fit,
// and betacf gives up later in the p values. Either way the caller sees one exception type, whose
// message is the prefix followed by the core's text.
TEST(HarmonicRegression, CoreFailuresOfGuardedCallsAreTranslated) {
  zel_test::AssertionRecorder asserts;
  struct Case {
    const char* name;
    std::vector<double> X, Y;
    const char* message;
  };
  const Case cases[] = {
      {"one point", {0}, {1}, "ZEL-Exception: n must be at least 2 in moment"},
      {"no point", {}, {}, "ZEL-Exception: n must be at least 2 in moment"},
      {"constant Y",
       {0, 1, 2, 3},
       {2, 2, 2, 2},
       "ZEL-Exception: No skew/kurtosis when variance = 0 (in moment)"},
      // Three points leave no degree of freedom: the p-value's betai does not converge.
      {"three points",
       {0, 1, 2},
       {1, 2, 4},
       "ZEL-Exception: a or b too big, or MAXIT too small in betacf"},
      // A NaN in Y passes moment and the fit, and stops the p-values.
      {"NaN in Y",
       {0, 1, 2, 3, 4},
       {1, 2, std::numeric_limits<double>::quiet_NaN(), 0, 1},
       "ZEL-Exception: a or b too big, or MAXIT too small in betacf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ArithmeticText([&] { CZelFitNet::HarmonicRegression(c.X, c.Y, 3); }), c.message)
        << c.name;
}

TEST(HarmonicRegression, TranslationUsesTheCurrentPrefix) {
  // The prefix is shared static state that the other tests expect at its default, so it is saved
  // here and put back before the check. The new value shows that the prefix is read when the error
  // is translated.
  const std::string saved = ZelLibNet::ExceptionPrefixes::ZelLib;
  ZelLibNet::ExceptionPrefixes::ZelLib = "zel: ";
  const std::string text = ArithmeticText([] {
    CZelFitNet::HarmonicRegressionForSampledSignal({7, 7, 7}, 3);
  });
  ZelLibNet::ExceptionPrefixes::ZelLib = saved;
  EXPECT_EQ(text, "zel: No skew/kurtosis when variance = 0 (in moment)");
}

TEST(HarmonicRegressionResult, BetaFailuresAreTranslatedAndStopTheReport) {
  // nu = -1 and t = 0.5: betai gets x = -1 / (-1 + 0.25) = 4/3.
  auto r = HandSet(4, 1, 1);
  r.SampleSize = 2;
  r.Estimates[0] = 1;
  EXPECT_EQ(ArithmeticText([&] { r.CalcStatistics(); }), "ZEL-Exception: Bad x in routine betai");
  // Standard error and t of the first coefficient are stored before its p value fails. The second
  // standard error and FStat stay 0, so coefficients are handled one at a time and the F test
  // comes last.
  EXPECT_TRUE(zel_test::SameBits(r.StdError()[0], 2));
  EXPECT_TRUE(zel_test::SameBits(r.TStatistic()[0], 0.5));
  EXPECT_EQ(r.PValue(), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(r.StdError()[1], 0);
  EXPECT_EQ(r.FStat, 0);

  // TSS < chi2 gives F = -1.75 and x = 7 / 3.5 = 2 in the F test's betai.
  auto f = HandSet(0, 0, 0);
  // The zero variances of this result give infinite t and p values of 0, so all three coefficients
  // pass and the run reaches the F test. FStat is stored before its p value is attempted, which is
  // why it holds -1.75 after the throw.
  f.TotalSumOfSquares = 1;
  EXPECT_EQ(ArithmeticText([&] { f.CalcStatistics(); }), "ZEL-Exception: Bad x in routine betai");
  EXPECT_TRUE(zel_test::SameBits(f.FStat, -1.75));
  EXPECT_EQ(f.FStatPValue, 0);
}

// Every case puts a NaN into the sine and cosine columns: directly, through the sine of infinity,
// or through 0 / 0 for a zero period. Y varies, so moment accepts it and the failure comes from
// the decomposition, whose ExcZel reaches the caller unchanged and without a prefix.
TEST(HarmonicRegression, DecompositionFailureIsNotTranslated) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  zel_test::AssertionRecorder asserts;
  const struct {
    std::vector<double> X;
    double period;
  } cases[] = {{{0, 1, nan, 3, 4}, 4},
               {{0, 1, 2, 3, 4}, nan},
               {{0, 1, 2, 3, 4}, 0},
               {{0, std::numeric_limits<double>::infinity(), 2, 3, 4}, 4},
               // X 2 pi overflows to infinity.
               {{0, 1, 1e308, 3, 4}, 4}};
  for (const auto& c : cases) {
    try {
      CZelFitNet::HarmonicRegression(c.X, {1, 2, 3, 1, 2}, c.period);
      ADD_FAILURE() << "no exception";
    } catch (const ExcZel& e) {
      EXPECT_EQ(e.GetMessage(), "no convergence in 30 svdcmp iterations");
    }
  }
  EXPECT_EQ(asserts.count(), 2u);  // the NaN and the zero period
}

TEST(HarmonicRegression, LengthMismatch) {
  zel_test::AssertionRecorder asserts;
  // The mismatch is first reported as an assertion, and the call then runs on until the missing
  // fifth Y value is an index error.
  EXPECT_THROW(CZelFitNet::HarmonicRegression({0, 1, 2, 3, 4}, {1, 2, 3, 1}, 4),
               System::IndexOutOfRangeException);
  EXPECT_EQ(asserts.count(), 1u);
  // Extra Y values are ignored, after the assertion.
  const auto longer = CZelFitNet::HarmonicRegression({0, 1, 2, 3, 4}, {1, 2, 3, 1, 2, 99}, 4);
  const auto exact = CZelFitNet::HarmonicRegression({0, 1, 2, 3, 4}, {1, 2, 3, 1, 2}, 4);
  EXPECT_EQ(asserts.count(), 2u);
  // The sample size follows X. The surplus 99 must not leak into the statistics either, so
  // estimates and ChiSqr are compared bit by bit with the exact-length call.
  EXPECT_EQ(longer.SampleSize, 5);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_TRUE(zel_test::SameBits(longer.Estimates[i], exact.Estimates[i])) << i;
  EXPECT_TRUE(zel_test::SameBits(longer.ChiSqr, exact.ChiSqr));
}

TEST(HarmonicRegression, FailedAssertionsReportAndCarryOn) {
  zel_test::AssertionRecorder asserts;
  // Period 1 fails the sampled-signal assertion only (1 > 0 holds for HarmonicRegression).
  const auto r = CZelFitNet::HarmonicRegressionForSampledSignal({1, 3, 2, 5, 4}, 1);
  EXPECT_EQ(asserts.count(), 1u);
  // At period 1 each sample falls on a whole period, so the sine column is nearly 0 and the cosine
  // column nearly equals the intercept's. The coefficients are not separable, and only the sample
  // size is checked.
  EXPECT_EQ(r.SampleSize, 5);
  // One sample fails "more than one element" in both methods before moment refuses it.
  EXPECT_EQ(ArithmeticText([] { CZelFitNet::HarmonicRegressionForSampledSignal({1}, 4); }),
            "ZEL-Exception: n must be at least 2 in moment");
  // The recorder counts across the whole test: 1 from the period, 2 from the single sample, and 1
  // more from the negative period below.
  EXPECT_EQ(asserts.count(), 3u);
  // A negative period is only asserted: it enters the basis functions as given.
  const auto neg = CZelFitNet::HarmonicRegression({0, 1, 2, 3, 4, 5}, {1, 2, 1, 0, 1, 2}, -4);
  const auto pos = CZelFitNet::HarmonicRegression({0, 1, 2, 3, 4, 5}, {1, 2, 1, 0, 1, 2}, 4);
  EXPECT_EQ(asserts.count(), 4u);
  // sin(-t) = -sin(t) flips the sine coefficient, while cos(-t) = cos(t) leaves the cosine one
  // alone.
  EXPECT_TRUE(zel_test::Near(neg.Estimates[1], -pos.Estimates[1], 1e-14));
  EXPECT_TRUE(zel_test::Near(neg.Estimates[2], pos.Estimates[2], 1e-14));
}

}  // namespace
