#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/capture.hpp"
#include "support/generators.hpp"
#include "support/near.hpp"
#include "zel/api/zel_fit_net.hpp"
#include "zel/core/exc_zel.hpp"

namespace {

using zel_test::Near;
using zel_test::SameBits;
using ZelLibNet::CFitResultNet;
using ZelLibNet::CZelFitNet;

::testing::AssertionResult SameResult(const CFitResultNet& a, const CFitResultNet& b) {
  if (SameBits(a.Ordinate, b.Ordinate) && SameBits(a.Slope, b.Slope) &&
      SameBits(a.SigmaOrdinate, b.SigmaOrdinate) && SameBits(a.SigmaSlope, b.SigmaSlope) &&
      SameBits(a.chi2, b.chi2)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "results differ";
}

TEST(CFitResultNet, StartsAtZero) {
  const CFitResultNet r;
  for (const double v : {r.Ordinate, r.Slope, r.SigmaOrdinate, r.SigmaSlope, r.chi2})
    EXPECT_TRUE(SameBits(v, 0.0));
}

TEST(LinearRegressionFit, PerfectLineKeepsUnitDeviationSigmas) {
  zel_test::AssertionRecorder recorder;
  const CFitResultNet r = CZelFitNet::LinearRegressionFit({0, 1, 2}, {1, 3, 5}, true);
  EXPECT_EQ(recorder.count(), 0u);
  EXPECT_TRUE(SameBits(r.Ordinate, 1.0));
  EXPECT_TRUE(SameBits(r.Slope, 2.0));
  EXPECT_TRUE(SameBits(r.chi2, 0.0));
  EXPECT_TRUE(Near(r.SigmaOrdinate, 0.9128709292, 1e-10));
  EXPECT_TRUE(Near(r.SigmaSlope, 0.7071067812, 1e-10));
}

TEST(LinearRegressionFit, IsTheWeightedFitWithUnitDeviations) {
  // Worked case: (0, 1), (1, 3.5), (2, 5) give ordinate 7/6, slope 2, chi2 1/6; W = {2, 2, 2}
  // doubles the sigmas and divides chi2 by 4.
  const std::vector<double> x{0, 1, 2};
  const std::vector<double> y{1, 3.5, 5};
  const CFitResultNet plain = CZelFitNet::LinearRegressionFit(x, y, false);
  EXPECT_TRUE(Near(plain.Ordinate, 7.0 / 6, 1e-15));
  EXPECT_TRUE(Near(plain.Slope, 2, 1e-15));
  EXPECT_TRUE(Near(plain.chi2, 1.0 / 6, 1e-15));
  EXPECT_TRUE(SameResult(plain, CZelFitNet::WeightedLinearRegressionFitNet(x, y, {1, 1, 1}, true)));

  const CFitResultNet two = CZelFitNet::WeightedLinearRegressionFitNet(x, y, {2, 2, 2}, true);
  EXPECT_TRUE(Near(two.Ordinate, 7.0 / 6, 1e-15));
  EXPECT_TRUE(Near(two.Slope, 2, 1e-15));
  EXPECT_TRUE(Near(two.SigmaOrdinate, 2 * plain.SigmaOrdinate, 1e-15));
  EXPECT_TRUE(Near(two.SigmaSlope, 2 * plain.SigmaSlope, 1e-15));
  EXPECT_TRUE(Near(two.chi2, 1.0 / 24, 1e-15));

  // Over irregular data too, bit for bit.
  const std::vector<double> xs{0.5, 1.25, 3, 3.5, 7, 9.75, 10};
  const std::vector<double> ys{2.2, 2.9, 7.1, 6.4, 15.3, 19.0, 21.7};
  EXPECT_TRUE(SameResult(CZelFitNet::LinearRegressionFit(xs, ys, true),
                         CZelFitNet::WeightedLinearRegressionFitNet(
                             xs, ys, std::vector<double>(xs.size(), 1.0), true)));
}

TEST(WeightedLinearRegressionFitNet, EmptyWeightsRescaleBySigdat) {
  const CFitResultNet exact =
      CZelFitNet::WeightedLinearRegressionFitNet({0, 1, 2}, {1, 3, 5}, {}, true);
  EXPECT_TRUE(SameBits(exact.SigmaOrdinate, 0.0));
  EXPECT_TRUE(SameBits(exact.SigmaSlope, 0.0));
  const CFitResultNet bent =
      CZelFitNet::WeightedLinearRegressionFitNet({0, 1, 2}, {1, 3.5, 5}, {}, true);
  EXPECT_TRUE(Near(bent.SigmaOrdinate, 0.372678, 1e-6));
  EXPECT_TRUE(Near(bent.SigmaSlope, 0.288675, 1e-6));
  EXPECT_TRUE(Near(bent.chi2, 1.0 / 6, 1e-15));
}

TEST(LinearRegressionFit, ThousandPointsWithResidualMeanSquareBelowOneSucceed) {
  // 1000 points on y = 1 + 2x with residuals +-s in the pattern (+, -, -, +), orthogonal to 1
  // and x, and chi2/(n - 2) = ms. The goodness of fit, which the result has no field for,
  // would fail for ms between about 0.78 and 1; the fit returns its numbers for every ms.
  for (const double ms : {0.7, 0.8, 0.9, 0.99, 1.1}) {
    const zel_test::ScatteredLine d = zel_test::MakeScatteredLine(ms);
    const CFitResultNet r = CZelFitNet::LinearRegressionFit(d.x, d.y, true);
    EXPECT_TRUE(Near(r.Ordinate, 1, 1e-10)) << "ms " << ms;
    EXPECT_TRUE(Near(r.Slope, 2, 1e-13)) << "ms " << ms;
    EXPECT_TRUE(Near(r.chi2 / 998, ms, 1e-12)) << "ms " << ms;
    EXPECT_TRUE(std::isfinite(r.SigmaOrdinate));
    EXPECT_TRUE(std::isfinite(r.SigmaSlope));
  }
}

TEST(LinearRegressionFit, AllXEqualReturnsNonFiniteNumbers) {
  const CFitResultNet r = CZelFitNet::LinearRegressionFit({1, 1, 1, 1}, {1, 2, 3, 5}, true);
  EXPECT_TRUE(std::isnan(r.Ordinate));
  EXPECT_TRUE(std::isnan(r.Slope));
  EXPECT_TRUE(std::isinf(r.SigmaOrdinate));
  EXPECT_TRUE(std::isinf(r.SigmaSlope));
  EXPECT_TRUE(std::isnan(r.chi2));
}

TEST(LinearRegressionFit, AssertsLengthsAndCarriesOn) {
  zel_test::AssertionRecorder recorder;
  // Y longer than X: reported, then the fit uses the first X.size() points.
  const CFitResultNet r = CZelFitNet::LinearRegressionFit({0, 1, 2}, {1, 3, 5, 99}, true);
  ASSERT_EQ(recorder.count(), 1u);
  EXPECT_NE(recorder.messages()[0].find("same length"), std::string::npos);
  EXPECT_TRUE(SameBits(r.Slope, 2.0));

  // One point: reported; the fit goes on and gives the formulas' numbers: st2 = 0, so a NaN
  // line and chi2, and sigb = sqrt(1/0).
  const CFitResultNet one = CZelFitNet::LinearRegressionFit({1}, {2}, true);
  ASSERT_EQ(recorder.count(), 2u);
  EXPECT_TRUE(std::isnan(one.Slope));
  EXPECT_TRUE(std::isnan(one.Ordinate));
  EXPECT_TRUE(std::isnan(one.chi2));
  EXPECT_EQ(one.SigmaSlope, std::numeric_limits<double>::infinity());
  EXPECT_NE(recorder.messages()[1].find("more than 1 element"), std::string::npos);

  // Y shorter than X: reported, then rejected before anything is read.
  EXPECT_THROW(CZelFitNet::LinearRegressionFit({0, 1, 2}, {1, 3}, true), std::out_of_range);
  EXPECT_EQ(recorder.count(), 3u);
}

TEST(LinearRegressionFit, NoPointsTakeTheUnweightedBranch) {
  // A W of X's length is empty here, so the fit is the unweighted one: sigdat = sqrt(0/(0 - 2))
  // = -0 turns sigb = sqrt(1/0) = inf into NaN; chi2 is 0.
  zel_test::AssertionRecorder recorder;
  const CFitResultNet r = CZelFitNet::LinearRegressionFit({}, {}, true);
  EXPECT_EQ(recorder.count(), 1u);
  for (const double v : {r.Ordinate, r.Slope, r.SigmaOrdinate, r.SigmaSlope})
    EXPECT_TRUE(std::isnan(v)) << v;
  EXPECT_TRUE(SameBits(r.chi2, 0.0));
  EXPECT_TRUE(SameResult(r, CZelFitNet::WeightedLinearRegressionFitNet({}, {}, {}, true)));
}

TEST(WeightedLinearRegressionFitNet, ShortInputsAreRejected) {
  EXPECT_THROW(CZelFitNet::WeightedLinearRegressionFitNet({0, 1, 2}, {1, 3}, {}, true),
               std::out_of_range);
  EXPECT_THROW(CZelFitNet::WeightedLinearRegressionFitNet({0, 1, 2}, {1, 3, 5}, {1, 1}, true),
               std::out_of_range);
}

}  // namespace
