// fit_many with every row's statistics: row(r) is the CurveFitResult of fit() on that row, field
// for field and bit for bit, for models of several sizes and any number of threads.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "zel/fit/curve_many.hpp"

namespace {

using zel::fit::CurveFitResult;
using zel::fit::CurveModel;
using zel::fit::FitStatus;

// Compares bytes, so NaNs with the same pattern match and +0 differs from -0, the reverse of what
// == gives. The sizes are tested first, which keeps memcmp inside both buffers.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}
bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A model with a family of curves: f gives y at x for row r, so each row has a different answer,
// and x0 to x1 is the range sampled.
struct Case {
  CurveModel model;
  double (*f)(double x, double r);
  double x0, x1;
};

// The models have five, five and two parameters, so the per-row blocks of parameters and
// covariance change size between cases. The lambdas capture nothing, which lets them convert to
// the plain function pointer in Case.
const Case kCases[] = {
    {CurveModel::richards,
     [](double x, double r) { return 1 + 4 / std::pow(1 + std::pow(x / (3 + 0.1 * r), 2.5), 0.7); },
     0.2, 12},
    {CurveModel::exponential_decay2,
     [](double x, double r) {
       return 0.3 + 2 * std::exp(-x / 0.8) + (1 + 0.05 * r) * std::exp(-x / 4);
     },
     0, 15},
    {CurveModel::michaelis_menten, [](double x, double r) { return (5 + r) * x / (2 + x); }, 0.1,
     20},
};

TEST(CurveManyFull, EveryRowIsTheFitOfThatRow) {
  constexpr std::size_t kRows = 24, kCols = 30;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(zel::fit::to_string(c.model)));
    std::vector<double> x, Y;
    for (std::size_t j = 0; j < kCols; ++j)
      x.push_back(c.x0 + (c.x1 - c.x0) * static_cast<double>(j) / (kCols - 1));
    // Y is row-major: point j of row r sits at r * kCols + j. The sine adds a repeatable wobble of
    // 0.02, so the rows are not exact curves and the run needs no random seed.
    for (std::size_t r = 0; r < kRows; ++r)
      for (std::size_t j = 0; j < kCols; ++j)
        Y.push_back(c.f(x[j], static_cast<double>(r)) +
                    0.02 * std::sin(1.3 * static_cast<double>(r * kCols + j)));
    // Row 2 must then be fitted on its other 29 points.
    Y[2 * kCols + 7] = nan;  // a hole
    // Only columns 0 and 1 survive in row 5, which is too few even for the two-parameter model.
    for (std::size_t j = 2; j < kCols; ++j)
      Y[5 * kCols + j] = nan;  // too few points
    zel::fit::CurveRowOptions per;
    // Without this flag the result keeps no per-row statistics and row() throws, as the last test
    // checks.
    per.full = true;
    // Five threads do not divide 24 rows evenly, so the work cannot be split into equal shares.
    for (const unsigned threads : {1u, 5u}) {
      zel::fit::ManyOptions many;
      many.threads = threads;
      const auto m = zel::fit::fit_many(c.model, x, Y, kRows, kCols, {}, per, many);
      ASSERT_TRUE(m.full);
      for (std::size_t r = 0; r < kRows; ++r) {
        SCOPED_TRACE("row " + std::to_string(r) + ", threads " + std::to_string(threads));
        const CurveFitResult g = m.row(r);
        // The failed row is checked on its own and skipped: its parameters are NaN and it has no
        // residuals to compare.
        if (r == 5) {
          EXPECT_EQ(g.status, FitStatus::too_few_points);
          EXPECT_TRUE(std::isnan(g.parameters[0]));
          EXPECT_TRUE(g.residuals.empty());
          continue;
        }
        zel::fit::CurveOptions o;
        // Lets the single fit drop the NaN in row 2, matching how fit_many treats that hole.
        o.nan_policy = zel::fit::NanPolicy::omit;
        const auto f =
            zel::fit::fit(c.model, x, std::span<const double>(Y).subspan(r * kCols, kCols), o);
        EXPECT_EQ(g.status, f.status);
        EXPECT_EQ(g.message, f.message);
        EXPECT_EQ(g.model, f.model);
        EXPECT_TRUE(SameBits(g.parameters, f.parameters));
        EXPECT_TRUE(SameBits(g.standard_errors, f.standard_errors));
        EXPECT_TRUE(SameBits(g.covariance, f.covariance));
        EXPECT_TRUE(SameBits(g.correlation, f.correlation));
        EXPECT_TRUE(SameBits(g.ci_lower, f.ci_lower));
        EXPECT_TRUE(SameBits(g.ci_upper, f.ci_upper));
        EXPECT_TRUE(SameBits(g.residuals, f.residuals));
        // The scalars are compared by bits as well, so a statistic that is the same NaN on both
        // sides passes, where EXPECT_EQ would fail.
        for (const auto& [a, b] : {std::pair{g.chi_square, f.chi_square},
                                   {g.initial_chi_square, f.initial_chi_square},
                                   {g.reduced_chi_square, f.reduced_chi_square},
                                   {g.chi_square_pvalue, f.chi_square_pvalue},
                                   {g.r_squared, f.r_squared},
                                   {g.adjusted_r_squared, f.adjusted_r_squared},
                                   {g.aic, f.aic},
                                   {g.bic, f.bic}})
          EXPECT_TRUE(SameBits(a, b)) << a << " vs " << b;
        EXPECT_EQ(g.points, f.points);
        EXPECT_EQ(g.degrees_of_freedom, f.degrees_of_freedom);
        EXPECT_EQ(g.iterations, f.iterations);
        EXPECT_EQ(g.evaluations, f.evaluations);
        EXPECT_EQ(g.fixed, f.fixed);
        // The row predicts with the model's own pass.
        const double at[] = {x[3]};
        EXPECT_TRUE(SameBits(g.predict(at).y[0], f.predict(at).y[0]));
      }
    }
  }
}

// Leaves the row options at their defaults, so the result is the compact one.
TEST(CurveManyFull, ACompactResultHasNoRows) {
  std::vector<double> x{1, 2, 3, 4, 5, 6}, Y{1, 2, 3, 4, 5, 6.5};
  const auto m = zel::fit::fit_many(CurveModel::power_law, x, Y, 1, 6);
  EXPECT_FALSE(m.full);
  EXPECT_TRUE(m.covariance.empty());
  EXPECT_TRUE(m.residuals.empty());
  // Row 0 exists but its statistics were not kept, hence invalid_argument. Row 1 is past the only
  // row, and that is reported as out_of_range even though the result is compact too.
  EXPECT_THROW((void)m.row(0), std::invalid_argument);
  EXPECT_THROW((void)m.row(1), std::out_of_range);
}

}  // namespace
