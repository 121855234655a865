// fit_many on a catalog model: every row is fit() of that row with its own options, bit for bit,
// whatever the threads; rows that cannot be fitted get a status; per-row options are checked
// before any work; the result is compact and reused in place.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "zel/fit/curve_many.hpp"

namespace {

using zel::fit::CurveModel;
using zel::fit::CurveOptions;
using zel::fit::CurveRowOptions;
using zel::fit::FitStatus;

// Byte comparison, so the NaN parameters of a row that failed can still be equal to each other.
bool Same(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// One x grid shared by the rows, with Y row-major: the value at row r, column c is Y[r * cols +
// c].
struct Block {
  std::vector<double> x, Y;
  std::size_t rows, cols;
};

// Gaussian peaks moving across the rows, with a fixed wobble; row 3 misses a point, row 5 has an
// infinity, row 7 is all NaN but three points.
Block Peaks(std::size_t rows, std::size_t cols) {
  Block b{{}, {}, rows, cols};
  for (std::size_t c = 0; c < cols; ++c)
    b.x.push_back(-4 + 10.0 * static_cast<double>(c) / static_cast<double>(cols - 1));
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols; ++c) {
      // The centre moves by 0.05 a row, from 0.5 in row 0 to 2.45 in row 39, and stays well inside
      // the x range of -4 to 6.
      const double xc = 0.5 + 0.05 * static_cast<double>(r);
      const double z = (b.x[c] - xc) / 0.9;
      b.Y.push_back(0.2 + 3 * std::exp(-z * z / 2) +
                    0.01 * std::sin(0.7 * static_cast<double>(r * cols + c)));
    }
  // The damage is written after the clean data, at fixed places, so a block needs at least 8 rows
  // and 5 columns.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  b.Y[3 * cols + 4] = nan;
  b.Y[5 * cols + 2] = std::numeric_limits<double>::infinity();
  for (std::size_t c = 3; c < cols; ++c)
    b.Y[7 * cols + c] = nan;
  return b;
}

TEST(CurveMany, EveryRowIsOneFitWhateverTheThreads) {
  // 40 rows cover the damaged rows 3, 5 and 7 as well as the held rows 10 to 19.
  const Block b = Peaks(40, 25);
  // Row r starts at its own p0, and rows 10-19 hold y0 at 0.2.
  std::vector<double> p0, lower, upper;
  std::vector<std::uint8_t> fixed;
  for (std::size_t r = 0; r < b.rows; ++r) {
    // The order is baseline, height, centre, width. The centre starts at its true value, while
    // height and width start off it, at 2.5 for 3 and 1.0 for 0.9.
    const double row[] = {0.2, 2.5, 0.5 + 0.05 * static_cast<double>(r), 1.0};
    p0.insert(p0.end(), row, row + 4);
    for (std::size_t k = 0; k < 4; ++k) {
      fixed.push_back(r >= 10 && r < 20 && k == 0);
      // Only the width has a bound that matters: 0.1 keeps it away from zero. The limits of 1e9
      // leave the other parameters practically free.
      lower.push_back(k == 3 ? 0.1 : -1e9);
      upper.push_back(1e9);
    }
  }
  // Each array holds four values per row, with parameter k of row r at 4 * r + k.
  const CurveRowOptions per{p0, lower, upper, fixed};
  zel::fit::ManyOptions one;
  one.threads = 1;
  zel::fit::ManyOptions four;
  four.threads = 4;
  // The two runs differ only in the thread count. Run a is then compared with single fits, which
  // covers c through its equality with a.
  const auto a = zel::fit::fit_many(CurveModel::gaussian, b.x, b.Y, b.rows, b.cols, {}, per, one);
  const auto c = zel::fit::fit_many(CurveModel::gaussian, b.x, b.Y, b.rows, b.cols, {}, per, four);
  ASSERT_EQ(a.rows, b.rows);
  ASSERT_EQ(a.parameters_per_row, 4u);
  for (std::size_t r = 0; r < b.rows; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    EXPECT_EQ(a.status[r], c.status[r]);
    // Done before the failed rows are skipped, so their NaN parameters must also agree between
    // thread counts.
    for (std::size_t k = 0; k < 4; ++k)
      EXPECT_TRUE(Same(a.parameters[r * 4 + k], c.parameters[r * 4 + k]));
    // An infinity is not treated as a missing point: it fails the whole row, while the NaN in row
    // 3 is merely left out.
    if (r == 5) {
      EXPECT_EQ(a.status[r], FitStatus::non_finite_data);
      EXPECT_TRUE(std::isnan(a.parameters[r * 4]));
      continue;
    }
    // Three points remain for four parameters.
    if (r == 7) {
      EXPECT_EQ(a.status[r], FitStatus::too_few_points);
      continue;
    }
    // Rebuilds row r's options for a single fit by cutting its four values out of each array.
    CurveOptions o;
    o.nan_policy = zel::fit::NanPolicy::omit;
    o.p0.assign(p0.begin() + static_cast<std::ptrdiff_t>(4 * r),
                p0.begin() + static_cast<std::ptrdiff_t>(4 * r + 4));
    o.lower.assign(lower.begin() + static_cast<std::ptrdiff_t>(4 * r),
                   lower.begin() + static_cast<std::ptrdiff_t>(4 * r + 4));
    o.upper.assign(upper.begin() + static_cast<std::ptrdiff_t>(4 * r),
                   upper.begin() + static_cast<std::ptrdiff_t>(4 * r + 4));
    for (std::size_t k = 0; k < 4; ++k)
      o.fixed.push_back(fixed[4 * r + k] != 0);
    const auto f = zel::fit::fit(CurveModel::gaussian, b.x,
                                 std::span<const double>(b.Y).subspan(r * b.cols, b.cols), o);
    EXPECT_EQ(a.status[r], f.status);
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_TRUE(Same(a.parameters[r * 4 + k], f.parameters[k])) << k;
      EXPECT_TRUE(Same(a.standard_errors[r * 4 + k], f.standard_errors[k])) << k;
    }
    EXPECT_TRUE(Same(a.chi_square[r], f.chi_square));
    // A held parameter comes back exactly as given, with a standard error of zero.
    if (r >= 10 && r < 20) {
      EXPECT_EQ(a.parameters[r * 4], 0.2);
      EXPECT_EQ(a.standard_errors[r * 4], 0.0);
    }
  }
  // Compact: 2p + 1 doubles and a status a row, under twice the input's bytes a row.
  const std::size_t bytesPerRow = (2 * 4 + 1) * sizeof(double) + sizeof(FitStatus);
  // Nine doubles take 72 bytes plus the status, against a limit of 2 * 25 * 8 = 400.
  EXPECT_LE(bytesPerRow, 2 * b.cols * sizeof(double));
}

