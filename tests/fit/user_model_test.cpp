// User models: a formula differentiated by dual numbers, and a model with its own derivatives,
// fitted by the catalog's minimiser; the catalog's numbers for the same curve; errors.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "zel/fit/autodiff.hpp"
#include "zel/fit/curve_models.hpp"
#include "zel/fit/user_model.hpp"

namespace {

using std::exp;
using zel::fit::CurveModel;
using zel::fit::CurveOptions;

struct Data {
  std::vector<double> x, y;
};

// Samples the Boltzmann curve with A1 = 1, A2 = 5, X0 = 0.3 and dx = 0.8 at n evenly spaced points
// from -4 to 4, so n = 21 gives steps of 0.4. The sine term stands in for noise and makes the data
// the same on every run. n must be at least 2, because the step divides by n - 1.
Data Noisy(int n) {
  Data d;
  for (int i = 0; i < n; ++i) {
    const double x = -4 + 8.0 * i / (n - 1);
    d.x.push_back(x);
    d.y.push_back(1 + 4 / (1 + std::exp(-(x - 0.3) / 0.8)) + 0.05 * std::sin(12.9898 * i));
  }
  return d;
}

// The Boltzmann formula, differentiated by the library.
struct BoltzmannFormula {
  // T is the number type of the parameters, so one formula yields plain values or derivatives,
  // while x stays a double because nothing is differentiated by it. The call to exp is unqualified
  // on purpose: the using declaration above serves double, and argument-dependent lookup finds the
  // overload of a dual type.
  template <class T>
  T operator()(const std::array<T, 4>& a, double x) const {
    return a[0] + (a[1] - a[0]) / (1 + exp(-(x - a[2]) / a[3]));
  }
};

// Misra1a of the NIST reference problems: y = b1 (1 - exp(-b2 x)).
struct Misra1a {
  template <class T>
  T operator()(const std::array<T, 2>& b, double x) const {
    return b[0] * (1 - exp(-b[1] * x));
  }
};

// A model with its own derivatives: the straight line a + b x.
class Line final : public zel::fit::UserModel {
 public:
  std::size_t parameters() const override { return 2; }
  // Derivatives are stored parameter by parameter: the one for parameter k at point i goes to
  // jac[k * stride + i]. For x[2] = 2 that means jac[2] = 1 and jac[stride + 2] = 2. The offset
  // has to be stride, not m, since the two are passed separately.
  bool evaluate(std::span<const double> a, const double* x, std::size_t m, double* f, double* jac,
                std::size_t stride) const override {
    for (std::size_t i = 0; i < m; ++i) {
      f[i] = a[0] + a[1] * x[i];
      jac[i] = 1;
      jac[stride + i] = x[i];
    }
    return true;
  }
};

TEST(UserModel, DualNumbersFitTheCatalogsOptimum) {
  for (const int n : {21, 300}) {
    const Data d = Noisy(n);
    CurveOptions o;
    o.p0 = {1, 5, 0, 1};
    const auto catalog = zel::fit::fit(CurveModel::boltzmann, d.x, d.y, o);
    const auto user =
        zel::fit::fit(zel::fit::autodiff_model<4>(BoltzmannFormula{}, {"A1", "A2", "X0", "dx"}),
                      d.x, d.y, o, "boltzmann formula");
    ASSERT_TRUE(zel::fit::converged(user.status)) << user.message;
    EXPECT_EQ(user.model, "boltzmann formula");
    EXPECT_EQ(user.parameter_names[3], "dx");
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_NEAR(user.parameters[k], catalog.parameters[k],
                  1e-9 * std::fabs(catalog.parameters[k]));
      EXPECT_NEAR(user.standard_errors[k], catalog.standard_errors[k],
                  1e-7 * catalog.standard_errors[k]);
    }
    // At the minimum a small parameter difference changes chi-square only to second order, so this
    // bound can be far tighter than those on the parameters.
    EXPECT_NEAR(user.chi_square, catalog.chi_square, 1e-12 * catalog.chi_square);
    // Residuals are data minus curve, and the comparison is exact: predict must reproduce the
    // fitted values to the last bit.
    const auto p = user.predict(d.x);
    for (std::size_t i = 0; i < d.x.size(); ++i)
      ASSERT_EQ(d.y[i] - p.y[i], user.residuals[i]);
  }
}

