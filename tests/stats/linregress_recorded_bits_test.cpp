// One recorded hash of the plain references of linregress, weighted_linregress and moments, so
// that a change of the compiler, of Boost.Math or of the platform's arithmetic shows even where
// the library and the reference would move together.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/bit_hash.hpp"
#include "support/reference/stats_linregress.hpp"
#include "support/valgrind.hpp"

namespace {

namespace reference = zel_test::reference;
using zel::stats::Alternative;

// Sizes 2 ... 40 and 600, 3000 (a sample of 256 points, several leaves) of x_i = 1e6 + (0.37 i
// - 1.3 (i mod 5)) / 1024, y_i = 1e3 + 0.25 (x_i - 1e6) + ((7919 i mod 13) - 6) / 8 and sigma_i
// = 0.5 + 0.25 (i mod 4), formed by basic operations only, so the inputs are the same everywhere.
// Each size adds the line for every alternative, the weighted line (both scalings) and the
// moments of y. Recorded from the reference, which the differential test holds equal to the
// library and test_linregress.py to exact rational arithmetic.
TEST(LinregressRecordedBits, ReferenceOverAFixedFamilyOfSizes) {
  // The p-values come through long double, which valgrind evaluates in double.
  if (zel_test::UnderValgrind()) GTEST_SKIP() << "long double is double under valgrind";
  zel_test::BitHash hash;
  std::vector<std::size_t> sizes;
  for (std::size_t n = 2; n <= 40; ++n)
    sizes.push_back(n);
  sizes.push_back(600);
  sizes.push_back(3000);
  for (std::size_t n : sizes) {
    std::vector<double> x, y, sigma;
    for (std::size_t i = 0; i < n; ++i) {
      const double k = static_cast<double>(i);
      x.push_back(1e6 + (0.37 * k - 1.3 * static_cast<double>(i % 5)) / 1024);
      y.push_back(1e3 + 0.25 * (x.back() - 1e6) +
                  static_cast<double>(static_cast<int>(7919 * i % 13) - 6) / 8.0);
      sigma.push_back(0.5 + 0.25 * static_cast<double>(i % 4));
    }
    for (Alternative alt : {Alternative::TwoSided, Alternative::Less, Alternative::Greater}) {
      const auto r = reference::linregress(x, y, alt);
      for (double v :
           {r.slope, r.intercept, r.rvalue, r.pvalue, r.slope_stderr, r.intercept_stderr})
        hash.Add(v);
    }
    if (n < 3) continue;
    for (bool absolute : {false, true}) {
      const auto w = reference::weighted_linregress(x, y, sigma, absolute);
      for (double v : {w.slope, w.intercept, w.rvalue, w.pvalue, w.slope_stderr, w.intercept_stderr,
                       w.covariance, w.chi_square})
        hash.Add(v);
    }
    const auto m = reference::moments(y);
    for (double v : {m.mean, m.adev, m.sdev, m.var, m.skew, m.kurtosis})
      hash.Add(v);
  }
  EXPECT_EQ(hash.Value(), 0xcbf2c8c94ac9b4a6ULL) << std::hex << hash.Value();
}

}  // namespace