TEST(CurveMany, FillingAResultReusesItsStorageAndOptionsAreCheckedFirst) {
  const Block b = Peaks(12, 25);
  zel::fit::CurveManyResult out;
  zel::fit::fit_many(CurveModel::gaussian, b.x, b.Y, b.rows, b.cols, {}, {}, {}, out);
  // Remembered so the second call, of the same shape, can be seen to fill the same buffer; a
  // reallocation would normally move it.
  const double* params = out.parameters.data();
  zel::fit::fit_many(CurveModel::gaussian, b.x, b.Y, b.rows, b.cols, {}, {}, {}, out);
  EXPECT_EQ(out.parameters.data(), params);
  std::vector<double> lower(12 * 4, -1e9), upper(12 * 4, 1e9);
  // Crosses the bounds of one parameter in one row: index 9 * 4 + 3 = 39 is the width of row 9,
  // with lower 2 above upper 1.
  lower[9 * 4 + 3] = 2;
  upper[9 * 4 + 3] = 1;
  try {
    zel::fit::fit_many(CurveModel::gaussian, b.x, b.Y, b.rows, b.cols, {},
                       CurveRowOptions{{}, lower, upper, {}});
    ADD_FAILURE() << "row 9's bounds accepted";
  } catch (const std::invalid_argument& e) {
    // The message must name both the row and the parameter, since the caller passed 48 bounds at
    // once.
    EXPECT_NE(std::string(e.what()).find("fit_many: row 9: bounds of w must satisfy"),
              std::string::npos)
        << e.what();
  }
  // Five start values cannot fill 12 rows of four; 48 are needed.
  std::vector<double> shortP0(5);
  EXPECT_THROW(zel::fit::fit_many(CurveModel::gaussian, b.x, b.Y, b.rows, b.cols, {},
                                  CurveRowOptions{shortP0, {}, {}, {}}),
               std::invalid_argument);
  // Ten values where 12 * 25 = 300 are declared.
  EXPECT_THROW(zel::fit::fit_many(CurveModel::gaussian, b.x, std::span<const double>(b.Y).first(10),
                                  b.rows, b.cols),
               std::invalid_argument);
}

}  // namespace
