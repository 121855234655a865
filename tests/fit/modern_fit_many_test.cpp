// fit_many: every row the bits of one fit, whatever the thread count; gaps, bad rows, progress,
// cancellation and size errors.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "zel/fit/fit_many.hpp"

namespace {

using zel::fit::FitOptions;
using zel::fit::FitResult;
using zel::fit::FitStatus;
using zel::fit::Model;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// rows x cols Boltzmann curves with varying centre, width and noise, NaN gaps in some rows,
// one row with an infinity and one with too few points.
struct Block {
  std::size_t rows = 0;
  std::size_t cols = 0;
  std::vector<double> x, Y;
};

Block MakeBlock(std::size_t rows, std::size_t cols, bool perRowX) {
  Block b;
  b.rows = rows;
  b.cols = cols;
  for (std::size_t r = 0; r < rows; ++r) {
    const double rd = static_cast<double>(r);
    const double x0 = -1 + 0.02 * rd;
    const double dx = 0.5 + 0.01 * static_cast<double>(r % 37);
    for (std::size_t c = 0; c < cols; ++c) {
      const double cd = static_cast<double>(c);
      const double x = -5 + 10 * cd / static_cast<double>(cols - 1) + (perRowX ? 0.001 * rd : 0.0);
      if (perRowX || r == 0) b.x.push_back(x);
      double y = 2 + 3 / (1 + std::exp(-(x - x0) / dx)) + 0.05 * std::sin(3.7 * rd + 1.3 * cd);
      if (r % 7 == 3 && c % 4 == 1) y = kNaN;  // gaps
      if (r == 5 && c == 2) y = std::numeric_limits<double>::infinity();
      if (r == 6 && c > 3) y = kNaN;  // 4 points left for 4 parameters
      b.Y.push_back(y);
    }
  }
  return b;
}

bool SameBits(const FitResult& a, const FitResult& b) {
  return a.status == b.status && a.iterations == b.iterations &&
         std::memcmp(a.parameters.data(), b.parameters.data(), sizeof a.parameters) == 0 &&
         std::memcmp(a.covariance.data(), b.covariance.data(), sizeof a.covariance) == 0 &&
         std::memcmp(&a.chi_square, &b.chi_square, sizeof(double)) == 0 &&
         a.residuals.size() == b.residuals.size() &&
         (a.residuals.empty() || std::memcmp(a.residuals.data(), b.residuals.data(),
                                             a.residuals.size() * sizeof(double)) == 0);
}

TEST(ModernFitMany, EveryRowIsOneFitWhateverTheThreads) {
  for (bool perRowX : {false, true}) {
    const Block b = MakeBlock(130, 21, perRowX);  // 17 blocks of rows: room for 15 threads
    FitOptions omit;
    omit.nan_policy = zel::fit::NanPolicy::omit;
    std::vector<FitResult> serial;
    for (std::size_t r = 0; r < b.rows; ++r) {
      const std::span<const double> x =
          perRowX ? std::span<const double>(b.x).subspan(r * b.cols, b.cols)
                  : std::span<const double>(b.x);
      const auto y = std::span<const double>(b.Y).subspan(r * b.cols, b.cols);
      if (r == 5 || r == 6) {
        EXPECT_THROW(zel::fit::fit(Model::boltzmann, x, y, omit), std::invalid_argument);
        serial.emplace_back();
        continue;
      }
      serial.push_back(zel::fit::fit(Model::boltzmann, x, y, omit));
    }
    for (unsigned threads : {1u, 2u, 15u}) {
      const auto many = zel::fit::fit_many(Model::boltzmann, b.x, b.Y, b.rows, b.cols, {},
                                           {.threads = threads, .progress = {}, .cancel = nullptr});
      ASSERT_EQ(many.size(), b.rows);
      EXPECT_EQ(many[5].status, FitStatus::non_finite_data);
      EXPECT_EQ(many[6].status, FitStatus::too_few_points);
      for (double p : many[6].parameters)
        EXPECT_TRUE(std::isnan(p));
      for (std::size_t r = 0; r < b.rows; ++r) {
        if (r == 5 || r == 6) continue;
        EXPECT_TRUE(zel::fit::converged(many[r].status)) << r << " " << many[r].message;
        EXPECT_TRUE(SameBits(many[r], serial[r])) << "row " << r << " threads " << threads;
      }
    }
  }
}

TEST(ModernFitMany, SharedSigmaAndPerRowSigma) {
  const Block b = MakeBlock(10, 15, false);
  std::vector<double> sigma(b.cols);
  for (std::size_t c = 0; c < b.cols; ++c)
    sigma[c] = 0.05 * (1 + 0.1 * static_cast<double>(c));
  std::vector<double> perRow;
  for (std::size_t r = 0; r < b.rows; ++r)
    perRow.insert(perRow.end(), sigma.begin(), sigma.end());
  FitOptions shared;
  shared.sigma = sigma;
  FitOptions rows;
  rows.sigma = perRow;
  const auto a = zel::fit::fit_many(Model::boltzmann, b.x, b.Y, b.rows, b.cols, shared);
  const auto c = zel::fit::fit_many(Model::boltzmann, b.x, b.Y, b.rows, b.cols, rows);
  for (std::size_t r = 0; r < b.rows; ++r)
    EXPECT_TRUE(SameBits(a[r], c[r])) << r;
}

TEST(ModernFitMany, ProgressAndCancellation) {
  const Block b = MakeBlock(200, 21, false);
  std::vector<std::size_t> seen;
  const auto all = zel::fit::fit_many(Model::boltzmann, b.x, b.Y, b.rows, b.cols, {},
                                      {.threads = 3,
                                       .progress =
                                           [&](std::size_t done, std::size_t total) {
                                             EXPECT_EQ(total, 200u);
                                             seen.push_back(done);
                                             return true;
                                           },
                                       .cancel = nullptr});
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 200u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

  // The callback cancels at once on one thread: the first block is fitted, the rest is not.
  const auto stopped =
      zel::fit::fit_many(Model::boltzmann, b.x, b.Y, b.rows, b.cols, {},
                         {.threads = 1,
                          .progress = [](std::size_t, std::size_t) { return false; },
                          .cancel = nullptr});
  EXPECT_TRUE(zel::fit::converged(stopped[0].status));
  EXPECT_EQ(stopped[199].status, FitStatus::cancelled);
  EXPECT_TRUE(SameBits(stopped[0], all[0]));

  // An exception of the callback reaches the caller once every thread has stopped.
  EXPECT_THROW(zel::fit::fit_many(Model::boltzmann, b.x, b.Y, b.rows, b.cols, {},
                                  {.threads = 4,
                                   .progress = [](std::size_t, std::size_t) -> bool {
                                     throw std::runtime_error("stop");
                                   },
                                   .cancel = nullptr}),
               std::runtime_error);

  const std::atomic<bool> cancel{true};
  const auto none = zel::fit::fit_many(Model::boltzmann, b.x, b.Y, b.rows, b.cols, {},
                                       {.threads = 4, .progress = {}, .cancel = &cancel});
  for (const FitResult& r : none)
    EXPECT_EQ(r.status, FitStatus::cancelled);
}

TEST(ModernFitMany, SizeErrors) {
  const std::vector<double> x(5, 0.0);
  const std::vector<double> Y(10, 0.0);
  EXPECT_THROW(zel::fit::fit_many(Model::boltzmann, x, Y, 3, 5), std::invalid_argument);
  EXPECT_THROW(zel::fit::fit_many(Model::boltzmann, std::vector<double>(4), Y, 2, 5),
               std::invalid_argument);
  EXPECT_THROW(
      zel::fit::fit_many(Model::boltzmann, x, Y, std::numeric_limits<std::size_t>::max(), 5),
      std::invalid_argument);
  FitOptions o;
  const std::vector<double> sigma(3, 1.0);
  o.sigma = sigma;
  EXPECT_THROW(zel::fit::fit_many(Model::boltzmann, x, Y, 2, 5, o), std::invalid_argument);
  EXPECT_TRUE(zel::fit::fit_many(Model::boltzmann, x, {}, 0, 5).empty());
}

}  // namespace
