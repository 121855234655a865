/*
 * Exercises FitIOCurve from its start estimate through stepping to each way out. StartValues asks
 * for zero iterations, which exposes the estimate that stepping would begin from. The other tests
 * check what the parameter vector and chi-square hold afterwards: fitted values on convergence,
 * zeros when the final curvature is singular, the start values when stepping fails, and untouched
 * arguments after an early rejection or a range error. Fits running in parallel must reproduce a
 * serial fit bit for bit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/near.hpp"
#include "zel/fit/curves.hpp"
#include "zel/fit/fit_io_curve.hpp"

namespace {

using zel_test::Near;
using zel_test::SameBits;
using zel_test::VectorNear;

// Chi-square is a sum of squares and cannot be negative, so finding this value afterwards proves
// that the fit never wrote it.
constexpr double kSentinel = -777.0;

// Each value is computed from its index, not by repeated addition, so rounding does not build up
// along the range. An n of 0 or less gives an empty vector.
std::vector<double> Range(int n, double first = 0, double step = 1) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i)
    v.push_back(first + step * i);
  return v;
}

CFitStartParameters Settings(int average, int fraction, bool autoSlope) {
  CFitStartParameters s;
  s.NumStartEndAverage = average;
  s.FitWidthFraction = fraction;
  s.AutoCalcSlope = autoSlope;
  return s;
}

// Start values are what numIterations = 0 returns: false, the estimate in FFParam, Chisq 1.
std::vector<double> StartValues(const std::vector<double>& X, const std::vector<double>& Y,
                                EnFitFunction FF, const CFitStartParameters* Param,
                                std::vector<double> entry = {}) {
  // entry is a copy that serves as both input and output of the fit. The checks use EXPECT because
  // ASSERT cannot be used in a function that returns a value.
  double chisq = kSentinel;
  EXPECT_FALSE(FitIOCurve(X, Y, FF, Param, entry, chisq, 0));
  EXPECT_EQ(chisq, 1.0);
  return entry;
}

TEST(FitIOCurve, CoreDefaultsAreOneAndTen) {
  const CFitStartParameters s;
  EXPECT_FALSE(s.AutoCalcSlope);
  EXPECT_EQ(s.NumStartEndAverage, 1);
  EXPECT_EQ(s.FitWidthFraction, 10);
}

TEST(FitIOCurve, WorkedBoltzmannFit) {
  const std::vector<double> X = Range(21);
  const std::vector<double> Y = GetBoltzmannCurve(X, {1, 5, 10, 2});
  // These settings start the fit at the true centre and width, X[21 / 2] = 10 and 20 / 10 = 2, so
  // only the plateaus, averaged over two points at each end, begin slightly off.
  const CFitStartParameters s = Settings(2, 10, false);
  std::vector<double> p;
  double chisq = kSentinel;
  EXPECT_TRUE(FitIOCurve(X, Y, EnFitFunction::boltzmann, &s, p, chisq, 50));
  EXPECT_TRUE(VectorNear(p, {1, 5, 10, 2}, 1e-6));
  EXPECT_GE(chisq, 0);
  EXPECT_LT(chisq, 1e-10);
}

TEST(FitIOCurve, ConcurrentFitsAreIndependent) {
  const std::vector<double> X = Range(41, 0, 0.5);
  std::vector<double> Y = GetBoltzmannCurve(X, {1, 5, 10, 2});
  // A fixed sine ripple keeps chi-square above zero and the data repeatable, so the bitwise
  // comparison has a real residual to work on.
  for (std::size_t i = 0; i < Y.size(); ++i)
    Y[i] += 0.01 * std::sin(1.3 * static_cast<double>(i));
  const CFitStartParameters s = Settings(2, 10, false);
  std::vector<double> serial;
  double serialChisq = 0;
  ASSERT_TRUE(FitIOCurve(X, Y, EnFitFunction::boltzmann, &s, serial, serialChisq, 50));

  constexpr std::size_t kThreads = 8;
  std::vector<std::vector<double>> p(kThreads);
  std::vector<double> chisq(kThreads, 0);
  // Plain ints are used because vector<bool> packs its elements, and threads writing neighbouring
  // flags would then race on the same memory.
  std::vector<int> converged(kThreads, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while threads start. Each thread writes
    // only its own slot; X, Y and s are shared but only read.
    threads.emplace_back([&, t] {
      // From the second pass on, p[t] enters with the previous fit's four values. The match with
      // the serial result, which began from an empty vector, relies on Boltzmann fits ignoring
      // entry values.
      for (int repeat = 0; repeat < 20; ++repeat)
        converged[t] = FitIOCurve(X, Y, EnFitFunction::boltzmann, &s, p[t], chisq[t], 50);
    });
  }
  for (auto& thread : threads)
    thread.join();
  for (std::size_t t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(converged[t]);
    // Stops before the loop below can index past a vector of the wrong length.
    ASSERT_EQ(p[t].size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_TRUE(SameBits(p[t][i], serial[i]));
    EXPECT_TRUE(SameBits(chisq[t], serialChisq));
  }
}

TEST(FitIOCurve, LogisticFitRecoversItsParameters) {
  // X starts at 1 because the logistic model throws on an X of 0 while fitting.
  const std::vector<double> X = Range(21, 1);
  const std::vector<double> Y = GetLogisticCurve(X, {1, 5, 10, 4});
  std::vector<double> p;
  double chisq = kSentinel;
  EXPECT_TRUE(FitIOCurve(X, Y, EnFitFunction::logistic, nullptr, p, chisq, 50));
  EXPECT_TRUE(VectorNear(p, {1, 5, 10, 4}, 1e-5));
  EXPECT_LT(chisq, 1e-8);
}

TEST(FitIOCurve, BoltzmannStartValues) {
  const std::vector<double> X = Range(10);
  const std::vector<double> steps{1, 1, 1, 1, 2, 3, 4, 4, 4, 4};
  const CFitStartParameters averageTwo = Settings(2, 10, false);
  // Averages of two points at each end give 1 and 4, the centre is X[10 / 2] = 5 and the width is
  // the X range over the fraction, 9 / 10.
  EXPECT_EQ(StartValues(X, steps, EnFitFunction::boltzmann, &averageTwo),
            (std::vector<double>{1, 4, 5, 0.9}));

  // Without settings: sums of Y[i]/3 over the first and last N/3 = 3 points, width range/3.
  const std::vector<double> threes{3, 3, 3, 0, 0, 0, 0, 6, 6, 6};
  EXPECT_EQ(StartValues(X, threes, EnFitFunction::boltzmann, nullptr),
            (std::vector<double>{3, 6, 5, 3}));
  // N < 3 without settings: both plateaus stay 0.
  EXPECT_EQ(StartValues({2, 8}, {5, 7}, EnFitFunction::boltzmann, nullptr),
            (std::vector<double>{0, 0, 8, 2}));
  // N = 1: the only point is the centre, the range is 0.
  const CFitStartParameters one = Settings(1, 10, true);
  EXPECT_EQ(StartValues({3}, {7}, EnFitFunction::boltzmann, &one),
            (std::vector<double>{7, 7, 3, 0}));

  // NumStartEndAverage equal to N averages everything; 0 gives 0/0 plateaus; a negative count
  // reads nothing and gives -0.
  const CFitStartParameters all = Settings(10, 10, false);
  // The ten values add up to 25, so both plateaus become 2.5.
  EXPECT_EQ(StartValues(X, steps, EnFitFunction::boltzmann, &all),
            (std::vector<double>{2.5, 2.5, 5, 0.9}));
  const CFitStartParameters none = Settings(0, 10, false);
  const auto nanPlateaus = StartValues(X, steps, EnFitFunction::boltzmann, &none);
  EXPECT_TRUE(std::isnan(nanPlateaus[0]));
  EXPECT_TRUE(std::isnan(nanPlateaus[1]));
  const CFitStartParameters negative = Settings(-3, 10, false);
  const auto negativeCount = StartValues(X, steps, EnFitFunction::boltzmann, &negative);
  // An empty sum divided by -3 is -0.0. The bits are compared because an ordinary equality check
  // treats 0.0 and -0.0 as the same.
  EXPECT_TRUE(SameBits(negativeCount[0], -0.0));
  EXPECT_TRUE(SameBits(negativeCount[1], -0.0));
}

TEST(FitIOCurve, AutomaticWidth) {
  // N = 10: h = 5, q = 7; r = |Y_last - Y[0]| / |Y[q] - Y[0]|; dx = (X[q] - X[h]) / |ln(r - 1)|.
  const std::vector<double> X = Range(10, 0, 0.5);  // X[q] - X[h] = 1, range 4.5
  // The fraction of 10 gives the fallback width 4.5 / 10 = 0.45, used when Y[q] equals Y[0] or r
  // is no more than 1.1.
  const CFitStartParameters s = Settings(1, 10, true);
  struct Case {
    const char* name;
    std::vector<double> Y;
    double dx;
  };
  // For r = 3 the width is 1 / ln 2 = 1.4427. For r = 1.5 the logarithm is negative, so its
  // absolute value is needed. At r = 2 it is ln 1 = 0, and the division gives infinity, not the
  // fallback.
  const Case cases[] = {
      {"r = 3", {0, 0, 0, 0, 0, 0, 0, 1, 2, 3}, 1 / std::log(2.0)},
      {"r = 1.5", {0, 0, 0, 0, 0, 0, 0, 2, 2, 3}, 1 / std::fabs(std::log(0.5))},
      {"falling curve", {3, 3, 3, 3, 3, 3, 3, 2, 1, 0}, 1 / std::log(2.0)},
      {"Y[q] = Y[0]", {0, 0, 0, 0, 0, 5, 0, 0, 2, 3}, 0.45},
      {"r <= 1.1", {0, 0, 0, 0, 0, 0, 0, 3, 3, 3.3}, 0.45},
      {"r = 2", {0, 0, 0, 0, 0, 0, 0, 1, 2, 2}, std::numeric_limits<double>::infinity()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = StartValues(X, c.Y, EnFitFunction::boltzmann, &s);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_TRUE(Near(p[3], c.dx, 1e-15));
  }
  // A longer Y: the first N values are the data, the width uses the last element of Y.
  const auto longer =
      StartValues(X, {0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 9, 3}, EnFitFunction::boltzmann, &s);
  // Y ends in 3 and Y[q] is 1, so r = 3. Taking Y[9] = 2 as the last value would give r = 2 and an
  // infinite width.
  EXPECT_TRUE(Near(longer[3], 1 / std::log(2.0), 1e-15));
  // The upper plateau still comes from Y[9], the last of the N data points.
  EXPECT_EQ(longer[1], 2);
}

TEST(FitIOCurve, LogisticStartValues) {
  const std::vector<double> X = Range(8, 1);  // 1 .. 8, X[N/2] = 5
  const std::vector<double> Y{1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* name;
    std::vector<double> X;
    std::vector<double> entry;
    std::vector<double> expected;
  };
  const std::vector<double> falling = Range(8, 8, -1);  // 8 .. 1
  // Entry values are used only when there are four, and then judged in parts: A1 above A2 replaces
  // both plateaus but keeps X0 and p. X0 must lie strictly between X[0] and X[N-1] in that order,
  // so for decreasing X even 3.5 is replaced by X[4] = 4.
  const Case cases[] = {
      {"no entry values", X, {}, {1, 8, 5, 2}},
      {"three entry values", X, {4, 6, 3}, {1, 8, 5, 2}},
      {"usable entry values", X, {0.5, 9, 3.5, 1.5}, {0.5, 9, 3.5, 1.5}},
      {"A1 > A2", X, {5, 1, 3, 2}, {1, 8, 3, 2}},
      {"X0 at X[0]", X, {0, 1, 1, 2}, {0, 1, 5, 2}},
      {"X0 beyond X[N-1]", X, {0, 1, 9, 2}, {0, 1, 5, 2}},
      {"p = 0", X, {0, 1, 3, 0}, {0, 1, 3, 2}},
      {"decreasing X", falling, {0, 1, 3.5, 2}, {0, 1, 4, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StartValues(c.X, Y, EnFitFunction::logistic, nullptr, c.entry), c.expected);
  }
  // The settings do not matter to the logistic start values.
  const CFitStartParameters s = Settings(3, 2, true);
  EXPECT_EQ(StartValues(X, Y, EnFitFunction::logistic, &s), (std::vector<double>{1, 8, 5, 2}));
}

TEST(FitIOCurve, EarlyRejectionsTouchNothing) {
  const std::vector<double> X = Range(8, 1);
  const std::vector<double> Y = Range(8, 2);
  struct Case {
    const char* name;
    EnFitFunction FF;
    std::vector<double> entry;
  };
  // With eight data points, a vector of eight entry values is already refused, although the models
  // have only four parameters.
  const Case cases[] = {
      {"more entry values than points", EnFitFunction::boltzmann, std::vector<double>(10, 1.5)},
      {"as many entry values as points", EnFitFunction::logistic, std::vector<double>(8, 1.5)},
      {"unknown model", static_cast<EnFitFunction>(2), {}},
      {"negative model code", static_cast<EnFitFunction>(-1), {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> p = c.entry;
    double chisq = kSentinel;
    EXPECT_FALSE(FitIOCurve(X, Y, c.FF, nullptr, p, chisq, 50));
    EXPECT_EQ(p, c.entry);
    EXPECT_EQ(chisq, kSentinel);
  }
  std::vector<double> p;
  double chisq = kSentinel;
  // Empty data is answered with false, whereas a Y shorter than X throws.
  EXPECT_FALSE(FitIOCurve({}, {}, EnFitFunction::boltzmann, nullptr, p, chisq, 50));
  EXPECT_TRUE(p.empty());
  EXPECT_EQ(chisq, kSentinel);
}

TEST(FitIOCurve, ShortInputsThrowOutOfRange) {
  const std::vector<double> X = Range(10);
  const std::vector<double> Y = Range(10);
  // A single recognisable value lets the checks at the end show that none of the throwing calls
  // altered p.
  std::vector<double> p{7};
  double chisq = kSentinel;
  try {
    FitIOCurve(X, Range(9), EnFitFunction::logistic, nullptr, p, chisq, 50);
    ADD_FAILURE() << "no exception";
  } catch (const std::out_of_range& e) {
    // The two range errors carry different text: a short Y names FitIOCurve, while an average
    // count above N must give exactly the fixed subscript message below.
    EXPECT_NE(std::string(e.what()).find("FitIOCurve"), std::string::npos) << e.what();
  }
  const CFitStartParameters tooMany = Settings(11, 10, false);
  try {
    FitIOCurve(X, Y, EnFitFunction::boltzmann, &tooMany, p, chisq, 50);
    ADD_FAILURE() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
  }
  // Also when Y holds enough values beyond the N points.
  EXPECT_THROW(FitIOCurve(X, Range(30), EnFitFunction::boltzmann, &tooMany, p, chisq, 50),
               std::out_of_range);
  EXPECT_EQ(p, std::vector<double>{7});
  EXPECT_EQ(chisq, kSentinel);
}

TEST(FitIOCurve, ExceptionWhileSteppingGivesFalseAndTheStartValues) {
  // X = 0 makes the logistic model throw at the second point of the first accumulation:
  // chi-square then holds the first point's term only.
  const std::vector<double> X{1, 0, 2, 3, 4, 5};
  const std::vector<double> Y{1, 1, 2, 3, 4, 4};
  std::vector<double> p;
  double chisq = kSentinel;
  EXPECT_FALSE(FitIOCurve(X, Y, EnFitFunction::logistic, nullptr, p, chisq, 50));
  const std::vector<double> start{1, 4, 3, 2};
  EXPECT_EQ(p, start);
  // The model at X = 1 is (1 - 4) / (1 + (1/3)^2) + 4 = 1.3, so dy is -0.3 and chi-square about 9.
  const double dy = Y[0] - GetLogisticCurve({X[0]}, start)[0];
  // The weight is 1 / sigma^2 with sigma = 0.1. The grouping of the factors is part of the
  // expectation, since another order could round to different bits.
  EXPECT_TRUE(SameBits(chisq, dy * dy * (1 / (0.1 * 0.1)) + 0));

  // X of both signs around a positive X0.
  std::vector<double> q;
  // X runs from -3 to 5, so the start centre is X[9 / 2] = 1 and three points lie below zero.
  EXPECT_FALSE(FitIOCurve(Range(9, -3), Range(9), EnFitFunction::logistic, nullptr, q, chisq, 50));
  EXPECT_EQ(q, (std::vector<double>{0, 8, 1, 2}));
}

TEST(FitIOCurve, NoConvergenceKeepsTheStartValues) {
  const std::vector<double> X = Range(21);
  const std::vector<double> Y = GetBoltzmannCurve(X, {1, 5, 10, 2});
  const CFitStartParameters s = Settings(2, 10, false);
  const auto start = StartValues(X, Y, EnFitFunction::boltzmann, &s);
  // One step improves chi-square from 1.0 by more than 0.01, which is not convergence.
  for (int steps : {1, -5}) {
    std::vector<double> p;
    double chisq = kSentinel;
    EXPECT_FALSE(FitIOCurve(X, Y, EnFitFunction::boltzmann, &s, p, chisq, steps));
    EXPECT_EQ(p, start);
    if (steps > 0) {
      EXPECT_LT(chisq, 1e-3);  // chi-square after the last step, not of the start values
    } else {
      EXPECT_EQ(chisq, 1.0);
    }
  }
  // Default public settings (0, 0, false): NaN plateaus and an infinite width never converge.
  const CFitStartParameters zeros = Settings(0, 0, false);
  std::vector<double> p;
  double chisq = kSentinel;
  EXPECT_FALSE(FitIOCurve(X, Y, EnFitFunction::boltzmann, &zeros, p, chisq, 50));
  ASSERT_EQ(p.size(), 4u);
  EXPECT_TRUE(std::isnan(p[0]));
  EXPECT_TRUE(std::isnan(p[1]));
  EXPECT_EQ(p[2], 10);
  EXPECT_EQ(p[3], std::numeric_limits<double>::infinity());
}

TEST(FitIOCurve, SingularCovarianceAfterConvergenceGivesZeros) {
  // Two distinct inputs cannot fix four parameters: the fit reaches the least-squares minimum
  // (chi-square 100 * 2/3 from the scatter at x = 0), and the undamped curvature is singular.
  const std::vector<double> X{0, 0, 0, 5, 5};
  const std::vector<double> Y{1, 0, 1, 0, 0};
  std::vector<double> p;
  double chisq = kSentinel;
  // The result reports convergence alone: it is true here even though the parameters come back as
  // zeros.
  EXPECT_TRUE(FitIOCurve(X, Y, EnFitFunction::boltzmann, nullptr, p, chisq, 50));
  EXPECT_EQ(p, (std::vector<double>{0, 0, 0, 0}));
  // The best value at x = 0 is the mean 2/3, leaving squares of 1/9 + 4/9 + 1/9 = 2/3, which the
  // weight of 100 scales to 200 / 3.
  EXPECT_TRUE(Near(chisq, 200.0 / 3, 1e-9));
}

TEST(FitIOCurve, FourPointsFitFourParameters) {
  const std::vector<double> X{0, 1, 3, 6};
  const std::vector<double> Y = GetBoltzmannCurve(X, {1, 3, 2, 1.5});
  std::vector<double> p;
  double chisq = kSentinel;
  // The fraction of 4 makes the start width 6 / 4 = 1.5, the true one, while the centre starts at
  // X[2] = 3 and has to move to 2.
  const CFitStartParameters s = Settings(1, 4, false);
  // Four points and four parameters leave no spare data, so the curve can pass through each point.
  // The step limit is raised to 200 for this fit.
  const bool converged = FitIOCurve(X, Y, EnFitFunction::boltzmann, &s, p, chisq, 200);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_TRUE(converged);
  EXPECT_TRUE(VectorNear(p, {1, 3, 2, 1.5}, 1e-4));
}

}  // namespace
