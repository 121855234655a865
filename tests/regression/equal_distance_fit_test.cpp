/*
 * Checks the least-squares line through evenly spaced samples, its variant with a shifted origin,
 * and the mean and standard deviation helpers. Expected values come from three sources: numbers
 * worked out by hand, the general line fit run on the same points, and the grid fit from which the
 * shifted one differs in its ordinate alone. Results that must be exact are compared by bits, the
 * others within a tolerance chosen per case. Much of the rest pins the edges: too few samples,
 * zero spacing, empty, reversed and out-of-range index ranges, and square roots of negative or NaN
 * input. The tests share no mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/near.hpp"
#include "zel/regression/equal_distance_fit.hpp"

namespace {

using zel_test::Near;
using zel_test::SameBits;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

::testing::AssertionResult Cleared(const CFitResult& r) {
  // A cleared record has Valid false and all five numbers at zero, so leftovers of an abandoned
  // fit would show up here.
  if (!r.Valid && SameBits(r.Ordinate, 0.0) && SameBits(r.Slope, 0.0) &&
      SameBits(r.SigmaOrdinate, 0.0) && SameBits(r.SigmaSlope, 0.0) && SameBits(r.chi2, 0.0)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "record is not the cleared one";
}

TEST(EqualDistanceLinearRegressionFit, WorkedCases) {
  // Hand-computed; for x = {0, dx, 2 dx}: st2 = 2 dx^2, sigb = sqrt(1/st2) sigdat,
  // siga = sqrt((1 + 9 dx^2/(3 st2))/3) sigdat, sigdat = sqrt(chi2/(n - 2)).
  struct Case {
    std::vector<double> y;
    double dx;
    // Expected ordinate, slope, their sigmas and chi2; the one tolerance applies to all five, so
    // the least precise literal of a row sets it.
    double a, b, siga, sigb, chi2, tol;
  };
  // Second row: the mean of y is 19/6 and the slope (5 - 1)/2 = 2, so the ordinate is 19/6 - 2 =
  // 7/6. The residuals -1/6, 1/3, -1/6 give chi2 = 1/6. Halving dx in the third row doubles the
  // slope and its sigma and leaves the rest alone.
  const Case cases[] = {
      {{1, 3, 5}, 1, 1, 2, 0, 0, 0, 0},
      {{1, 3.5, 5}, 1, 7.0 / 6, 2, 0.372678, 0.288675, 1.0 / 6, 1e-6},
      {{1, 3.5, 5}, 0.5, 7.0 / 6, 4, 0.372678, 0.577350, 1.0 / 6, 1e-6},
      // Two samples: the line through them, sigmas 0 rather than 0/0.
      {{1, 3}, 1, 1, 2, 0, 0, 0, 1e-15},
      {{1, 3}, 0.25, 1, 8, 0, 0, 0, 1e-15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("n " + std::to_string(c.y.size()) + " dx " + std::to_string(c.dx));
    const CFitResult r = EqualDistanceLinearRegressionFit(c.y, c.dx, true);
    EXPECT_TRUE(r.Valid);
    EXPECT_TRUE(Near(r.Ordinate, c.a, c.tol));
    EXPECT_TRUE(Near(r.Slope, c.b, c.tol));
    EXPECT_TRUE(Near(r.SigmaOrdinate, c.siga, c.tol));
    EXPECT_TRUE(Near(r.SigmaSlope, c.sigb, c.tol));
    EXPECT_TRUE(Near(r.chi2, c.chi2, c.tol));
  }
  const CFitResult exact = EqualDistanceLinearRegressionFit({1, 3, 5}, 1, true);
  EXPECT_TRUE(SameBits(exact.Ordinate, 1.0));
  EXPECT_TRUE(SameBits(exact.Slope, 2.0));
}

TEST(EqualDistanceLinearRegressionFit, WithoutStatisticsOnlyTheLine) {
  const CFitResult r = EqualDistanceLinearRegressionFit({1, 3.5, 5}, 1, false);
  EXPECT_TRUE(r.Valid);
  EXPECT_TRUE(Near(r.Ordinate, 7.0 / 6, 1e-15));
  EXPECT_TRUE(Near(r.Slope, 2, 1e-15));
  // These samples do scatter, with chi2 = 1/6 when statistics are requested, so the zeros show
  // that the flag was honoured and not that the line was exact.
  EXPECT_TRUE(SameBits(r.SigmaOrdinate, 0.0));
  EXPECT_TRUE(SameBits(r.SigmaSlope, 0.0));
  EXPECT_TRUE(SameBits(r.chi2, 0.0));
}

TEST(EqualDistanceLinearRegressionFit, NoFitPossible) {
  // A line needs two samples and a nonzero spacing. The offset form has to report the same cleared
  // record, whatever origin it is given.
  EXPECT_TRUE(Cleared(EqualDistanceLinearRegressionFit({}, 1, true)));
  EXPECT_TRUE(Cleared(EqualDistanceLinearRegressionFit({4}, 1, true)));
  EXPECT_TRUE(Cleared(EqualDistanceLinearRegressionFit({1, 2, 3}, 0, true)));
  EXPECT_TRUE(Cleared(EqualDistanceLinearRegressionFitOffset({1, 2, 3}, 10, 0, true)));
  EXPECT_TRUE(Cleared(EqualDistanceLinearRegressionFitOffset({4}, -3, 1, true)));
}

TEST(EqualDistanceLinearRegressionFit, AgreesWithTheUnweightedLineFit) {
  // The same least squares as the unweighted branch of the general fit on x_i = i dx.
  const std::vector<double> y{0.4, 2.7, 2.1, 5.9, 6.6, 8.8, 9.1, 12.5};
  const double dx = 0.3;
  std::vector<double> x;
  for (std::size_t i = 0; i < y.size(); ++i)
    x.push_back(static_cast<double>(i) * dx);
  // The empty weight vector matters: that branch scales its sigmas by sqrt(chi2/(n - 2)), as the
  // evenly spaced fit does, whereas unit deviations would give other sigmas.
  const CFitResult g = WeightedLinearRegressionFit(x, y, {}, true);
  const CFitResult e = EqualDistanceLinearRegressionFit(y, dx, true);
  EXPECT_TRUE(Near(e.Ordinate, g.Ordinate, 1e-14));
  EXPECT_TRUE(Near(e.Slope, g.Slope, 1e-14));
  EXPECT_TRUE(Near(e.SigmaOrdinate, g.SigmaOrdinate, 1e-14));
  EXPECT_TRUE(Near(e.SigmaSlope, g.SigmaSlope, 1e-14));
  EXPECT_TRUE(Near(e.chi2, g.chi2, 1e-14));
}

TEST(EqualDistanceLinearRegressionFitOffset, MovesTheOrdinateToTheOrigin) {
  const CFitResult r = EqualDistanceLinearRegressionFitOffset({1, 3, 5}, 10, 1, true);
  EXPECT_TRUE(r.Valid);
  EXPECT_TRUE(SameBits(r.Slope, 2.0));
  // Sample i lies at 10 + i, so the grid ordinate 1 is carried back to x = 0 as 1 - 10 * 2 = -19.
  EXPECT_TRUE(SameBits(r.Ordinate, -19.0));
  // Everything but the ordinate is the grid fit's.
  const CFitResult grid = EqualDistanceLinearRegressionFit({1, 3.5, 5}, 0.5, true);
  const CFitResult off = EqualDistanceLinearRegressionFitOffset({1, 3.5, 5}, -2, 0.5, true);
  EXPECT_TRUE(SameBits(off.Ordinate, grid.Ordinate - -2 * grid.Slope));
  EXPECT_TRUE(SameBits(off.Slope, grid.Slope));
  // The sigma is not propagated to the new origin; it stays that of the ordinate at the first
  // sample.
  EXPECT_TRUE(SameBits(off.SigmaOrdinate, grid.SigmaOrdinate));
  EXPECT_TRUE(SameBits(off.SigmaSlope, grid.SigmaSlope));
  EXPECT_TRUE(SameBits(off.chi2, grid.chi2));
}

TEST(MeanAndStdDev, DoublesAndInts) {
  // Hand-computed: mean 2.5, sum d^2 = 5, StdDev = sqrt(5/3).
  const CMeanStdDev d = MeanAndStdDev(std::vector<double>{1, 2, 3, 4});
  const CMeanStdDev i = MeanAndStdDev(std::vector<int>{1, 2, 3, 4});
  for (const CMeanStdDev& r : {d, i}) {
    EXPECT_TRUE(SameBits(r.Mean, 2.5));
    EXPECT_TRUE(Near(r.StdDev, 1.2909944487, 1e-10));
    EXPECT_EQ(r.Count, 4);
  }
  struct Case {
    std::vector<int> data;
    double mean, sd;
    int count;
  };
  // One value gives a deviation of 0 where dividing by n - 1 would be 0/0, and no values give a
  // mean of 0.
  const Case cases[] = {
      {{7}, 7, 0, 1},
      {{3, 3, 3}, 3, 0, 3},
      {{}, 0, 0, 0},
      // The integer sum is exact beyond the int range.
      {{2147483647, 2147483647, 2147483647, 2147483647}, 2147483647, 0, 4},
  };
  for (const Case& c : cases) {
    // Each row runs through both overloads, which must agree to the bit. The large row sums to
    // 8589934588, too big for a 32-bit int but exact in a double.
    std::vector<double> asDouble(c.data.begin(), c.data.end());
    for (const CMeanStdDev& r : {MeanAndStdDev(c.data), MeanAndStdDev(asDouble)}) {
      EXPECT_TRUE(SameBits(r.Mean, c.mean)) << "count " << c.count;
      EXPECT_TRUE(SameBits(r.StdDev, c.sd)) << "count " << c.count;
      EXPECT_EQ(r.Count, c.count);
    }
  }
}

TEST(MeanAndStdDevRange, InclusiveAndExclusiveEnds) {
  const std::vector<int> data{1, 2, 3, 4, 5};
  struct Case {
    int first, last;
    bool withStdDev;
    int count;
    double mean, sd;
  };
  // The end index is inclusive except when it equals the size: with five elements, 1 to 5 covers
  // indices 1 to 4 and counts 4, not 5.
  const Case cases[] = {
      {1, 3, true, 3, 3, 1},               // {2, 3, 4}: last inclusive
      {1, 5, true, 4, 3.5, 1.2909944487},  // {2, 3, 4, 5}: last == size is an exclusive end
      {1, 5, false, 4, 3.5, 0},
      {2, 2, true, 1, 3, 0},
      {0, 4, true, 5, 3, std::sqrt(2.5)},
      {3, 2, true, 0, 0, 0},  // empty
  };
  for (const Case& c : cases) {
    const CMeanStdDev r = MeanAndStdDevRange(data, c.first, c.last, c.withStdDev);
    SCOPED_TRACE("first " + std::to_string(c.first) + " last " + std::to_string(c.last));
    EXPECT_EQ(r.Count, c.count);
    EXPECT_TRUE(Near(r.Mean, c.mean, 1e-15));
    EXPECT_TRUE(Near(r.StdDev, c.sd, 1e-10));
  }
}

TEST(MeanAndStdDevRange, NegativeRangeReadsNothing) {
  // c = last - first + 1 < 0: no element is read; Mean = 0/c and StdDev = sqrt(-0).
  const std::vector<int> data{1, 2, 3};
  const CMeanStdDev r = MeanAndStdDevRange(data, 1000, -1000, true);
  EXPECT_EQ(r.Count, -1999);
  // 0 / -1999 is negative zero, which EXPECT_EQ accepts as equal to 0 where a comparison of bits
  // might not.
  EXPECT_EQ(r.Mean, 0);
  EXPECT_EQ(r.StdDev, 0);
  // Extreme indices: the count is formed without overflow (-2^32 + 2) and then narrowed.
  const CMeanStdDev e = MeanAndStdDevRange(data, 2147483647, -2147483647 - 1, true);
  EXPECT_EQ(e.Count, 2);
  EXPECT_EQ(e.Mean, 0);
  EXPECT_EQ(e.StdDev, 0);
}

TEST(MeanAndStdDevRange, RangeBeyondTheDataIsRejected) {
  const std::vector<int> data{1, 2, 3};
  // With three elements an end of 3 would still be accepted as the exclusive end; 4 is the first
  // that is refused.
  EXPECT_THROW(MeanAndStdDevRange(data, 1, 3 + 1, true), std::out_of_range);  // inclusive 4
  EXPECT_THROW(MeanAndStdDevRange(data, -1, 1, true), std::out_of_range);
  EXPECT_THROW(MeanAndStdDevRange(data, 3, 3 + 2, false), std::out_of_range);
  EXPECT_THROW(MeanAndStdDevRange({}, 0, 1, true), std::out_of_range);
  // An empty range reads nothing, wherever it lies.
  EXPECT_EQ(MeanAndStdDevRange({}, 0, 0, true).Count, 0);
  EXPECT_EQ(MeanAndStdDevRange(data, 50, 49, true).Count, 0);
  // EXPECT_THROW cannot look at the message, hence the explicit try; ADD_FAILURE keeps a call that
  // does not throw from passing unnoticed.
  try {
    MeanAndStdDevRange(data, 2, 7, true);
    ADD_FAILURE() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_NE(std::string(e.what()).find("MeanAndStdDevRange"), std::string::npos);
  }
}

TEST(SqrtOrZero, NegativeAndNaNGiveZero) {
  EXPECT_TRUE(SameBits(SqrtOrZero(4), 2.0));
  EXPECT_TRUE(SameBits(SqrtOrZero(2), std::sqrt(2.0)));
  EXPECT_TRUE(SameBits(SqrtOrZero(0), 0.0));
  EXPECT_TRUE(SameBits(SqrtOrZero(-4), 0.0));
  // NaN needs its own check: comparisons with it are false, so a guard that only asks for v < 0
  // would let it through.
  EXPECT_TRUE(SameBits(SqrtOrZero(kNaN), 0.0));
  EXPECT_TRUE(SameBits(SqrtOrZero(-std::numeric_limits<double>::infinity()), 0.0));
}

}  // namespace