TEST(UserModel, Misra1aFromBothStartsToTheCertifiedDigits) {
  const std::vector<double> y = {10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02,
                                 44.82, 50.76, 55.05, 61.01, 66.40, 75.47, 81.78};
  const std::vector<double> x = {77.6,  114.9, 141.1, 190.8, 239.9, 289.0, 332.8,
                                 378.4, 434.8, 477.3, 536.8, 593.1, 689.1, 760.0};
  // Certified: b = [2.3894212918E+02, 5.5015643181E-04], sd = [2.7070075241E+00,
  // 7.2668688436E-06], RSS 1.2455138894E-01.
  for (const auto& start : {std::vector<double>{500, 1e-4}, std::vector<double>{250, 5e-4}}) {
    CurveOptions o;
    o.p0 = start;
    const auto r = zel::fit::fit(zel::fit::autodiff_model<2>(Misra1a{}), x, y, o, "Misra1a");
    ASSERT_TRUE(zel::fit::converged(r.status)) << r.message;
    // Counts agreeing digits as -log10 of the relative error, so 9 means an error of at most 1e-9.
    // An exact match gives infinity and passes; c must not be zero.
    const auto lre = [](double v, double c) {
      return -std::log10(std::fabs(v - c) / std::fabs(c));
    };
    EXPECT_GE(lre(r.parameters[0], 2.3894212918E+02), 9);
    EXPECT_GE(lre(r.parameters[1], 5.5015643181E-04), 9);
    EXPECT_GE(lre(r.standard_errors[0], 2.7070075241E+00), 9);
    EXPECT_GE(lre(r.standard_errors[1], 7.2668688436E-06), 9);
    EXPECT_GE(lre(r.chi_square, 1.2455138894E-01), 9);
  }
}

TEST(UserModel, OwnDerivativesAndErrors) {
  const std::vector<double> x = {0, 1, 2, 3, 4};
  const std::vector<double> y = {1.1, 2.9, 5.2, 6.8, 9.1};
  CurveOptions o;
  o.p0 = {0, 0};
  const auto r = zel::fit::fit(std::make_shared<Line>(), x, y, o);
  ASSERT_TRUE(zel::fit::converged(r.status)) << r.message;
  // The least-squares line: slope Sxy / Sxx = 19.9 / 10, intercept 5.02 - 2 slope.
  EXPECT_NEAR(r.parameters[0], 1.04, 1e-11);
  EXPECT_NEAR(r.parameters[1], 1.99, 1e-11);
  // Line supplies no names, so the fit numbers the parameters from zero.
  EXPECT_EQ(r.parameter_names[1], "p1");
  // Passes only if call throws std::invalid_argument with text somewhere in its message. Any other
  // exception type leaves the lambda and fails the test.
  const auto expect = [](const char* text, auto call) {
    try {
      call();
      ADD_FAILURE() << "no exception for " << text;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
    }
  };
  expect("fit: p0 is needed", [&] { zel::fit::fit(std::make_shared<Line>(), x, y); });
  expect("fit: p0 must be empty or hold 2 values", [&] {
    CurveOptions bad;
    bad.p0 = {1, 2, 3};
    zel::fit::fit(std::make_shared<Line>(), x, y, bad);
  });
  // o holds a valid two-value p0, which leaves the null model as the only fault in the call.
  expect("fit: model must not be null", [&] { zel::fit::fit(nullptr, x, y, o); });
  expect("no two asymptotes", [&] { r.effective_x(0.5); });
}

}  // namespace
