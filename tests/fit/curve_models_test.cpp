// The catalog of curve models: analytic derivatives against central differences, recovery of
// known parameters from the automatic start values, the sigmoids' bits through the catalog,
// predictions through the fit's pass, held parameters, and argument errors.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "zel/core/numeric_error.hpp"
#include "zel/fit/curve_models.hpp"
#include "zel/fit/internal/catalog_models.hpp"
#include "zel/fit/internal/sigmoid_models.hpp"
#include "zel/fit/sigmoid_fit.hpp"

namespace {

using zel::fit::CurveModel;
using zel::fit::CurveOptions;

// A model's evaluate() at a, at the points x (one chunk).
template <class M>
void Evaluate(const std::array<double, M::kParameters>& a, const std::vector<double>& x,
              std::vector<double>& f, zel::fit::internal::Jacobian<M::kParameters>& J) {
  // evaluate() writes through the raw pointer, so f must already have its full length.
  f.resize(x.size());
  ASSERT_TRUE(M{}.evaluate(a, x.data(), x.size(), f.data(), J));
}

// Every analytic derivative agrees with the central difference (step 1e-6 relative) to 1e-6 of
// the column's largest value.
template <class M>
void ExpectDerivatives(const char* name, const std::array<double, M::kParameters>& a,
                       const std::vector<double>& x) {
  SCOPED_TRACE(name);
  std::vector<double> f, fp, fm;
  zel::fit::internal::Jacobian<M::kParameters> J, Jp;
  Evaluate<M>(a, x, f, J);
  for (std::size_t k = 0; k < M::kParameters; ++k) {
    // The step follows the size of the parameter: 5 gives 5e-6. The floor of 1e-3 keeps it at 1e-9
    // or more, so a parameter of zero would not lead to a division by zero below.
    const double h = 1e-6 * std::max(std::fabs(a[k]), 1e-3);
    // Fresh copies for each k, so only one parameter is moved at a time.
    auto ap = a, am = a;
    ap[k] += h;
    am[k] -= h;
    // Jp only receives the derivatives at the shifted points, which are not used; J must keep
    // those at a.
    Evaluate<M>(ap, x, fp, Jp);
    Evaluate<M>(am, x, fm, Jp);
    // The tolerance is relative to the largest entry of the column, because entries near zero in
    // the tails would fail a test relative to themselves. The 1e-12 added below still leaves some
    // room if the whole column is zero.
    double scale = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
      scale = std::max(scale, std::fabs(J.d[k][i]));
    for (std::size_t i = 0; i < x.size(); ++i) {
      // The symmetric difference cancels the first-order error, leaving one that shrinks with h
      // squared.
      const double numeric = (fp[i] - fm[i]) / (2 * h);
      EXPECT_NEAR(J.d[k][i], numeric, 1e-6 * scale + 1e-12) << "parameter " << k << ", x " << x[i];
    }
  }
}

// Returns n points from lo to hi, evenly spaced or in a constant ratio. n must be at least 2
// because n - 1 divides, and the logarithmic form needs lo above 0. Grid(-3, 5, 33) has steps of
// 0.25.
std::vector<double> Grid(double lo, double hi, int n, bool logarithmic = false) {
  std::vector<double> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double u = static_cast<double>(i) / (n - 1);
    x[static_cast<std::size_t>(i)] =
        logarithmic ? std::exp(std::log(lo) + u * (std::log(hi) - std::log(lo)))
                    : lo + u * (hi - lo);
  }
  return x;
}

