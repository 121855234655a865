/*
 * Checks FitIOCurve, which estimates or adjusts start values, steps towards a least-squares fit,
 * and hands back the parameters and chi-square through its last reference arguments. Passing 0 as
 * the step limit makes the call return false with the start values still in the parameter vector,
 * which is how several tests look at the estimate alone. Other tests fit data generated from known
 * parameters, or check which failures return false, which throw, and what each leaves in the
 * caller's arguments.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "support/capture.hpp"
#include "support/near.hpp"
#include "zel/api/zel_fit_net.hpp"

namespace {

using zel_test::SameBits;
using zel_test::VectorNear;
using ZelLibNet::CFitStartParametersNet;
using ZelLibNet::CZelFitNet;
using ZelLibNet::EnFitFunctionNet;

// Returns first, first + 1, and so on, n values in all; n <= 0 gives an empty vector.
std::vector<double> Range(int n, double first = 0) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i)
    v.push_back(first + i);
  return v;
}

CFitStartParametersNet Settings(int average, int fraction, bool autoSlope) {
  CFitStartParametersNet s;
  s.NumStartEndAverage = average;
  s.FitWidthFraction = fraction;
  s.AutoCalcSlope = autoSlope;
  return s;
}

TEST(CZelFitNetFit, WorkedBoltzmannFit) {
  const std::vector<double> X = Range(21);
  // The data come from the model itself, so the fit has an exact answer: plateaus 1 and 5,
  // midpoint 10, slope width 2.
  const std::vector<double> Y = CZelFitNet::GetBoltzmannCurve(X, {1, 5, 10, 2});
  std::vector<double> p;
  // No sum of squares can be -1, so a value left unwritten would stand out.
  double chisq = -1;
  EXPECT_TRUE(CZelFitNet::FitIOCurve(X, Y, EnFitFunctionNet::boltzmann, Settings(2, 10, false), p,
                                     chisq, 50));
  EXPECT_TRUE(VectorNear(p, {1, 5, 10, 2}, 1e-6));
  EXPECT_LT(chisq, 1e-10);

  // The six-argument form takes at most 50 steps: the same fit, bit for bit.
  std::vector<double> q;
  double chisq6 = -1;
  EXPECT_TRUE(
      CZelFitNet::FitIOCurve(X, Y, EnFitFunctionNet::boltzmann, Settings(2, 10, false), q, chisq6));
  ASSERT_EQ(q.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_TRUE(SameBits(q[i], p[i]));
  EXPECT_TRUE(SameBits(chisq6, chisq));
}

// Chisq is chi-square for sigma = 0.1 at every point: 100 times the sum of squared residuals.
TEST(CZelFitNetFit, ChiSquareIsForSigmaOneTenth) {
  const std::vector<double> X = Range(21);
  std::vector<double> Y = CZelFitNet::GetBoltzmannCurve(X, {1, 5, 10, 2});
  // The sine keeps the residuals away from zero. On exact data both sides of the comparison would
  // nearly vanish, and the factor of 100 would go untested.
  for (std::size_t i = 0; i < Y.size(); ++i)
    Y[i] += 0.05 * std::sin(1.3 * static_cast<double>(i));
  std::vector<double> p;
  double chisq = -1;
  ASSERT_TRUE(
      CZelFitNet::FitIOCurve(X, Y, EnFitFunctionNet::boltzmann, Settings(2, 10, false), p, chisq));
  const std::vector<double> fitted = CZelFitNet::GetBoltzmannCurve(X, p);
  double squares = 0;
  for (std::size_t i = 0; i < Y.size(); ++i)
    squares += (Y[i] - fitted[i]) * (Y[i] - fitted[i]);
  // Makes sure there is a real misfit to compare; a residual of 0.05, for example, adds 0.0025
  // here and 0.25 to chisq.
  EXPECT_GT(squares, 1e-3);
  EXPECT_NEAR(chisq, 100 * squares, 1e-9 * chisq);
}

TEST(CZelFitNetFit, SettingsAreCopiedFieldByField) {
  const std::vector<double> X = Range(10);
  const std::vector<double> Y{1, 1, 1, 1, 2, 3, 4, 4, 4, 4};
  std::vector<double> p;
  double chisq = -1;
  EXPECT_FALSE(CZelFitNet::FitIOCurve(X, Y, EnFitFunctionNet::boltzmann, Settings(2, 10, false), p,
                                      chisq, 0));
  // The estimate by hand: the first two Y average 1 and the last two 4, Y first reaches the
  // halfway value 2.5 at x = 5, and the X span of 9 divided by the fraction 10 is 0.9.
  EXPECT_EQ(p, (std::vector<double>{1, 4, 5, 0.9}));
  // Without a step this is not the chi-square of the start values: at x = 5 the curve gives 2.5
  // against a Y of 3, which alone would add 25.
  EXPECT_EQ(chisq, 1.0);

  // Caller start values of a Boltzmann fit are replaced by the estimate; only their count
  // matters.
  p = {9, 9, 9, 9};
  EXPECT_FALSE(CZelFitNet::FitIOCurve(X, Y, EnFitFunctionNet::boltzmann, Settings(2, 10, false), p,
                                      chisq, 0));
  EXPECT_EQ(p, (std::vector<double>{1, 4, 5, 0.9}));

  // A new settings object holds 0, 0, false; the core defaults never reach the fit.
  const CFitStartParametersNet fresh;
  p.clear();
  EXPECT_FALSE(CZelFitNet::FitIOCurve(X, Y, EnFitFunctionNet::boltzmann, fresh, p, chisq, 50));
  ASSERT_EQ(p.size(), 4u);
  // Averaging over zero points leaves both plateaus NaN, and a width fraction of 0 gives no finite
  // slope.
  EXPECT_TRUE(std::isnan(p[0]));
  EXPECT_TRUE(std::isnan(p[1]));
  EXPECT_EQ(p[2], 5);
  EXPECT_FALSE(std::isfinite(p[3]));
}

TEST(CZelFitNetFit, LogisticUsesTheCallersStartValues) {
  const std::vector<double> X = Range(8, 1);
  const std::vector<double> Y = Range(8, 1);
  std::vector<double> p{5, 1, 3.5, 0};  // A1 > A2 and p = 0 are replaced, X0 is kept
  double chisq = -1;
  EXPECT_FALSE(CZelFitNet::FitIOCurve(X, Y, EnFitFunctionNet::logistic, CFitStartParametersNet(), p,
                                      chisq, 0));
  // The plateaus become 1 and 8, the ends of Y, and the power becomes 2.
  EXPECT_EQ(p, (std::vector<double>{1, 8, 3.5, 2}));
}

TEST(CZelFitNetFit, UnknownModelAssertsThenFitsBoltzmann) {
  const std::vector<double> X = Range(21);
  const std::vector<double> Y = CZelFitNet::GetBoltzmannCurve(X, {1, 5, 10, 2});
  std::vector<double> expected;
  double expectedChisq = 0;
  ASSERT_TRUE(CZelFitNet::FitIOCurve(X, Y, EnFitFunctionNet::boltzmann, Settings(2, 10, false),
                                     expected, expectedChisq));
  // Created after the reference fit, so its count covers only the calls below.
  zel_test::AssertionRecorder assertions;
  std::vector<double> p;
  double chisq = 0;
  EXPECT_TRUE(CZelFitNet::FitIOCurve(X, Y, static_cast<EnFitFunctionNet>(7), Settings(2, 10, false),
                                     p, chisq));
  ASSERT_EQ(assertions.count(), 1u);
  EXPECT_EQ(assertions.messages()[0], "CZelFitNet::FitIOCurve: unknown EnFitFunctionNet");
  EXPECT_EQ(p, expected);
  EXPECT_TRUE(SameBits(chisq, expectedChisq));

  // Known values assert nothing.
  CZelFitNet::FitIOCurve(X, Y, EnFitFunctionNet::logistic, Settings(2, 10, false), p, chisq, 0);
  EXPECT_EQ(assertions.count(), 1u);
}

TEST(CZelFitNetFit, EarlyRejectionKeepsFFParamAndChisq) {
  // Ten elements and the value 42 serve as markers: a fit that went ahead would leave four
  // parameters, as in the tests above.
  std::vector<double> p(10, 2.5);
  double chisq = 42;
  EXPECT_FALSE(CZelFitNet::FitIOCurve(Range(8), Range(8), EnFitFunctionNet::boltzmann,
                                      Settings(1, 10, false), p, chisq, 50));
  EXPECT_EQ(p, std::vector<double>(10, 2.5));
  EXPECT_EQ(chisq, 42);
}

TEST(CZelFitNetFit, ExceptionsPassUntranslatedAndLeaveTheArguments) {
  std::vector<double> p{3};
  double chisq = 42;
  // Averaging 11 points asks for more than the 10 that exist; the call after it has a Y shorter
  // than X.
  EXPECT_THROW(CZelFitNet::FitIOCurve(Range(10), Range(10), EnFitFunctionNet::boltzmann,
                                      Settings(11, 10, false), p, chisq),
               std::out_of_range);
  EXPECT_THROW(CZelFitNet::FitIOCurve(Range(10), Range(4), EnFitFunctionNet::logistic,
                                      Settings(1, 10, false), p, chisq),
               std::out_of_range);
  EXPECT_EQ(p, std::vector<double>{3});
  EXPECT_EQ(chisq, 42);

  // A model range error while stepping is a false result, not an exception.
  std::vector<double> q;
  EXPECT_FALSE(CZelFitNet::FitIOCurve(Range(10), Range(10), EnFitFunctionNet::logistic,
                                      Settings(1, 10, false), q, chisq));
  // Unlike the throwing calls, this one does deliver its start values: the ends of Y, the first x
  // where Y reaches 4.5, and power 2.
  EXPECT_EQ(q, (std::vector<double>{0, 9, 5, 2}));
}

}  // namespace
