/*
 * Pins the curve evaluation, grid, slope and half-level helpers to worked values. Curve parameters
 * travel as one vector in the order A1, A2, X0, then the width dx or the power p. Many checks
 * compare bits instead of using a tolerance, so an algebraically equal rewrite of a formula can
 * fail here. Edge inputs are pinned as well: non-finite results are returned as they are, empty
 * inputs give empty outputs, and a short parameter vector throws once it is read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "support/near.hpp"
#include "zel/fit/curves.hpp"

namespace {

using zel_test::Near;
using zel_test::SameBits;
using zel_test::VectorNear;

TEST(GetBoltzmannCurve, WorkedValues) {
  const auto y = GetBoltzmannCurve({-1, 0, 1}, {0, 1, 0, 1});
  ASSERT_EQ(y.size(), 3u);
  // At x = -1 the curve is 1 / (1 + e) = 0.2689; x = 1 mirrors it at 1 / (1 + 1/e) = 0.7311.
  EXPECT_TRUE(SameBits(y[0], 0.2689414213699951));
  EXPECT_TRUE(SameBits(y[1], 0.5));
  EXPECT_TRUE(SameBits(y[2], 0.7310585786300049));
}

TEST(GetLogisticCurve, WorkedValues) {
  const auto y = GetLogisticCurve({1, 2, 4}, {0, 1, 2, 2});
  ASSERT_EQ(y.size(), 3u);
  // (0 - 1) / (1 + (1/2)^2) + 1 = -0.8 + 1, which in doubles falls just short of 0.2.
  EXPECT_TRUE(SameBits(y[0], 0.19999999999999996));
  EXPECT_TRUE(SameBits(y[1], 0.5));
  EXPECT_TRUE(SameBits(y[2], 0.8));
}

TEST(Curves, CentreIsExactlyHalfWay) {
  const std::vector<double> p{0.3, 7.1, 2.5, 0.7};
  // Both centres are 3.7 on paper, but the bits fix the order of work: the Boltzmann curve adds A1
  // last, the logistic curve A2.
  EXPECT_TRUE(SameBits(GetBoltzmannCurve({2.5}, p)[0], (7.1 - 0.3) / 2 + 0.3));
  EXPECT_TRUE(SameBits(GetLogisticCurve({2.5}, p)[0], (0.3 - 7.1) / 2 + 7.1));
  EXPECT_TRUE(SameBits(GetBoltzmannValue(2.5, p), (7.1 - 0.3) / 2 + 0.3));
}

TEST(Curves, NonFiniteResultsPassThrough) {
  // dx = 0: A2 above X0, A1 below, NaN at X0.
  const auto b = GetBoltzmannCurve({-1, 0, 1}, {2, 5, 0, 0});
  // (x - X0) / dx is -infinity, 0/0 and +infinity for the three inputs, and the exponential turns
  // these into A1, NaN and A2.
  EXPECT_EQ(b[0], 2);
  EXPECT_TRUE(std::isnan(b[1]));
  EXPECT_EQ(b[2], 5);
  // X0 = 0 gives NaN at x = 0; a negative x/X0 with non-integer p gives NaN.
  EXPECT_TRUE(std::isnan(GetLogisticCurve({0}, {0, 1, 0, 2})[0]));
  EXPECT_TRUE(std::isnan(GetLogisticCurve({-1}, {0, 1, 2, 2.5})[0]));
}

TEST(Curves, EmptyInputGivesEmptyResult) {
  EXPECT_TRUE(GetBoltzmannCurve({}, {0, 1, 0, 1}).empty());
  EXPECT_TRUE(GetLogisticCurve({}, {0, 1, 2, 2}).empty());
  // The Boltzmann curve reads its parameters per element only.
  EXPECT_TRUE(GetBoltzmannCurve({}, {}).empty());
}

TEST(Curves, ShortParameterVectorIsRejectedWhenRead) {
  EXPECT_THROW(GetBoltzmannCurve({1}, {0, 1, 0}), std::out_of_range);
  // Unlike the Boltzmann curve, the logistic curve reads its parameters before looping, so it
  // throws even when there is no x to evaluate.
  EXPECT_THROW(GetLogisticCurve({}, {0, 1, 2}), std::out_of_range);
  EXPECT_THROW(GetBoltzmannValue(1, {0, 1}), std::out_of_range);
  EXPECT_THROW(GetLogisticSlopeAtCenter({}), std::out_of_range);
  double x = 0;
  double y = 0;
  EXPECT_THROW(FindLogisticHalfLevelCrossing({1}, {0, 1, 2}, x, y), std::out_of_range);
}

TEST(GetEqualDistanceValues, Grids) {
  struct Case {
    double lower, upper;
    int count;
    bool firstXIsZero;
    std::vector<double> expected;
  };
  // count is the number of intervals, so 5 gives six values. In the second row firstXIsZero
  // replaces the lower limit 3 by 0, which makes the step 10 / 5 = 2 as in the first.
  const Case cases[] = {
      {0, 10, 5, false, {0, 2, 4, 6, 8, 10}},
      {3, 10, 5, true, {0, 2, 4, 6, 8, 10}},
      {0, 1, 3, false, {0, 0.3333333333333333, 0.6666666666666666, 1}},
      {0, 1, -2, false, {}},
  };
  for (const Case& c : cases) {
    const auto v = GetEqualDistanceValues(c.lower, c.upper, c.count, c.firstXIsZero);
    ASSERT_EQ(v.size(), c.expected.size());
    for (std::size_t i = 0; i < v.size(); ++i)
      EXPECT_TRUE(SameBits(v[i], c.expected[i])) << i;
  }
}

TEST(GetEqualDistanceValues, LastValueIsNotForcedToTheUpperLimit) {
  const auto v = GetEqualDistanceValues(0.1, 0.7, 3, false);
  const double step = (0.7 - 0.1) / 3.0;
  EXPECT_TRUE(SameBits(v.back(), 3.0 * step + 0.1));
}

TEST(GetLogXValues, Grids) {
  // The steps are equal in the logarithm: three over three decades multiply by 10, and four over
  // two decades multiply by the square root of 10.
  EXPECT_TRUE(VectorNear(GetLogXValues(1, 1000, 3), {1, 10, 100, 1000}, 1e-15));
  EXPECT_TRUE(VectorNear(GetLogXValues(0.1, 10, 4),
                         {0.1, 0.31622776601683794, 1, 3.1622776601683795, 10}, 1e-15));
  EXPECT_TRUE(GetLogXValues(1, 10, -1).empty());
  const auto bad = GetLogXValues(0, 10, 2);
  ASSERT_EQ(bad.size(), 3u);
  EXPECT_FALSE(std::isfinite(bad[0]));
  EXPECT_TRUE(std::isnan(GetLogXValues(-1, 10, 1)[0]));
}

TEST(Grids, ZeroCountGivesOneNaN) {
  // A count of 0 still leaves one value, index 0 times a step divided by zero, and 0 * infinity is
  // NaN.
  const auto a = GetEqualDistanceValues(0, 10, 0, false);
  const auto b = GetLogXValues(1, 10, 0);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_TRUE(std::isnan(a[0]));
  EXPECT_TRUE(std::isnan(b[0]));
}

TEST(GetLogisticSlopeAtCenter, MatchesTheDerivativeAtX0) {
  // (A2 - A1) p / (4 X0) = (1 - 0) * 2 / 8.
  EXPECT_EQ(GetLogisticSlopeAtCenter({0, 1, 2, 2}), 0.25);
  // The formula gives (5 - 1) * 2.5 / (4 * 3) = 0.8333, compared with a central difference across
  // X0.
  const std::vector<double> p{1, 5, 3, 2.5};
  const double h = 1e-6;
  const double numeric =
      (GetLogisticCurve({3 + h}, p)[0] - GetLogisticCurve({3 - h}, p)[0]) / (2 * h);
  EXPECT_TRUE(Near(GetLogisticSlopeAtCenter(p), numeric, 1e-8));
}

TEST(FindLogisticHalfLevelCrossing, RisingAndFallingCurves) {
  const std::vector<double> X{1, 1.5, 2, 2.5, 3};
  double x = -1;
  double y = -1;
  ASSERT_TRUE(FindLogisticHalfLevelCrossing(X, {0, 1, 2, 2}, x, y));
  EXPECT_EQ(x, 2.5);  // 0.5 at X0 itself is not above half
  EXPECT_EQ(y, GetLogisticCurve({2.5}, {0, 1, 2, 2})[0]);
  // With the plateaus swapped the search looks for the first value below half: 1 / (1 + 1.25^2) =
  // 0.39 at x = 2.5.
  ASSERT_TRUE(FindLogisticHalfLevelCrossing(X, {1, 0, 2, 2}, x, y));
  EXPECT_EQ(x, 2.5);
}

TEST(FindLogisticHalfLevelCrossing, NoCrossingLeavesOutputs) {
  double x = -1;
  double y = -2;
  EXPECT_FALSE(FindLogisticHalfLevelCrossing({1, 2, 3}, {3, 3, 2, 2}, x, y));
  EXPECT_FALSE(FindLogisticHalfLevelCrossing({}, {0, 1, 2, 2}, x, y));
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, -2);
}

}  // namespace
