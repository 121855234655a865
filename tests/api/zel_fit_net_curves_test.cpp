/*
 * Checks the curve and sample-grid functions against values worked out by hand, along with empty
 * input and degenerate step counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "zel/api/zel_fit_net.hpp"

namespace {

using ZelLibNet::CZelFitNet;

TEST(CZelFitNetCurves, ReturnTheCoreResults) {
  const std::vector<double> X{-1, 0, 1};
  EXPECT_EQ(CZelFitNet::GetBoltzmannCurve(X, {0, 1, 0, 1}),
            (std::vector<double>{0.2689414213699951, 0.5, 0.7310585786300049}));
  // The parameters are the two plateaus, the midpoint and the power: at x = 4 the value is 1 - 1 /
  // (1 + (4 / 2)^2) = 0.8.
  EXPECT_EQ(CZelFitNet::GetLogisticCurve({1, 2, 4}, {0, 1, 2, 2}),
            (std::vector<double>{0.19999999999999996, 0.5, 0.8}));
}

TEST(CZelFitNetCurves, EmptyInputGivesEmptyArray) {
  EXPECT_TRUE(CZelFitNet::GetBoltzmannCurve({}, {0, 1, 0, 1}).empty());
  EXPECT_TRUE(CZelFitNet::GetLogisticCurve({}, {0, 1, 2, 2}).empty());
}

TEST(CZelFitNetCurves, Grids) {
  EXPECT_EQ(CZelFitNet::GetEqualyDistributedSamplePoints(0, 10, 5, false),
            (std::vector<double>{0, 2, 4, 6, 8, 10}));
  // With the flag set the grid starts at 0 and the given start of 3 has no effect.
  EXPECT_EQ(CZelFitNet::GetEqualyDistributedSamplePoints(3, 10, 5, true),
            (std::vector<double>{0, 2, 4, 6, 8, 10}));
  // The count is of steps, so a grid has one point more: 5 steps give 6 points and -1 gives none.
  EXPECT_TRUE(CZelFitNet::GetEqualyDistributedSamplePoints(0, 10, -1, false).empty());
  EXPECT_TRUE(CZelFitNet::GetEqualyDistributedLog10SamplePoints(1, 10, -1).empty());
  // Zero steps still make one point, but its value is NaN.
  const auto one = CZelFitNet::GetEqualyDistributedLog10SamplePoints(1, 10, 0);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_TRUE(std::isnan(one[0]));
  const auto log = CZelFitNet::GetEqualyDistributedLog10SamplePoints(1, 1000, 3);
  ASSERT_EQ(log.size(), 4u);
  EXPECT_NEAR(log[3], 1000, 1e-12);
}

}  // namespace
