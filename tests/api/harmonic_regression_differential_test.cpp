// CZelFitNet::HarmonicRegression and HarmonicRegressionForSampledSignal against the plain
// reference regression, bit for bit in every field of the report, or with the same failure.

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/capture.hpp"
#include "support/differential.hpp"
#include "support/generators.hpp"
#include "support/reference/harmonic_regression.hpp"
#include "zel/api/harmonic_regression_result_net.hpp"
#include "zel/api/zel_fit_net.hpp"
#include "zel/core/exc_zel.hpp"

namespace {

using zel_test::SameBitsOrNaNAs;
using zel_test::reference::HarmonicRegressionReport;
using ZelLibNet::CHarmonicRegressionResultNet;
using ZelLibNet::CZelFitNet;

/// The failure text of f, translated or not, or "" when it returns.
template <typename F>
std::string FailureOf(F f) {
  try {
    f();
  } catch (const ExcZel& e) {
    return e.GetMessage();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

void ExpectSameReport(const CHarmonicRegressionResultNet& r, const HarmonicRegressionReport& e,
                      const std::string& d) {
  EXPECT_EQ(r.SampleSize, e.sample_size) << d;
  EXPECT_TRUE(SameBitsOrNaNAs(r.Estimates, e.estimates, d + ": Estimates"));
  EXPECT_TRUE(
      SameBitsOrNaNAs(r.TotalSumOfSquares, e.total_sum_of_squares, d + ": TotalSumOfSquares"));
  EXPECT_TRUE(SameBitsOrNaNAs(r.ChiSqr, e.chi_sqr, d + ": ChiSqr"));
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j)
      EXPECT_TRUE(SameBitsOrNaNAs(r.CovMatrix(i, j), e.cov_matrix[i][j],
                                  d + ": CovMatrix " + std::to_string(i) + std::to_string(j)));
  EXPECT_TRUE(SameBitsOrNaNAs(r.StdError(), e.std_error, d + ": StdError"));
  EXPECT_TRUE(SameBitsOrNaNAs(r.TStatistic(), e.t_statistic, d + ": TStatistic"));
  EXPECT_TRUE(SameBitsOrNaNAs(r.PValue(), e.p_value, d + ": PValue"));
  EXPECT_TRUE(SameBitsOrNaNAs(r.FStat, e.f_stat, d + ": FStat"));
  EXPECT_TRUE(SameBitsOrNaNAs(r.FStatPValue, e.f_stat_p_value, d + ": FStatPValue"));
}

/// Runs the public call and the reference on (X, Y, period): the same report, or failures whose
/// texts agree (the public one carries the translation prefix where the core error is translated).
void ExpectSameOutcome(const std::function<CHarmonicRegressionResultNet()>& call,
                       const std::vector<double>& X, const std::vector<double>& Y, double period,
                       const std::string& d) {
  const std::string expected_failure =
      FailureOf([&] { (void)zel_test::reference::HarmonicRegression(X, Y, period); });
  const std::string failure = FailureOf(call);
  if (!expected_failure.empty() || !failure.empty()) {
    ASSERT_FALSE(expected_failure.empty()) << d << ": the library failed with " << failure;
    ASSERT_GE(failure.size(), expected_failure.size()) << d << ": " << failure;
    EXPECT_EQ(failure.substr(failure.size() - expected_failure.size()), expected_failure) << d;
    return;
  }
  ExpectSameReport(call(), zel_test::reference::HarmonicRegression(X, Y, period), d);
}

// Both entry points over sizes from the smallest with a report to beyond the tall-matrix limit.
TEST(HarmonicRegressionDifferential, BothEntryPoints) {
  std::mt19937_64 gen(24);
  for (const int n : {2, 3, 4, 10, 250, 4100, 30000})
    for (const int period : {2, 5, 50, 1000}) {
      const std::vector<double> xs = zel_test::MakeAbscissae(n, zel_test::Abscissae::kUniform, gen);
      const std::vector<double> ys = zel_test::HarmonicSignal(xs, period, gen);
      std::vector<double> samples(ys.size());
      for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<double>(i);
      const std::string d = "n = " + std::to_string(n) + ", period " + std::to_string(period);
      ExpectSameOutcome([&] { return CZelFitNet::HarmonicRegression(xs, ys, period); }, xs, ys,
                        period, d);
      ExpectSameOutcome([&] { return CZelFitNet::HarmonicRegressionForSampledSignal(ys, period); },
                        samples, ys, period, d + ", sampled");
    }
}

// The failures: a non-finite abscissa or a zero period fails the decomposition (untranslated), a
// constant Y fails moment (translated).
TEST(HarmonicRegressionDifferential, Failures) {
  zel_test::AssertionRecorder asserts;  // the zero period fails the debug assertion
  std::mt19937_64 gen(31);
  struct Case {
    const char* name;
    double bad_x;
    double period;
    bool constant_y;
  };
  const Case cases[] = {{"infinite X", std::numeric_limits<double>::infinity(), 5, false},
                        {"NaN X", std::numeric_limits<double>::quiet_NaN(), 5, false},
                        {"zero period", 1.0, 0.0, false},
                        {"constant Y", 1.0, 5, true}};
  for (const Case& c : cases) {
    std::vector<double> xs = zel_test::MakeAbscissae(40, zel_test::Abscissae::kUniform, gen);
    std::vector<double> ys = zel_test::HarmonicSignal(xs, 5, gen);
    xs[7] = c.bad_x;
    if (c.constant_y) ys.assign(ys.size(), 2.5);
    ExpectSameOutcome([&] { return CZelFitNet::HarmonicRegression(xs, ys, c.period); }, xs, ys,
                      c.period, c.name);
    EXPECT_NE(FailureOf([&] { return CZelFitNet::HarmonicRegression(xs, ys, c.period); }), "")
        << c.name;
  }
}

}  // namespace
