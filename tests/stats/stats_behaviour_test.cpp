// zel::stats: argument errors, acrophase and peak time in every quadrant, exact recovery.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "zel/core/numeric_error.hpp"
#include "zel/stats/cosinor.hpp"
#include "zel/stats/linregress.hpp"

namespace {

// Checks three things in turn: that bad input is refused with the right exception and message,
// that the cosine fits recover parameters built into synthetic data, and that the straight-line
// fit is exact on small integers. The first test drives a table of faulty calls, while the others
// compute their expected values from the formula that generated the samples. Angles and times that
// wrap around are compared through one circular distance helper, as a plain difference would fail
// at the seam.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Distance of two angles (or times) on a circle of the given circumference.
double Circular(double a, double b, double circumference) {
  // The shorter way round is taken: 179 and -179 degrees give d = 358, and 360 - 358 leaves 2.
  const double d = std::fmod(std::fabs(a - b), circumference);
  return std::fmin(d, circumference - d);
}

struct BadCall {
  // Matched as a substring, so a row may stop before the part of the message that carries values.
  const char* what;  // a piece of the expected message
  std::function<void()> call;
};

TEST(StatsErrors, InvalidArgumentsNameTheProblem) {
  const std::vector<double> x = {0, 1, 2, 3, 4, 5};
  const std::vector<double> y = {1, 3, 2, 5, 4, 6};
  const std::vector<double> one = {1};
  const std::vector<double> two = {0, 1};
  const std::vector<double> flat = {2, 2, 2, 2, 2, 2};
  const std::vector<double> withNaN = {0, 1, kNaN, 3, 4, 5};
  const std::vector<double> withInf = {1, 3, 2, kInf, 4, 6};
  const std::vector<double> zeroSigma = {1, 1, 0, 1, 1, 1};
  const std::vector<double> shortSigma = {1, 1};
  // The lambdas capture the vectors above by reference, so those must outlive the table. Six
  // points satisfy the 2K + 2 minimum for one harmonic (4) but not for three (8). The two-point
  // weighted row also has a zero sigma, so it passes only if the length is checked before sigma.
  const BadCall table[] = {
      {"linregress: x and y must have the same length", [&] { zel::stats::linregress(x, two); }},
      {"linregress: at least 2 points", [&] { zel::stats::linregress(one, one); }},
      {"weighted_linregress: at least 3 points",
       [&] { zel::stats::weighted_linregress(two, two, two); }},
      {"linregress: x has no spread (every x is", [&] { zel::stats::linregress(flat, y); }},
      {"linregress: data must be finite", [&] { zel::stats::linregress(withNaN, y); }},
      {"linregress: data must be finite", [&] { zel::stats::linregress(x, withInf); }},
      {"weighted_linregress: sigma must be finite and > 0",
       [&] { zel::stats::weighted_linregress(x, y, zeroSigma); }},
      {"weighted_linregress: sigma must be as long as x",
       [&] { zel::stats::weighted_linregress(x, y, shortSigma); }},
      {"cosinor: period must be finite and > 0", [&] { zel::stats::cosinor(x, y, 0.0); }},
      {"cosinor: period must be finite and > 0", [&] { zel::stats::cosinor(x, y, kNaN); }},
      {"cosinor: harmonics must be >= 1", [&] { zel::stats::cosinor(x, y, 24.0, 0); }},
      {"cosinor: 3 harmonics need at least 2K + 2 points",
       [&] { zel::stats::cosinor(x, y, 24.0, 3); }},
      {"cosinor: 2147483647 harmonics",
       [&] { zel::stats::cosinor(x, y, 24.0, std::numeric_limits<int>::max()); }},
      {"cosinor: t and y must have the same length", [&] { zel::stats::cosinor(x, two, 24.0); }},
      {"cosinor: data must be finite", [&] { zel::stats::cosinor(withNaN, y, 24.0); }},
      {"cosinor: sigma must be finite and > 0",
       [&] { zel::stats::cosinor(x, y, 24.0, 1, {.sigma = zeroSigma}); }},
      {"cosinor: confidence_level must be in (0, 1)",
       [&] { zel::stats::cosinor(x, y, 24.0, 1, {.sigma = {}, .confidence_level = 1.0}); }},
  };
  for (const BadCall& c : table) {
    try {
      c.call();
      // Non-fatal, so the remaining rows still run; an exception of another type is not caught
      // here and ends the test.
      ADD_FAILURE() << "no exception for " << c.what;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
    }
  }
}

TEST(StatsErrors, NumericFailuresThrowNumericError) {
  // Samples a whole period apart cannot tell cos from the constant.
  const std::vector<double> t = {0, 24, 48, 72, 96};
  // Five points meet the minimum of four for one harmonic, so the failure comes from the numbers
  // and not from the argument checks.
  const std::vector<double> y = {1, 2, 3, 2, 1};
  EXPECT_THROW(zel::stats::cosinor(t, y, 24.0), zel::numeric_error);
  const std::vector<double> t2 = {0, 1, 2, 3, 4};
  // A constant y leaves no variation for the cosine to explain.
  const std::vector<double> flat = {5, 5, 5, 5, 5};
  EXPECT_THROW(zel::stats::cosinor(t2, flat, 24.0), zel::numeric_error);
}

TEST(Cosinor, AcrophaseAndPeakTimeInEveryQuadrant) {
  constexpr double kPeriod = 24.0;
  // One phase inside each quadrant, plus 180 and 0, where the angle and the peak time wrap.
  for (double phase : {35.0, 120.0, 180.0, -150.0, -60.0, 0.0}) {
    std::vector<double> t;
    std::vector<double> y;
    for (int i = 0; i < 60; ++i) {
      const double ti = 0.8 * i;
      t.push_back(ti);
      // A small deterministic perturbation keeps the residual variance positive.
      y.push_back(
          5 + 2 * std::cos(2 * std::numbers::pi * ti / kPeriod - phase * std::numbers::pi / 180) +
          1e-3 * std::sin(7.3 * i));
    }
    const auto r = zel::stats::cosinor(t, y, kPeriod);
    const auto& h = r.harmonics.at(0);
    // At phase 180 the perturbation may put the estimate just above -180, which is still close on
    // the circle.
    EXPECT_LT(Circular(h.acrophase_deg, phase, 360), 0.05) << phase << " " << h.acrophase_deg;
    EXPECT_GT(h.acrophase_deg, -180.0);
    EXPECT_LE(h.acrophase_deg, 180.0);
    EXPECT_NEAR(h.amplitude, 2.0, 1e-3);
    EXPECT_NEAR(r.mesor, 5.0, 1e-3);
    // Adding a period before fmod keeps negative phases in range: -150 degrees gives -10 + 24 =
    // 14, and 35 gives 26.33, reduced to 2.33.
    const double peak = std::fmod(phase / 360 * kPeriod + kPeriod, kPeriod);
    EXPECT_LT(Circular(h.peak_time, peak, kPeriod), 0.01) << phase << " " << h.peak_time;
    EXPECT_GE(h.peak_time, 0.0);
    EXPECT_LT(h.peak_time, kPeriod);
    EXPECT_LT(h.amplitude_ci_lower, h.amplitude);
    // A plain comparison, so an upper end wrapped round to -180 beside an estimate near 180 would
    // fail.
    EXPECT_GT(h.acrophase_ci_upper_deg, h.acrophase_deg);
    EXPECT_LT(r.f_pvalue, 1e-12);
  }
}

TEST(Cosinor, SecondHarmonicAndItsPeakWithinItsOwnPeriod) {
  std::vector<double> t;
  std::vector<double> y;
  for (int i = 0; i < 40; ++i) {
    const double ti = 0.37 * i;
    t.push_back(ti);
    const double w = 2 * std::numbers::pi / 7.0;
    y.push_back(1 + 0.5 * std::cos(w * ti - 2.0) + 0.25 * std::cos(2 * w * ti + 1.0) +
                1e-4 * std::cos(13.1 * i));
  }
  const auto r = zel::stats::cosinor(t, y, 7.0, 2);
  // Fatal, because the lines below index both harmonics.
  ASSERT_EQ(r.harmonics.size(), 2u);
  EXPECT_NEAR(r.harmonics[0].acrophase_deg, 2.0 * 180 / std::numbers::pi, 0.05);
  // The model is cos(angle - acrophase), so the + 1.0 in the data means an acrophase of -1 radian,
  // about -57.3 degrees.
  EXPECT_NEAR(r.harmonics[1].acrophase_deg, -1.0 * 180 / std::numbers::pi, 0.05);
  EXPECT_NEAR(r.harmonics[1].amplitude, 0.25, 1e-3);
  EXPECT_LT(r.harmonics[1].peak_time, 3.5);
  // The second harmonic peaks where 2wt + 1 = 0, at t = -0.557; one of its own periods of 3.5
  // later gives 2.943.
  EXPECT_NEAR(r.harmonics[1].peak_time, 3.5 - 1.0 / (2 * 2 * std::numbers::pi / 7.0), 1e-3);
  // 40 points less five coefficients: the constant and a cosine and sine pair for each of two
  // harmonics.
  EXPECT_EQ(r.degrees_of_freedom, 35u);
}

TEST(Linregress, ExactLineAndFlatY) {
  const std::vector<double> x = {1, 2, 3, 4};
  // y = 2x + 1 in small integers, with means 2.5 and 6 and sums 10 / 5 for the slope, so exact
  // equality can be demanded.
  const std::vector<double> y = {3, 5, 7, 9};
  const auto r = zel::stats::linregress(x, y);
  EXPECT_EQ(r.slope, 2.0);
  EXPECT_EQ(r.intercept, 1.0);
  EXPECT_EQ(r.rvalue, 1.0);
  EXPECT_EQ(r.slope_stderr, 0.0);
  EXPECT_EQ(r.pvalue, 0.0);
  const std::vector<double> flat = {4, 4, 4, 4};
  // With no spread in y the correlation formula is 0 / 0; the expected result is r = 0 and p = 1,
  // not NaN or an exception.
  const auto f = zel::stats::linregress(x, flat);
  EXPECT_EQ(f.slope, 0.0);
  EXPECT_EQ(f.rvalue, 0.0);
  EXPECT_EQ(f.pvalue, 1.0);
}

}  // namespace