TEST(CurveModels, AnalyticDerivativesMatchCentralDifferences) {
  using namespace zel::fit::internal;
  const auto lin = Grid(-3, 5, 33);
  // Strictly positive points, for the models that raise x to a power or take its logarithm.
  const auto pos = Grid(0.05, 20, 33, true);
  ExpectDerivatives<BoltzmannModel>("boltzmann", {1, 5, 0.5, 0.8}, lin);
  ExpectDerivatives<LogisticModel>("logistic", {1, 5, 2, 1.5}, pos);
  ExpectDerivatives<RichardsModel>("richards", {1, 5, 2, 1.5, 0.6}, pos);
  ExpectDerivatives<DoubleBoltzmannModel>("double_boltzmann", {1, 5, 0.3, -1, 0.5, 2, 0.7}, lin);
  ExpectDerivatives<ExponentialDecayModel>("exponential_decay", {0.5, 3, 1.7}, lin);
  ExpectDerivatives<ExponentialDecay2Model>("exponential_decay2", {0.5, 3, 0.4, 1.5, 3}, lin);
  ExpectDerivatives<ExponentialRiseModel>("exponential_rise", {0.5, 3, 1.7}, lin);
  ExpectDerivatives<ExponentialRise2Model>("exponential_rise2", {0.5, 3, 0.4, 1.5, 3}, lin);
  ExpectDerivatives<MichaelisMentenModel>("michaelis_menten", {4, 1.3}, pos);
  ExpectDerivatives<HillBindingModel>("hill_binding", {4, 1.3, 1.8}, pos);
  ExpectDerivatives<GaussianModel>("gaussian", {0.2, 3, 1, 0.9}, lin);
  ExpectDerivatives<LorentzianModel>("lorentzian", {0.2, 3, 1, 0.9}, lin);
  ExpectDerivatives<PowerLawModel>("power_law", {2, -0.7}, pos);
  // The flag selects the direction: false is the form that falls from the upper to the lower
  // asymptote, true the one that rises.
  ExpectDerivatives<WeibullModel<false>>("weibull1", {1.3, 0.5, 4, 2}, pos);
  ExpectDerivatives<WeibullModel<true>>("weibull2", {1.3, 0.5, 4, 2}, pos);
}

// One row of the recovery table. truth follows the model's own parameter order, and curve is
// written out apart from the catalog code, so the two must be changed together.
struct Recovery {
  CurveModel model;
  std::vector<double> truth;
  std::function<double(double)> curve;  // the textbook formula at the truth
  double lo, hi;
  bool logarithmic;
  std::vector<double> p0;  // empty: the automatic start values
};

