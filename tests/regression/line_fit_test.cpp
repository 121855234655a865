#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/generators.hpp"
#include "support/near.hpp"
#include "zel/core/exc_zel.hpp"
#include "zel/regression/line_fit.hpp"

namespace {

using zel_test::Near;
using zel_test::SameBits;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct Fit {
  double a = 0, b = 0, siga = 0, sigb = 0, chi2 = 0, q = 0;
};

// ZEL::linefit on copies of the vectors; with `withQ` the form that evaluates q. Returns the
// ExcZel message, or "" on success.
std::string RunLinefit(const std::vector<double>& x, const std::vector<double>& y,
                       const std::vector<double>& sig, bool mwt, bool withQ, Fit& f) {
  ZELVec<double> vx(static_cast<int>(x.size()));
  ZELVec<double> vy(static_cast<int>(y.size()));
  ZELVec<double> vs(static_cast<int>(sig.size()));
  for (std::size_t i = 0; i < x.size(); ++i)
    vx[static_cast<int>(i)] = x[i];
  for (std::size_t i = 0; i < y.size(); ++i)
    vy[static_cast<int>(i)] = y[i];
  for (std::size_t i = 0; i < sig.size(); ++i)
    vs[static_cast<int>(i)] = sig[i];
  try {
    if (withQ) {
      ZEL::linefit(vx, vy, vs, mwt, f.a, f.b, f.siga, f.sigb, f.chi2, f.q);
    } else {
      ZEL::linefit(vx, vy, vs, mwt, f.a, f.b, f.siga, f.sigb, f.chi2);
    }
  } catch (const ExcZel& e) {
    return e.GetMessage();
  }
  return {};
}

::testing::AssertionResult SameFit(const CFitResult& r, const Fit& f) {
  if (SameBits(r.Ordinate, f.a) && SameBits(r.Slope, f.b) && SameBits(r.SigmaOrdinate, f.siga) &&
      SameBits(r.SigmaSlope, f.sigb) && SameBits(r.chi2, f.chi2)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "record and linefit differ";
}

using zel_test::MakeScatteredLine;
using zel_test::ScatteredLine;

TEST(WeightedLinearRegressionFit, WorkedCases) {
  // Hand-computed from the normal equations. x = {0, 1, 2}: sum (x - 1)^2 = 2, so with unit
  // deviations sigb = sqrt(1/2) and siga = sqrt((1 + 9/6)/3); deviation s scales both by s and
  // chi2 by 1/s^2.
  const std::vector<double> x{0, 1, 2};
  const std::vector<double> bent{1, 3.5, 5};
  struct Case {
    std::vector<double> y, w;
    double a, b, siga, sigb, chi2, tol;
  };
  const double su = std::sqrt(2.5 / 3);
  const double sb = std::sqrt(0.5);
  const Case cases[] = {
      {{1, 3, 5}, {1, 1, 1}, 1, 2, su, sb, 0, 0},
      {bent, {1, 1, 1}, 7.0 / 6, 2, su, sb, 1.0 / 6, 1e-15},
      {bent, {2, 2, 2}, 7.0 / 6, 2, 2 * su, 2 * sb, 1.0 / 24, 1e-15},
      // Zero, negative and NaN deviations are 0.1.
      {bent, {0, 0, 0}, 7.0 / 6, 2, 0.1 * su, 0.1 * sb, 100.0 / 6, 1e-13},
      {bent, {-3, kNaN, 0}, 7.0 / 6, 2, 0.1 * su, 0.1 * sb, 100.0 / 6, 1e-13},
      // Deviations apply point by point: the third point hardly counts.
      {{1, 3, 0}, {1, 1, 100}, 1.0005, 1.9985, kNaN, kNaN, kNaN, 1e-4},
      {{1, 3, 0}, {100, 100, 100}, 11.0 / 6, -0.5, 100 * su, 100 * sb, kNaN, 1e-14},
      // Empty W: unweighted, sigmas scaled by sqrt(chi2/(n - 2)).
      {{1, 3, 5}, {}, 1, 2, 0, 0, 0, 0},
      {bent, {}, 7.0 / 6, 2, 0.372678, 0.288675, 1.0 / 6, 1e-6},
  };
  for (const Case& c : cases) {
    const CFitResult r = WeightedLinearRegressionFit(x, c.y, c.w, true);
    SCOPED_TRACE("y[2] = " + std::to_string(c.y[2]) + ", W size " + std::to_string(c.w.size()));
    EXPECT_TRUE(r.Valid);
    EXPECT_TRUE(Near(r.Ordinate, c.a, c.tol));
    EXPECT_TRUE(Near(r.Slope, c.b, c.tol));
    if (!std::isnan(c.siga)) {
      EXPECT_TRUE(Near(r.SigmaOrdinate, c.siga, c.tol));
    }
    if (!std::isnan(c.sigb)) {
      EXPECT_TRUE(Near(r.SigmaSlope, c.sigb, c.tol));
    }
    if (!std::isnan(c.chi2)) {
      EXPECT_TRUE(Near(r.chi2, c.chi2, c.tol));
    }
  }
}

TEST(WeightedLinearRegressionFit, ExactLineIsExact) {
  const CFitResult r = WeightedLinearRegressionFit({0, 1, 2}, {1, 3, 5}, {1, 1, 1}, false);
  EXPECT_TRUE(SameBits(r.Ordinate, 1.0));
  EXPECT_TRUE(SameBits(r.Slope, 2.0));
  EXPECT_TRUE(SameBits(r.chi2, 0.0));
  EXPECT_TRUE(SameBits(r.SigmaOrdinate, std::sqrt(2.5 / 3)));
  EXPECT_TRUE(SameBits(r.SigmaSlope, std::sqrt(0.5)));
}

TEST(WeightedLinearRegressionFit, AgreesBitForBitWithLinefit) {
  // The entry reads the caller's vectors in place and forms the deviations on the fly; the
  // kernel works on copies. Both must give the same bits.
  const std::vector<double> x{0.3, 1.7, 2.2, 4.9, 5.0, 7.25, 8.1};
  const std::vector<double> y{1.1, -0.4, 2.9, 3.3, 7.7, 6.05, 9.9};
  const std::vector<double> w{0.5, 2, -1, 0.25, 3, kNaN, 1.5};
  std::vector<double> sig;
  for (const double v : w)
    sig.push_back(v > 0 ? v : 0.1);
  Fit f;
  ASSERT_EQ(RunLinefit(x, y, sig, true, false, f), "");
  EXPECT_TRUE(SameFit(WeightedLinearRegressionFit(x, y, w, true), f));
  ASSERT_EQ(RunLinefit(x, y, {}, false, false, f), "");
  EXPECT_TRUE(SameFit(WeightedLinearRegressionFit(x, y, {}, true), f));
  // Unit deviations without a W vector.
  const std::vector<double> ones(x.size(), 1.0);
  const CFitResult unit = zel::regression::unit_deviation_line_fit(x, y);
  ASSERT_EQ(RunLinefit(x, y, ones, true, false, f), "");
  EXPECT_TRUE(unit.Valid);
  EXPECT_TRUE(SameFit(unit, f));
}

TEST(WeightedLinearRegressionFit, GoodnessOfFitNeverFailsTheFit) {
  // The goodness of fit of 1000 points with a residual mean square of 0.9 needs the series of
  // gammq beyond its 100 terms; the fit does not evaluate it and returns its numbers.
  const ScatteredLine d = MakeScatteredLine(0.9);
  const std::vector<double> ones(d.x.size(), 1.0);
  const CFitResult r = WeightedLinearRegressionFit(d.x, d.y, ones, true);
  EXPECT_TRUE(r.Valid);
  // Sums near 1e6 leave the ordinate a few 1e-12 off.
  EXPECT_TRUE(Near(r.Ordinate, 1, 1e-10));
  EXPECT_TRUE(Near(r.Slope, 2, 1e-13));
  EXPECT_TRUE(Near(r.chi2, d.chi2, 1e-10));
  // Unit deviations: sigb = 1/sqrt(sum (x - 499.5)^2) = 1/sqrt(n (n^2 - 1)/12),
  // siga = sqrt((1 + n xbar^2/st2)/n).
  const double st2 = 1000.0 * (1000.0 * 1000.0 - 1) / 12;
  EXPECT_TRUE(Near(r.SigmaSlope, 1 / std::sqrt(st2), 1e-14));
  EXPECT_TRUE(Near(r.SigmaOrdinate, std::sqrt((1 + 1000 * 499.5 * 499.5 / st2) / 1000), 1e-14));

  // linefit still offers q, with the kernel's documented failure at 0.9 and success at 0.7 and
  // 1.1.
  Fit f;
  EXPECT_EQ(RunLinefit(d.x, d.y, ones, true, true, f),
            "a too large, ITMAX too small in routine gser");
  for (const double ms : {0.7, 1.1}) {
    const ScatteredLine e = MakeScatteredLine(ms);
    ASSERT_EQ(RunLinefit(e.x, e.y, ones, true, true, f), "") << "ms " << ms;
    EXPECT_GT(f.q, 0);
    EXPECT_LT(f.q, 1);
    EXPECT_EQ(ms<1, f.q> 0.5) << "ms " << ms;
  }
}

TEST(WeightedLinearRegressionFit, AllXEqualGivesTheFormulasNonFiniteNumbers) {
  // x all 1: the mean is exactly 1, st2 = 0, slope 0/0 and chi2 NaN. The goodness of fit would
  // have failed in gcf; the fit returns the numbers.
  const std::vector<double> x{1, 1, 1};
  const std::vector<double> y{1, 2, 4};
  const std::vector<double> ones{1, 1, 1};
  const CFitResult r = WeightedLinearRegressionFit(x, y, ones, true);
  EXPECT_TRUE(r.Valid);
  EXPECT_TRUE(std::isnan(r.Ordinate));
  EXPECT_TRUE(std::isnan(r.Slope));
  EXPECT_EQ(r.SigmaOrdinate, kInf);
  EXPECT_EQ(r.SigmaSlope, kInf);
  EXPECT_TRUE(std::isnan(r.chi2));
  Fit f;
  EXPECT_EQ(RunLinefit(x, y, ones, true, true, f), "a too large, ITMAX too small in gcf");

  // x all 0.1: the mean rounds, st2 is tiny but not 0, and the results are huge but finite.
  const CFitResult t = WeightedLinearRegressionFit({0.1, 0.1, 0.1}, y, ones, true);
  for (const double v : {t.Ordinate, t.Slope, t.SigmaOrdinate, t.SigmaSlope})
    EXPECT_TRUE(std::isfinite(v));
  EXPECT_GT(std::fabs(t.Slope), 1e14);
}

TEST(Linefit, GoodnessOfFitOfSmallWeightedFits) {
  // Q(1/2, chi2/2) = erfc(sqrt(chi2/2)) for three points; Q(1, chi2/2) = exp(-chi2/2) for four.
  Fit f;
  ASSERT_EQ(RunLinefit({0, 1, 2}, {1, 3.5, 5}, {0.5, 0.5, 0.5}, true, true, f), "");
  EXPECT_TRUE(Near(f.chi2, 4.0 / 6, 1e-14));
  EXPECT_TRUE(Near(f.q, std::erfc(std::sqrt(f.chi2 / 2)), 1e-12));
  ASSERT_EQ(RunLinefit({0, 1, 2, 3}, {0, 1.5, 1.5, 3}, {1, 1, 1, 1}, true, true, f), "");
  EXPECT_TRUE(Near(f.q, std::exp(-f.chi2 / 2), 1e-12));
  // Unweighted, and weighted with two points: q stays 1 and nothing fails.
  ASSERT_EQ(RunLinefit({0, 1, 2}, {1, 3.5, 5}, {}, false, true, f), "");
  EXPECT_TRUE(SameBits(f.q, 1.0));
  ASSERT_EQ(RunLinefit({1, 1}, {2, 3}, {1, 1}, true, true, f), "");
  EXPECT_TRUE(SameBits(f.q, 1.0));
}

TEST(WeightedLinearRegressionFit, TwoWeightedPointsGiveTheirLine) {
  const CFitResult r = WeightedLinearRegressionFit({1, 3}, {2, 8}, {0.5, 2}, true);
  EXPECT_TRUE(Near(r.Slope, 3, 1e-14));
  EXPECT_TRUE(Near(r.Ordinate, -1, 1e-14));
  EXPECT_TRUE(Near(r.chi2, 0, 1e-14));
}

TEST(WeightedLinearRegressionFit, DegenerateUnweightedFits) {
  // Two points unweighted: sigdat = 0/0. No points: NaN line, chi2 0.
  const CFitResult two = WeightedLinearRegressionFit({0, 1}, {1, 3}, {}, true);
  EXPECT_TRUE(Near(two.Slope, 2, 1e-15));
  EXPECT_TRUE(std::isnan(two.SigmaOrdinate));
  EXPECT_TRUE(std::isnan(two.SigmaSlope));
  const CFitResult none = WeightedLinearRegressionFit({}, {}, {}, true);
  EXPECT_TRUE(none.Valid);
  EXPECT_TRUE(std::isnan(none.Ordinate));
  EXPECT_TRUE(std::isnan(none.Slope));
  EXPECT_TRUE(SameBits(none.chi2, 0.0));
}

TEST(WeightedLinearRegressionFit, ShortInputsAreRejected) {
  const std::vector<double> x{0, 1, 2};
  EXPECT_THROW(WeightedLinearRegressionFit(x, {1, 3}, {}, true), std::out_of_range);
  EXPECT_THROW(WeightedLinearRegressionFit(x, {1, 3, 5}, {1, 1}, true), std::out_of_range);
  EXPECT_THROW(zel::regression::unit_deviation_line_fit(x, {1}), std::out_of_range);
  try {
    WeightedLinearRegressionFit(x, {1, 3, 5}, {1}, true);
  } catch (const std::out_of_range& e) {
    EXPECT_NE(std::string(e.what()).find("WeightedLinearRegressionFit"), std::string::npos);
  }
  // Longer Y and W: the extra elements are ignored.
  const CFitResult r = WeightedLinearRegressionFit(x, {1, 3, 5, 100}, {1, 1, 1, 1e-9}, true);
  EXPECT_TRUE(SameBits(r.Slope, 2.0));
  EXPECT_TRUE(SameBits(r.chi2, 0.0));
}

}  // namespace
