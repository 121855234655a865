// The modern sigmoid fit: bands, ECx and goodness of fit against the delta method on curve_fit's
// covariance; fixed parameters, bounds, statuses, missing points, and argument errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "fit/modern_sigmoid_reference.hpp"
#include "zel/core/numeric_error.hpp"
#include "zel/fit/fit_io_curve.hpp"
#include "zel/fit/internal/sigmoid_adapter.hpp"
#include "zel/fit/sigmoid_fit.hpp"

namespace {

using zel::fit::FitOptions;
using zel::fit::FitResult;
using zel::fit::FitStatus;
using zel::fit::Model;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Relative error against the expected value e. The equality test comes first so that 0 against 0,
// or two equal infinities, give 0 instead of NaN. An expected 0 with any other finite a gives
// infinity, and a NaN result fails every EXPECT_LE, so neither can pass unnoticed.
double Rel(double a, double e) {
  return a == e ? 0 : std::fabs(a - e) / std::fabs(e);
}

using Reference = zel_test::SigmoidReference;
using zel_test::SigmoidReferences;
const std::vector<Reference>& References() {
  return SigmoidReferences();
}

// Filled by position from the included table, so the order of the members must match it.
// confidence and prediction are half-widths around y, not limits. ec holds pairs of value and
// standard error for the fractions 0.1, 0.5 and 0.9: ec[2] and ec[3] belong to 0.5.
struct Bands {
  int index;
  std::vector<double> x, y, confidence, prediction;
  std::array<double, 6> ec;
  std::array<double, 4> goodness;  // R2, adjusted R2, AIC, BIC
};

const std::vector<Bands> kBands = {
#include "modern_sigmoid_bands.inc"
};

// No p0 is set, so these fits begin from the automatic start values.
FitResult FitCase(const Reference& c) {
  FitOptions o;
  o.sigma = c.sigma;
  o.absolute_sigma = c.absolute_sigma;
  return zel::fit::fit(c.model == 0 ? Model::boltzmann : Model::logistic, c.x, c.y, o);
}

// Noise-free Boltzmann data [A1, A2, X0, dx] = [1, 5, 0.3, 0.8] with a fixed perturbation.
struct Curve {
  std::vector<double> x, y;
};
// x runs evenly from -4 to 4, in steps of 0.4 for n = 21. n must be at least 2, since n = 1 would
// divide 0 by 0. The perturbation is a sine of the index, so each call repeats the same data, and
// the first point has none because sin(0) = 0.
Curve Boltzmann(int n, double noise) {
  Curve c;
  for (int i = 0; i < n; ++i) {
    const double x = -4 + 8.0 * i / (n - 1);
    c.x.push_back(x);
    c.y.push_back(1 + 4 / (1 + std::exp(-(x - 0.3) / 0.8)) + noise * std::sin(12.9898 * i));
  }
  return c;
}

TEST(ModernSigmoidFit, BandsEcxAndGoodnessMatchTheDeltaMethod) {
  for (const Bands& b : kBands) {
    // The references come in groups of seven, and the fourth of each group has scale 1: index 2
    // gives entry 17. The assertion below stops the test if the table is ever ordered differently.
    const Reference& c = References()[static_cast<std::size_t>(b.index) * 7 + 3];  // scale 1
    ASSERT_EQ(c.scale, 1.0);
    const FitResult r = FitCase(c);
    SCOPED_TRACE(testing::Message() << "case " << b.index << ": " << r.message);
    const auto conf = r.predict(b.x, zel::fit::Band::confidence);
    const auto pred = r.predict(b.x, zel::fit::Band::prediction);
    for (std::size_t i = 0; i < b.x.size(); ++i) {
      EXPECT_LE(Rel(conf.y[i], b.y[i]), 1e-7);
      // The confidence band is checked on both sides, so it must be symmetric about the curve. The
      // widths depend on the covariance and get 1e-5; the curve itself gets 1e-7.
      EXPECT_LE(Rel(conf.upper[i] - conf.y[i], b.confidence[i]), 1e-5);
      EXPECT_LE(Rel(conf.y[i] - conf.lower[i], b.confidence[i]), 1e-5);
      EXPECT_LE(Rel(pred.upper[i] - pred.y[i], b.prediction[i]), 1e-5);
    }
    for (std::size_t k = 0; k < 3; ++k) {
      // k = 0, 1, 2 gives the fractions 0.1, 0.5 and 0.9, in the order of the pairs in ec.
      const auto e = r.effective_x(0.1 + 0.4 * static_cast<double>(k));
      EXPECT_LE(Rel(e.value, b.ec[2 * k]), 1e-7) << "ECx " << k;
      EXPECT_LE(Rel(e.standard_error, b.ec[2 * k + 1]), 1e-5) << "ECx " << k;
    }
    EXPECT_LE(Rel(r.r_squared, b.goodness[0]), 1e-10);
    EXPECT_LE(Rel(r.adjusted_r_squared, b.goodness[1]), 1e-10);
    EXPECT_LE(Rel(r.aic, b.goodness[2]), 1e-10);
    EXPECT_LE(Rel(r.bic, b.goodness[3]), 1e-10);
  }
}

TEST(ModernSigmoidFit, IntervalsCorrelationAndRelativeSigmaScale) {
  const Reference& c = References()[2 * 7 + 3];  // Boltzmann with relative sigma
  const FitResult r = FitCase(c);
  for (std::size_t k = 0; k < 4; ++k) {
    // k * 5 walks the diagonal of the 4 x 4 matrix: elements 0, 5, 10 and 15. A tolerance of 0
    // asks for exactly 1.
    EXPECT_NEAR(r.correlation[k * 5], 1.0, 0);
    EXPECT_LT(r.ci_lower[k], r.parameters[k]);
    // t(0.975, 46) = 2.01289559891942919600 (mpmath, 30 digits; SciPy 1.10's t.ppf is 1.8e-9 low)
    EXPECT_NEAR((r.ci_upper[k] - r.parameters[k]) / r.standard_errors[k], 2.0128955989194292,
                1e-12);
  }
  // Without absolute_sigma only the relative sizes of sigma count.
  std::vector<double> scaled(c.sigma);
  // Sigmas 37 times larger divide every squared weighted residual by 1369 and multiply the
  // unscaled covariance by 1369. Scaling by the reduced chi-square cancels the two, so the
  // covariance stays the same up to rounding.
  for (double& s : scaled)
    s *= 37;
  FitOptions o;
  o.sigma = scaled;
  const FitResult s = zel::fit::fit_boltzmann(c.x, c.y, o);
  for (std::size_t k = 0; k < 16; ++k)
    EXPECT_LE(Rel(s.covariance[k], r.covariance[k]), 1e-7);
  // The path of the fit must not depend on the scale either, so the iteration counts are equal.
  EXPECT_EQ(s.iterations, r.iterations);
}

TEST(ModernSigmoidFit, LogisticStepThatOverflowsIsRejectedNotFatal) {
  // Noise-free logistic data on which a trial step leaves the range of the power: the
  // compatibility fit gives up, the modern fit rejects the step and carries on.
  std::vector<double> x;
  std::vector<double> y;
  // Twelve points spaced evenly in log x from 0.1 to 100. The power of 8 makes the rise around x =
  // 2 steep, and the curve goes from about 0 to 100, which gives the true values 0, 100, 2 and 8
  // used below.
  for (int i = 0; i < 12; ++i) {
    const double xi = 0.1 * std::pow(1000.0, i / 11.0);
    x.push_back(xi);
    y.push_back(100 - 100 / (1 + std::pow(xi / 2.0, 8.0)));
  }
  std::vector<double> ff;
  double chisq = 0;
  // The older fit must fail on these data; if it began to succeed, the test would no longer
  // exercise the step it is about.
  EXPECT_FALSE(FitIOCurve(x, y, EnFitFunction::logistic, nullptr, ff, chisq, 200));
  const FitResult r = zel::fit::fit_logistic(x, y);
  ASSERT_TRUE(zel::fit::converged(r.status)) << r.message;
  const double truth[4] = {0, 100, 2, 8};
  for (std::size_t k = 0; k < 4; ++k)
    EXPECT_NEAR(r.parameters[k], truth[k], 1e-9 * 100) << k;
}

TEST(ModernSigmoidFit, ResidualsAreThoseAtTheResultForShortAndLongCurves) {
  // Short curves keep the residuals of every pass, long ones only those of the last trial
  // (or take one more pass); either way they are y - f at the reported parameters (unweighted
  // also for a weighted fit) and give the reported chi-square. Noise-free and noisy curves end
  // on accepted and rejected trials.
  for (int n : {21, 400, 5000, 9001}) {
    for (double noise : {0.0, 1e-3, 0.3}) {
      for (const bool weighted : {false, true}) {
        const Curve c = Boltzmann(n, noise);
        std::vector<double> sigma;
        zel::fit::FitOptions o;
        if (weighted) {
          for (int i = 0; i < n; ++i)
            sigma.push_back(0.5 + 0.25 * (i % 5));
          o.sigma = sigma;
        }
        const FitResult r = zel::fit::fit_boltzmann(c.x, c.y, o);
        ASSERT_TRUE(zel::fit::converged(r.status)) << r.message;
        ASSERT_EQ(r.residuals.size(), c.x.size());
        const auto f = r.predict(c.x);
        double chi2 = 0;
        for (std::size_t i = 0; i < c.x.size(); ++i) {
          EXPECT_NEAR(r.residuals[i], c.y[i] - f.y[i], 1e-13) << "n " << n << " i " << i;
          // The stored residuals are unweighted, so the division by sigma has to happen here
          // before the sum can be compared with the reported chi-square.
          const double w = weighted ? r.residuals[i] / sigma[i] : r.residuals[i];
          chi2 += w * w;
        }
        EXPECT_LE(Rel(chi2, r.chi_square), 1e-9)
            << "n " << n << " noise " << noise << " weighted " << weighted;
        // Thousands of degrees of freedom and a tiny chi-square: the tail is 1, not an error.
        EXPECT_GE(r.chi_square_pvalue, 0.0);
        EXPECT_LE(r.chi_square_pvalue, 1.0);
      }
    }
  }
}

TEST(ModernSigmoidFit, PredictionsAreTheFitsOwnValuesToTheBit) {
  // y - predict(x) is the residual of the fit for every point, both models, short and long
  // curves (one chunk, many, the residuals kept or recomputed), with and without sigma.
  for (const Model model : {Model::boltzmann, Model::logistic}) {
    for (const int n : {21, 1001, 5000}) {
      Curve c = Boltzmann(n, 0.05);
      // The logistic model needs x > 0, and exp(x / 2) maps -4 to 4 onto about 0.14 to 7.4. It
      // also turns the Boltzmann curve into an exact logistic one: the centre becomes exp(0.15)
      // and the power 2 / 0.8 = 2.5, so the fit still has a true curve to find.
      if (model == Model::logistic)
        for (double& x : c.x)
          x = std::exp(x / 2);
      std::vector<double> sigma(c.x.size());
      for (std::size_t i = 0; i < sigma.size(); ++i)
        sigma[i] = 0.05 + 0.01 * static_cast<double>(i % 7);
      for (const bool weighted : {false, true}) {
        FitOptions o;
        if (weighted) o.sigma = sigma;
        const FitResult r = zel::fit::fit(model, c.x, c.y, o);
        ASSERT_TRUE(zel::fit::converged(r.status)) << r.message;
        const auto p = r.predict(c.x);
        ASSERT_EQ(r.residuals.size(), c.x.size());
        // Mismatches are counted and checked once, so a failure on 5000 points prints one line.
        // The comparison is exact, which requires predict to evaluate the model just as the fit
        // did when it formed its residuals.
        std::size_t differ = 0;
        for (std::size_t i = 0; i < c.x.size(); ++i)
          differ += (c.y[i] - p.y[i]) != r.residuals[i];
        EXPECT_EQ(differ, 0u) << "model " << static_cast<int>(model) << ", n " << n << ", weighted "
                              << weighted;
      }
    }
  }
}

TEST(ModernSigmoidFit, AutomaticStartValuesAreTheLibrarys) {
  // FitIOCurve with no iteration leaves its start values in FFParam; the modern fit computes
  // the same bits without it, for every N (k = N/3 = 0 below 3) and both models.
  for (const Model model : {Model::boltzmann, Model::logistic}) {
    // Sizes 1 to 4 are too small for a fit with four free parameters, but start values must still
    // be defined for them. With k = N / 3 in integers, 1 and 2 give 0, 3 to 5 give 1 and 50 gives
    // 16.
    for (int n : {1, 2, 3, 4, 5, 7, 21, 50}) {
      std::vector<double> x;
      std::vector<double> y;
      for (int i = 0; i < n; ++i) {
        // The small sine makes the spacing uneven without ever reversing it, and x stays above 0,
        // as the logistic model needs.
        x.push_back(0.37 + 1.3 * i + 0.01 * std::sin(3.1 * i));
        y.push_back(2 + 3 * std::cos(0.9 * i) + 0.1 * i);
      }
      std::vector<double> ff;
      double chisq = 0;
      const EnFitFunction f =
          model == Model::boltzmann ? EnFitFunction::boltzmann : EnFitFunction::logistic;
      // With 0 iterations the function reports failure, yet ff holds the start values; the size
      // check guards the reads below.
      EXPECT_FALSE(FitIOCurve(x, y, f, nullptr, ff, chisq, 0));
      ASSERT_EQ(ff.size(), 4u);
      const auto a = zel::fit::internal::AutomaticStartValues(model, x, y);
      for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(std::memcmp(&a[k], &ff[k], sizeof(double)), 0)
            << "model " << static_cast<int>(model) << " n " << n << " k " << k << ": " << a[k]
            << " vs " << ff[k];
    }
  }
}

TEST(ModernSigmoidFit, FixedParametersStayAndLeaveTheCovariance) {
  const Curve c = Boltzmann(21, 0.05);
  FitOptions o;
  // A2 is held at 5.5 although the data were made with 5, so a fit that moved it would be noticed.
  o.p0 = std::array<double, 4>{1.0, 5.5, 0.0, 1.0};
  o.fixed = {false, true, false, false};
  const FitResult r = zel::fit::fit_boltzmann(c.x, c.y, o);
  ASSERT_TRUE(zel::fit::converged(r.status)) << r.message;
  EXPECT_EQ(r.parameters[1], 5.5);
  EXPECT_EQ(r.free_parameters, 3u);
  // 21 points less the 3 parameters still free; a held parameter does not use up a degree of
  // freedom.
  EXPECT_EQ(r.degrees_of_freedom, 18u);
  EXPECT_EQ(r.standard_errors[1], 0.0);
  for (std::size_t k = 0; k < 4; ++k) {
    // Row 1 and column 1 of the 4 x 4 covariance belong to the fixed parameter: elements 4 to 7,
    // and 1, 5, 9 and 13.
    EXPECT_EQ(r.covariance[1 * 4 + k], 0.0);
    EXPECT_EQ(r.covariance[k * 4 + 1], 0.0);
    if (k != 1) {
      EXPECT_GT(r.standard_errors[k], 0.0);
    }
  }
}

TEST(ModernSigmoidFit, EqualBoundsHoldAParameterAsFixedDoes) {
  const Curve c = Boltzmann(21, 0.05);
  FitOptions fixed;
  fixed.p0 = std::array<double, 4>{1.0, 5.5, 0.0, 1.0};
  fixed.fixed = {false, true, false, false};
  FitOptions pinned;
  pinned.p0 = fixed.p0;
  // Only the bounds hold A2 here. The result must look as if the fixed flag had been set,
  // including fixed[1], which the caller left false.
  pinned.lower[1] = pinned.upper[1] = 5.5;
  FitOptions automatic;  // start clamped onto the pin
  automatic.lower[1] = automatic.upper[1] = 5.5;
  const FitResult a = zel::fit::fit_boltzmann(c.x, c.y, fixed);
  for (const FitOptions* o : {&pinned, &automatic}) {
    const FitResult b = zel::fit::fit_boltzmann(c.x, c.y, *o);
    ASSERT_TRUE(zel::fit::converged(b.status)) << b.message;
    EXPECT_EQ(b.parameters[1], 5.5);
    EXPECT_EQ(b.standard_errors[1], 0.0);
    // The confidence interval of a held parameter shrinks to the value itself, in line with its
    // standard error of 0.
    EXPECT_EQ(b.ci_lower[1], 5.5);
    EXPECT_EQ(b.ci_upper[1], 5.5);
    EXPECT_TRUE(b.fixed[1]);
    EXPECT_EQ(b.free_parameters, 3u);
    EXPECT_EQ(b.degrees_of_freedom, 18u);
    // From the same start the same bits; from the automatic one the same optimum.
    const double tol = o == &pinned ? 0.0 : 1e-7;
    // With a tolerance of 0 the pinned fit must give equal parameters. The standard errors are
    // allowed a relative 1e-5 in both cases.
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_NEAR(b.parameters[k], a.parameters[k], tol * std::fabs(a.parameters[k]));
      EXPECT_NEAR(b.standard_errors[k], a.standard_errors[k], 1e-5 * a.standard_errors[k]);
    }
  }
  // Every parameter held, by fixed, by bounds or by both, is the same refusal.
  FitOptions allBounds;
  allBounds.p0 = std::array<double, 4>{1.0, 5.0, 0.3, 0.8};
  allBounds.lower = allBounds.upper = *allBounds.p0;
  FitOptions mixed = allBounds;
  // Opening the lower bound of A1 to minus infinity means its bounds no longer hold it; the fixed
  // flag does so instead. The other three are still held by equal bounds, so nothing is left free.
  mixed.lower[0] = -kInf;
  mixed.fixed[0] = true;
  FitOptions allFixed;
  allFixed.fixed = {true, true, true, true};
  for (const FitOptions* o : {&allBounds, &mixed, &allFixed}) {
    // The exception is caught by hand because its full text is compared. Reaching the line after
    // the call means that nothing was thrown.
    try {
      (void)zel::fit::fit_boltzmann(c.x, c.y, *o);
      ADD_FAILURE() << "every parameter held, yet fitted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(
          e.what(),
          "fit_boltzmann: fixed and equal bounds hold every parameter; none is left to fit");
    }
  }
}

