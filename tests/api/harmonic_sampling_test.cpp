#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "support/capture.hpp"
#include "support/near.hpp"
#include "zel/api/optimal_harmonic_sampling.hpp"

namespace {

using ZelLibNet::COptimalHarmonicSampling;

constexpr double kTwoPi = 6.283185307179586;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

/// The base grid position of index i out of n intervals; index n is 2 pi itself.
double GridX(int i, int n) {
  return i == n ? kTwoPi : static_cast<double>(i) * (kTwoPi / static_cast<double>(n));
}

TEST(FindOptimalSampling, WorkedCases) {
  zel_test::AssertionRecorder asserts;
  struct Case {
    const char* name;
    double amplitude, phase, shift, precision;
    int n;
    std::vector<int> kept;  // grid indices
  };
  const Case cases[] = {
      // Pass 1 keeps point 1 (deviation 1) and drops point 2 (deviation ~1e-16); pass 2 drops
      // nothing.
      {"quarter grid", 1, 0, 0, 0.5, 4, {0, 1, 3, 4}},
      {"quarter grid shifted", 1, 0, 10, 0.5, 4, {0, 1, 3, 4}},
      {"zero precision keeps all", 1, 0, 0, 0, 8, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"negative precision keeps all", 1, 0.3, 2, -1, 8, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"NaN precision keeps all", 1, 0, 0, kNaN, 8, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"coarse precision keeps the ends", 1.5, 0.7, -3, 3.01, 16, {0, 16}},
      {"NaN amplitude keeps all", kNaN, 0, 0, 1, 4, {0, 1, 2, 3, 4}},
      // Six passes; the walk from the left makes the result asymmetric about pi.
      {"hundred intervals", 1, 0, 0, 0.1, 100, {0, 16, 24, 32, 64, 72, 80, 100}},
      {"two intervals", 1, 0.5, 0, 3, 2, {0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = COptimalHarmonicSampling::FindOptimalSampling(c.amplitude, c.phase, c.shift,
                                                                 c.precision, c.n);
    ASSERT_EQ(s.X.size(), c.kept.size());
    ASSERT_EQ(s.Y.size(), c.kept.size());
    for (std::size_t k = 0; k < c.kept.size(); ++k) {
      const int i = c.kept[k];
      EXPECT_TRUE(zel_test::SameBits(s.X[k], GridX(i, c.n))) << "X[" << k << "]";
      // The closing point repeats the value at 0.
      const double expected =
          c.shift + std::sin(GridX(i == c.n ? 0 : i, c.n) + c.phase) * c.amplitude;
      EXPECT_TRUE(zel_test::SameBits(s.Y[k], expected)) << "Y[" << k << "]";
    }
    EXPECT_TRUE(zel_test::SameBits(s.Amplitude(), c.amplitude));
    EXPECT_TRUE(zel_test::SameBits(s.Phase(), c.phase));
    EXPECT_TRUE(zel_test::SameBits(s.Baseline(), c.shift));
    EXPECT_TRUE(zel_test::SameBits(s.Precision(), c.precision));
  }
  EXPECT_EQ(asserts.count(), 1u);  // N = 2
}

TEST(FindOptimalSampling, QuarterGridValues) {
  const auto s = COptimalHarmonicSampling::FindOptimalSampling(1, 0, 10, 0.5, 4);
  EXPECT_TRUE(zel_test::VectorNear(s.X, {0, kTwoPi / 4, 3 * kTwoPi / 4, kTwoPi}, 1e-15));
  EXPECT_TRUE(zel_test::VectorNear(s.Y, {10, 11, 9, 10}, 1e-15));
}

TEST(FindOptimalSampling, FewerThanOneIntervalIsOne) {
  for (const int n : {1, 0, -1, -1000, INT_MIN}) {
    zel_test::AssertionRecorder asserts;
    const auto s = COptimalHarmonicSampling::FindOptimalSampling(2, 0.5, 1, 0.1, n);
    EXPECT_EQ(asserts.count(), 1u) << n;
    const double y0 = 1 + std::sin(0.5) * 2;
    ASSERT_EQ(s.X.size(), 2u) << n;
    EXPECT_TRUE(zel_test::SameBits(s.X[0], 0)) << n;
    EXPECT_TRUE(zel_test::SameBits(s.X[1], kTwoPi)) << n;
    EXPECT_TRUE(zel_test::SameBits(s.Y[0], y0)) << n;
    EXPECT_TRUE(zel_test::SameBits(s.Y[1], y0)) << n;
  }
}

TEST(FindOptimalSampling, UncountableGridIsRefused) {
  zel_test::AssertionRecorder asserts;
  EXPECT_THROW(COptimalHarmonicSampling::FindOptimalSampling(1, 0, 0, 0.1, INT_MAX),
               std::bad_alloc);
}

// A fine grid: the kept points are grid points in ascending order from 0 to 2 pi, and with a
// tight precision the chords through them stay close to the sinusoid at every grid point.
TEST(FindOptimalSampling, FineGridKeepsAnAscendingSubset) {
  const int n = 10000;
  const double precision = 1e-4;
  const auto s = COptimalHarmonicSampling::FindOptimalSampling(3, 1.1, 0.5, precision, n);
  ASSERT_GE(s.X.size(), 3u);
  EXPECT_LT(s.X.size(), static_cast<std::size_t>(n / 10));
  EXPECT_TRUE(zel_test::SameBits(s.X.front(), 0));
  EXPECT_TRUE(zel_test::SameBits(s.X.back(), kTwoPi));
  EXPECT_TRUE(zel_test::SameBits(s.Y.back(), s.Y.front()));
  double worst = 0;
  std::size_t k = 0;
  for (int i = 0; i <= n; ++i) {
    const double x = GridX(i, n);
    while (s.X[k + 1] < x)
      ++k;
    ASSERT_LT(k + 1, s.X.size());
    if (i < n && x == s.X[k]) {
      EXPECT_TRUE(zel_test::SameBits(s.Y[k], 0.5 + std::sin(x + 1.1) * 3)) << i;
    }
    const double chord = (s.Y[k + 1] - s.Y[k]) / (s.X[k + 1] - s.X[k]) * (x - s.X[k]) + s.Y[k];
    worst = std::fmax(worst, std::fabs(chord - (0.5 + std::sin(x + 1.1) * 3)));
  }
  // Windows widen over the passes, so the final chords are not bound by the precision itself,
  // but they stay close to it.
  EXPECT_LT(worst, 2 * precision);
}

}  // namespace