// Noise-free curves from the textbook formulas: every model finds its parameters from its own
// start values (the double Boltzmann, whose two phases the data cannot order, from a start near
// them), and y - predict(x) is the fit's residual to the bit.
TEST(CurveModels, RecoverParametersOfExactCurves) {
  using std::exp;
  using std::pow;
  // Some constants in the formulas are combinations of the truth: 4 is the span 5 - 1, 3.5 is 4 -
  // 0.5, and 0.81 is the width 0.9 squared.
  const std::vector<Recovery> table = {
      {CurveModel::boltzmann,
       {1, 5, 0.5, 0.8},
       [](double x) { return 1 + 4 / (1 + exp(-(x - 0.5) / 0.8)); },
       -4,
       5,
       false,
       {}},
      {CurveModel::logistic,
       {1, 5, 2, 1.5},
       [](double x) { return 5 + (1 - 5) / (1 + pow(x / 2, 1.5)); },
       0.05,
       50,
       true,
       {}},
      {CurveModel::richards,
       {1, 5, 2, 1.5, 0.6},
       [](double x) { return 5 + (1 - 5) / pow(1 + pow(x / 2, 1.5), 0.6); },
       0.05,
       50,
       true,
       {}},
      {CurveModel::double_boltzmann,
       {1, 5, 0.3, -1, 0.3, 2, 0.5},
       [](double x) {
         // The third parameter, 0.3, is the share of the first phase, which leaves 0.7 for the
         // second. The two phases are centred at -1 and 2.
         return 1 + 4 * (0.3 / (1 + exp((-1 - x) / 0.3)) + 0.7 / (1 + exp((2 - x) / 0.5)));
       },
       -4,
       5,
       false,
       {1.1, 4.8, 0.35, -0.8, 0.4, 1.8, 0.6}},
      {CurveModel::exponential_decay,
       {0.5, 3, 1.7},
       [](double x) { return 0.5 + 3 * exp(-x / 1.7); },
       0,
       10,
       false,
       {}},
      {CurveModel::exponential_decay2,
       {0.5, 3, 0.4, 1.5, 3},
       [](double x) { return 0.5 + 3 * exp(-x / 0.4) + 1.5 * exp(-x / 3); },
       0,
       20,
       false,
       {}},
      {CurveModel::exponential_rise,
       {0.5, 3, 1.7},
       [](double x) { return 0.5 + 3 * (1 - exp(-x / 1.7)); },
       0,
       10,
       false,
       {}},
      {CurveModel::exponential_rise2,
       {0.5, 3, 0.4, 1.5, 3},
       [](double x) { return 0.5 + 3 * (1 - exp(-x / 0.4)) + 1.5 * (1 - exp(-x / 3)); },
       0,
       20,
       false,
       {}},
      {CurveModel::michaelis_menten,
       {4, 1.3},
       [](double x) { return 4 * x / (1.3 + x); },
       0.1,
       20,
       true,
       {}},
      {CurveModel::hill_binding,
       {4, 1.3, 1.8},
       [](double x) { return 4 * pow(x, 1.8) / (pow(1.3, 1.8) + pow(x, 1.8)); },
       0.05,
       30,
       true,
       {}},
      {CurveModel::gaussian,
       {0.2, 3, 1, 0.9},
       [](double x) { return 0.2 + 3 * exp(-(x - 1) * (x - 1) / (2 * 0.81)); },
       -4,
       6,
       false,
       {}},
      {CurveModel::lorentzian,
       {0.2, 3, 1, 0.9},
       [](double x) { return 0.2 + 3 / (1 + (x - 1) * (x - 1) / 0.81); },
       -6,
       8,
       false,
       {}},
      {CurveModel::power_law,
       {2, -0.7},
       [](double x) { return 2 * pow(x, -0.7); },
       0.1,
       30,
       true,
       {}},
      {CurveModel::weibull1,
       {1.3, 0.5, 4, 2},
       [](double x) { return 0.5 + 3.5 * exp(-exp(1.3 * (std::log(x) - std::log(2)))); },
       0.05,
       50,
       true,
       {}},
      {CurveModel::weibull2,
       {1.3, 0.5, 4, 2},
       [](double x) { return 0.5 + 3.5 * (1 - exp(-exp(1.3 * (std::log(x) - std::log(2))))); },
       0.05,
       50,
       true,
       {}},
  };
  // Ties the table to the catalog: a model added there fails here until it gets a row of its own.
  ASSERT_EQ(table.size(), zel::fit::curve_models().size());
  for (const Recovery& c : table) {
    SCOPED_TRACE(std::string(zel::fit::to_string(c.model)));
    const auto x = Grid(c.lo, c.hi, 41, c.logarithmic);
    std::vector<double> y;
    for (double v : x)
      y.push_back(c.curve(v));
    CurveOptions o;
    o.p0 = c.p0;
    const auto r = zel::fit::fit(c.model, x, y, o);
    // Stops the test before the parameters of a failed fit are compared, and prints the fit's own
    // reason.
    ASSERT_TRUE(zel::fit::converged(r.status)) << r.message;
    ASSERT_EQ(r.parameters.size(), c.truth.size());
    EXPECT_EQ(r.parameter_names.size(), c.truth.size());
    EXPECT_EQ(r.model, zel::fit::to_string(c.model));
    // The tolerance is purely relative, so a truth of exactly 0 would demand an exact hit; the
    // truths in the table are all non-zero.
    for (std::size_t k = 0; k < c.truth.size(); ++k)
      EXPECT_NEAR(r.parameters[k], c.truth[k], 1e-7 * std::fabs(c.truth[k])) << "parameter " << k;
    EXPECT_LT(r.chi_square, 1e-20);
    const auto p = r.predict(x);
    // Exact equality holds only if predict() computes the curve just as the fit did for its
    // residuals; a rewritten but equivalent formula could differ in the last bit.
    for (std::size_t i = 0; i < x.size(); ++i)
      ASSERT_EQ(y[i] - p.y[i], r.residuals[i]) << "x " << x[i];
  }
}