TEST(ModernSigmoidFit, AnActiveBoundHoldsTheParameterAtIt) {
  const Curve c = Boltzmann(21, 0.05);
  const FitResult free = zel::fit::fit_boltzmann(c.x, c.y);
  FitOptions o;
  // The limit lies below the unconstrained optimum, so dx must end exactly on it. Whether the
  // bound on A1 takes effect is left open, so A1 is only required not to fall below 0.9.
  o.upper[3] = 0.5;  // the unconstrained dx is about 0.8
  o.lower[0] = 0.9;
  const FitResult r = zel::fit::fit_boltzmann(c.x, c.y, o);
  ASSERT_TRUE(zel::fit::converged(r.status)) << r.message;
  EXPECT_EQ(r.parameters[3], 0.5);
  EXPECT_GE(r.parameters[0], 0.9);
  // Cutting the optimum out of the allowed region can only make the best fit worse.
  EXPECT_GT(r.chi_square, free.chi_square);
  // From a start inside the box the same constrained optimum is found.
  o.p0 = std::array<double, 4>{1.2, 4.5, 0.5, 0.3};
  const FitResult s = zel::fit::fit_boltzmann(c.x, c.y, o);
  for (std::size_t k = 0; k < 4; ++k)
    EXPECT_NEAR(s.parameters[k], r.parameters[k], 1e-7 * std::fabs(r.parameters[k]) + 1e-9);
}

TEST(ModernSigmoidFit, CallerStartValuesAreKept) {
  // Started at the optimum, the fit stays there (no automatic start replaces p0).
  const Curve c = Boltzmann(21, 0.05);
  const FitResult a = zel::fit::fit_boltzmann(c.x, c.y);
  FitOptions o;
  o.p0 = a.parameters;
  // One iteration from the optimum hardly moves. From an automatic start it would not be expected
  // to land within a relative 1e-9, so a p0 that was ignored would show. The status is not
  // checked, as the limit may be what ends the fit.
  o.max_iterations = 1;
  const FitResult b = zel::fit::fit_boltzmann(c.x, c.y, o);
  for (std::size_t k = 0; k < 4; ++k)
    EXPECT_NEAR(b.parameters[k], a.parameters[k], 1e-9 * std::fabs(a.parameters[k]));
}

TEST(ModernSigmoidFit, StatusSaysWhyItStopped) {
  const Curve noisy = Boltzmann(21, 0.05);
  FitOptions limited;
  limited.max_iterations = 2;
  const FitResult a = zel::fit::fit_boltzmann(noisy.x, noisy.y, limited);
  EXPECT_EQ(a.status, FitStatus::iteration_limit);
  EXPECT_EQ(a.iterations, 2);
  EXPECT_NE(a.message.find("iteration limit"), std::string::npos);
  // Stopping at the limit still returns usable numbers, the parameters reached so far, and not
  // NaN.
  for (double p : a.parameters)
    EXPECT_TRUE(std::isfinite(p));

  const Curve exact = Boltzmann(15, 0.0);
  const FitResult b = zel::fit::fit_boltzmann(exact.x, exact.y);
  ASSERT_TRUE(zel::fit::converged(b.status)) << b.message;
  const double truth[4] = {1, 5, 0.3, 0.8};
  for (std::size_t k = 0; k < 4; ++k)
    EXPECT_NEAR(b.parameters[k], truth[k], 1e-10);

  // Constant y: A1 = A2 and the curve carries no information on X0 and dx.
  const std::vector<double> flat(15, 2.0);
  const FitResult c = zel::fit::fit_boltzmann(exact.x, flat);
  EXPECT_EQ(c.status, FitStatus::singular_curvature) << c.message;
  // A parameter that the data do not determine has an infinite standard error instead of NaN or 0,
  // and effective_x must pass that on instead of returning a finite error.
  EXPECT_TRUE(std::isinf(c.standard_errors[2]));
  EXPECT_TRUE(std::isinf(c.effective_x(0.5).standard_error));
}