// Noise on a catalog sigmoid: the same bits as the sigmoid fit, statistics and all.
TEST(CurveModels, CatalogSigmoidsGiveTheSigmoidFitsBits) {
  const auto x = Grid(-4, 4, 25);
  std::vector<double> y, sigma;
  // The sine of a large multiple of i acts as repeatable noise of up to 0.05, and sigma cycles
  // through 0.05, 0.06 and 0.07 so that the weights matter.
  for (std::size_t i = 0; i < x.size(); ++i) {
    y.push_back(1 + 4 / (1 + std::exp(-(x[i] - 0.3) / 0.8)) +
                0.05 * std::sin(12.9898 * static_cast<double>(i)));
    sigma.push_back(0.05 + 0.01 * static_cast<double>(i % 3));
  }
  // The two option types must describe the same problem, or the bits below cannot agree. Both hold
  // the second parameter at its start value of 5.1, slightly off the 5 used to make the data.
  zel::fit::FitOptions a;
  a.sigma = sigma;
  a.fixed[1] = true;
  a.p0 = std::array<double, 4>{1, 5.1, 0, 1};
  CurveOptions b;
  // Refinement changes the last digits, so it has to be off for a bit-for-bit comparison. It is
  // turned on again at the end, where tolerances are used instead.
  b.refine = false;
  b.sigma = sigma;
  b.fixed = {false, true, false, false};
  b.p0 = {1, 5.1, 0, 1};
  const auto s = zel::fit::fit_boltzmann(x, y, a);
  const auto c = zel::fit::fit(CurveModel::boltzmann, x, y, b);
  EXPECT_EQ(c.message, s.message);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(c.parameters[k], s.parameters[k]);
    EXPECT_EQ(c.standard_errors[k], s.standard_errors[k]);
    EXPECT_EQ(c.ci_upper[k], s.ci_upper[k]);
  }
  // The 4 by 4 covariance is stored flat, hence 16 entries.
  for (std::size_t k = 0; k < 16; ++k)
    EXPECT_EQ(c.covariance[k], s.covariance[k]);
  EXPECT_EQ(c.chi_square, s.chi_square);
  EXPECT_EQ(c.aic, s.aic);
  EXPECT_EQ(c.residuals, s.residuals);
  // The x at which the curve has covered 30 percent of the way between its asymptotes.
  EXPECT_EQ(c.effective_x(0.3).value, s.effective_x(0.3).value);
  EXPECT_EQ(c.effective_x(0.3).standard_error, s.effective_x(0.3).standard_error);
  const auto pc = c.predict(x, zel::fit::Band::prediction, 0.9);
  const auto ps = s.predict(x, zel::fit::Band::prediction, 0.9);
  EXPECT_EQ(pc.lower, ps.lower);
  // Refined: the same optimum and covariance to the digits the double sums hold.
  b.refine = true;
  const auto refined = zel::fit::fit(CurveModel::boltzmann, x, y, b);
  // The held parameter has a standard error of 0, so its tolerance is 0 too and the refined fit
  // must also return exactly 0.
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(refined.parameters[k], s.parameters[k], 1e-9 * std::fabs(s.parameters[k]) + 1e-15);
    EXPECT_NEAR(refined.standard_errors[k], s.standard_errors[k], 1e-7 * s.standard_errors[k]);
  }
}