TEST(ModernSigmoidFit, CurvatureIsSingularOnlyWhenTheColumnsAreDependent) {
  // Points ever further down the low plateau: the A2, X0 and dx columns of the Jacobian all
  // become multiples of exp(x/dx), and past a condition number of 1e14 there is no covariance.
  // With X0 and dx fixed the two asymptotes stay well determined.
  const struct {
    double lo;
    bool singular;
  } cases[] = {{-3, false}, {-14, true}, {-20, true}};
  // Each window is 2 wide. From -3 to -1 the curve already rises, with exp(x / dx) reaching
  // exp(-2), about 0.14. From -14 to -12 it reaches only exp(-24), about 4e-11, so the rise is far
  // below the added 1e-6 ripple.
  for (const auto& c : cases) {
    std::vector<double> x;
    std::vector<double> y;
    for (int i = 0; i < 12; ++i) {
      const double xi = c.lo + 2.0 * i / 11;
      x.push_back(xi);
      y.push_back(1 + 4 / (1 + std::exp(-xi / 0.5)) + 1e-6 * std::sin(3.3 * i));
    }
    FitOptions o;
    o.p0 = std::array<double, 4>{1, 5, 0, 0.5};
    const FitResult r = zel::fit::fit_boltzmann(x, y, o);
    EXPECT_EQ(r.status == FitStatus::singular_curvature, c.singular) << c.lo << ": " << r.message;
    EXPECT_EQ(std::isinf(r.standard_errors[2]), c.singular) << c.lo;
    // The same data with only A1 and A2 free must converge in all three windows, which shows that
    // X0 and dx caused the singularity.
    o.fixed = {false, false, true, true};
    const FitResult f = zel::fit::fit_boltzmann(x, y, o);
    EXPECT_TRUE(zel::fit::converged(f.status)) << c.lo << ": " << f.message;
    EXPECT_GT(f.standard_errors[0], 0);
    EXPECT_LT(f.standard_errors[0], 1e-6);
  }
}

TEST(ModernSigmoidFit, OmittedPointsGiveTheBitsOfTheShortCurve) {
  Curve c = Boltzmann(21, 0.05);
  Curve shortCurve;
  for (std::size_t i = 0; i < c.x.size(); ++i) {
    // Points 2, 7, 12 and 17 are dropped, so 17 of 21 remain. The short curve receives the others
    // in the same order, which matters because bit-equal sums need the same order of addition.
    if (i % 5 == 2) {
      c.y[i] = kNaN;
    } else {
      shortCurve.x.push_back(c.x[i]);
      shortCurve.y.push_back(c.y[i]);
    }
  }
  FitOptions omit;
  omit.nan_policy = zel::fit::NanPolicy::omit;
  const FitResult a = zel::fit::fit_boltzmann(c.x, c.y, omit);
  const FitResult b = zel::fit::fit_boltzmann(shortCurve.x, shortCurve.y);
  EXPECT_EQ(std::memcmp(a.parameters.data(), b.parameters.data(), sizeof a.parameters), 0);
  EXPECT_EQ(std::memcmp(a.covariance.data(), b.covariance.data(), sizeof a.covariance), 0);
  // points and residuals count only the points used, so residual i belongs to the i-th remaining
  // point and not to c.x[i].
  EXPECT_EQ(a.points, shortCurve.x.size());
  EXPECT_EQ(a.residuals.size(), shortCurve.x.size());
  // With the default policy a NaN in y is an error and is not skipped silently.
  EXPECT_THROW(zel::fit::fit_boltzmann(c.x, c.y), std::invalid_argument);
}