// A three-parameter form from a held parameter; the inverse of a model with two asymptotes.
TEST(CurveModels, HeldParametersAndEffectiveX) {
  const auto x = Grid(0.05, 50, 30, true);
  std::vector<double> y;
  // The data are made with an exponent of 1.8 but fitted with it held at 1, so the fit cannot
  // recover the curve. The checks concern how the held value is treated, not the accuracy of the
  // other two.
  for (double v : x)
    y.push_back(4 * std::pow(v, 1.8) / (std::pow(1.3, 1.8) + std::pow(v, 1.8)) +
                0.01 * std::sin(7 * v));
  CurveOptions o;
  // The start values also supply the held value: the third entry, 1, is where h stays.
  o.p0 = {4, 1, 1};
  o.fixed = {false, false, true};  // h = 1: the hyperbola of one-site binding
  const auto r = zel::fit::fit(CurveModel::hill_binding, x, y, o);
  ASSERT_TRUE(zel::fit::converged(r.status)) << r.message;
  EXPECT_EQ(r.parameters[2], 1.0);
  EXPECT_EQ(r.standard_errors[2], 0.0);
  // Three parameters less the held one.
  EXPECT_EQ(r.free_parameters, 2u);
  // EC50 of binding is Kd; the Weibull inverse returns to the curve's half-way value.
  EXPECT_DOUBLE_EQ(r.effective_x(0.5).value, r.parameters[1]);
  std::vector<double> yw;
  for (double v : x)
    yw.push_back(0.5 + 3.5 * (1 - std::exp(-std::exp(1.3 * (std::log(v) - std::log(2))))));
  const auto w = zel::fit::fit(CurveModel::weibull2, x, yw);
  ASSERT_TRUE(zel::fit::converged(w.status)) << w.message;
  // A round trip: effective_x gives the x for 30 percent of the rise, and predict at that x must
  // return 0.5 + 0.3 * 3.5 = 1.55.
  const double x30 = w.effective_x(0.3).value;
  const double at = w.predict(std::vector<double>{x30}).y[0];
  EXPECT_NEAR(at, 0.5 + 0.3 * 3.5, 1e-9);
}

TEST(CurveModels, BadArgumentsNameTheProblem) {
  // The grid begins at -2, which the power law case below relies on to leave the model's domain at
  // the very first point.
  const auto x = Grid(-2, 2, 12);
  std::vector<double> y(x.size(), 1.0);
  for (std::size_t i = 0; i < y.size(); ++i)
    y[i] = std::exp(-x[i] * x[i]);
  // Runs the call and looks for text anywhere in the message, so a message may go on after the
  // quoted part. Only invalid_argument is caught; another exception type escapes and fails the
  // test.
  const auto expect = [](const char* text, auto call) {
    try {
      call();
      ADD_FAILURE() << "no exception for " << text;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
    }
  };
  expect("fit: p0 must be empty or hold 4 values (one per parameter), got 3", [&] {
    CurveOptions o;
    // Three start values for the four parameters of the Gaussian.
    o.p0 = {1, 2, 3};
    zel::fit::fit(CurveModel::gaussian, x, y, o);
  });
  expect("fit: x[0] = -2 lies outside the model's domain",
         [&] { zel::fit::fit(CurveModel::power_law, x, y); });
  // The name lookup lists the accepted names in its message, and the test pins only the start of
  // that list.
  expect("curve_model: model must be one of boltzmann, logistic",
         [&] { zel::fit::curve_model("gompertz"); });
  expect("fit: bounds of xc must satisfy lower <= upper", [&] {
    CurveOptions o;
    // Only the third pair is crossed, with lower 1 above upper 0, so the message has to pick out
    // xc.
    o.lower = {-1, -1, 1, -1};
    o.upper = {1, 1, 0, 1};
    zel::fit::fit(CurveModel::gaussian, x, y, o);
  });
  expect("fit: fixed and equal bounds hold every parameter", [&] {
    CurveOptions o;
    // Equal bounds hold a parameter just as a fixed flag does. With both parameters pinned, at 2
    // and 0.5, nothing is left to fit.
    o.lower = o.upper = {2, 0.5};
    zel::fit::fit(CurveModel::michaelis_menten, Grid(1, 5, 6), y, o);
  });
  // The fit has to succeed first, since the expected message comes from effective_x. A Gaussian
  // returns to the same baseline on both sides, so a fraction of the way between two asymptotes
  // has no meaning.
  expect("CurveFitResult::effective_x: the gaussian model has no two asymptotes",
         [&] { zel::fit::fit(CurveModel::gaussian, x, y).effective_x(0.5); });
  // The accepting side of the name lookup, next to the refusal of an unknown name above.
  EXPECT_EQ(zel::fit::curve_model("weibull2"), CurveModel::weibull2);
}

}  // namespace