struct BadCall {
  const char* what;
  std::function<void()> call;
};

TEST(ModernSigmoidFit, InvalidArgumentsNameTheProblem) {
  // Nine points are enough for four parameters, so the check on the number of points does not fire
  // before the error each entry is after.
  const Curve c = Boltzmann(9, 0.05);
  // These four values serve three entries: as an x shorter than y, as a curve with too few points,
  // and as a sigma of the wrong length.
  const std::vector<double> four(c.x.begin(), c.x.begin() + 4);
  std::vector<double> withInf = c.y;
  withInf[3] = kInf;
  std::vector<double> badSigma(c.x.size(), 1.0);
  badSigma[2] = 0;
  const std::vector<double> flatX(c.x.size(), 1.0);
  // Starts from default options and applies one change, so each entry departs from a valid call
  // only in what its lambda sets.
  auto with = [](std::function<void(FitOptions&)> set) {
    FitOptions o;
    set(o);
    return o;
  };
  // The lambdas capture the data above by reference and run only in the loop below, while those
  // locals are still alive. c.x starts at -4, which is what makes it invalid for the logistic
  // model.
  const BadCall table[] = {
      {"fit_boltzmann: x and y must have the same length",
       [&] { zel::fit::fit_boltzmann(four, c.y); }},
      {"fit_boltzmann: 4 free parameters need at least 5 points",
       [&] { zel::fit::fit_boltzmann(four, four); }},
      {"fit_boltzmann: data must be finite", [&] { zel::fit::fit_boltzmann(c.x, withInf); }},
      {"fit_boltzmann: sigma must be > 0",
       [&] {
         zel::fit::fit_boltzmann(c.x, c.y, with([&](FitOptions& o) { o.sigma = badSigma; }));
       }},
      {"fit_boltzmann: sigma must be empty or as long as y",
       [&] { zel::fit::fit_boltzmann(c.x, c.y, with([&](FitOptions& o) { o.sigma = four; })); }},
      {"fit_boltzmann: x has no spread", [&] { zel::fit::fit_boltzmann(flatX, c.y); }},
      {"fit_logistic: the logistic model needs x > 0", [&] { zel::fit::fit_logistic(c.x, c.y); }},
      {"fit_boltzmann: p0[3] (w) = 5 lies outside its bounds",
       [&] {
         zel::fit::fit_boltzmann(c.x, c.y, with([](FitOptions& o) {
                                   o.p0 = std::array<double, 4>{1, 5, 0, 5};
                                   // The start value 5 is finite and would do by itself; only the
                                   // upper bound of 2 makes it invalid.
                                   o.upper[3] = 2;
                                 }));
       }},
      {"fit_boltzmann: p0[0] (A1) must be finite",
       [&] {
         zel::fit::fit_boltzmann(c.x, c.y, with([](FitOptions& o) {
                                   o.p0 = std::array<double, 4>{kNaN, 5, 0, 1};
                                 }));
       }},
      {"fit_boltzmann: p0: the model cannot be evaluated",
       [&] {
         zel::fit::fit_boltzmann(c.x, c.y, with([](FitOptions& o) {
                                   // A width of 0 makes the exponent divide by zero, so the values
                                   // pass the finiteness check and the model itself fails.
                                   o.p0 = std::array<double, 4>{1, 5, 0, 0};
                                 }));
       }},
      {"fit_boltzmann: bounds of X0 must satisfy lower <= upper",
       [&] {
         zel::fit::fit_boltzmann(c.x, c.y, with([](FitOptions& o) {
                                   o.lower[2] = 1;
                                   o.upper[2] = 0;
                                 }));
       }},
      {"fit_boltzmann: fixed and equal bounds hold every parameter",
       [&] {
         zel::fit::fit_boltzmann(c.x, c.y, with([](FitOptions& o) {
                                   o.fixed = {true, true, true, true};
                                 }));
       }},
      {"fit_boltzmann: xtol must be finite and >= 0",
       [&] { zel::fit::fit_boltzmann(c.x, c.y, with([](FitOptions& o) { o.xtol = kNaN; })); }},
      {"fit_boltzmann: max_iterations must be >= 1",
       [&] {
         zel::fit::fit_boltzmann(c.x, c.y, with([](FitOptions& o) { o.max_iterations = 0; }));
       }},
      {"fit_boltzmann: confidence_level must be in (0, 1)",
       [&] {
         zel::fit::fit_boltzmann(c.x, c.y, with([](FitOptions& o) { o.confidence_level = 1; }));
       }},
      {"FitResult::predict: level must be in (0, 1)",
       [&] { zel::fit::fit_boltzmann(c.x, c.y).predict(c.x, zel::fit::Band::confidence, 0.0); }},
      {"FitResult::predict: x must be finite",
       [&] { zel::fit::fit_boltzmann(c.x, c.y).predict(withInf); }},
      {"FitResult::effective_x: fraction must be in (0, 1)",
       [&] { zel::fit::fit_boltzmann(c.x, c.y).effective_x(1.0); }},
  };
  for (const BadCall& b : table) {
    try {
      b.call();
      ADD_FAILURE() << "no exception for " << b.what;
    } catch (const std::invalid_argument& e) {
      // The expected text is searched for as a part of the message, because several messages go on
      // after it. An exception of another type is not caught here and fails the test.
      EXPECT_NE(std::string(e.what()).find(b.what), std::string::npos) << e.what();
    }
  }
}

}  // namespace
