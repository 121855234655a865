#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "support/near.hpp"
#include "zel/core/exc_zel.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/smoothing/savgol.hpp"

namespace {

using zel_test::Near;
using zel_test::SameBits;

struct Window {
  int np, nl, nr, ld, m;
};

std::vector<double> Savgol(const Window& w) {
  ZELVec<double> c(w.np);
  ZEL::savgol(c, w.np, w.nl, w.nr, w.ld, w.m);
  return std::vector<double>(c.data(), c.data() + c.size());
}

// Weight of offset k, stored at (np - k) mod np.
double Weight(const std::vector<double>& c, int k) {
  const int np = static_cast<int>(c.size());
  return c[static_cast<std::size_t>(((np - k) % np + np) % np)];
}

// Closed-form weights of small windows, in storage order.
TEST(Savgol, WorkedCoefficients) {
  struct Case {
    const char* name;
    Window w;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"quadratic smoothing", {5, 2, 2, 0, 2}, {17 / 35., 12 / 35., -3 / 35., -3 / 35., 12 / 35.}},
      {"first derivative", {5, 2, 2, 1, 2}, {0, -0.1, -0.2, 0.2, 0.1}},
      {"padded slots", {7, 2, 2, 0, 2}, {17 / 35., 12 / 35., -3 / 35., 0, 0, -3 / 35., 12 / 35.}},
      {"moving average", {3, 1, 1, 0, 0}, {1 / 3., 1 / 3., 1 / 3.}},
      {"one-sided window", {4, 0, 3, 0, 1}, {0.7, -0.2, 0.1, 0.4}},
      // ld = m = nl + nr: the k^2 coefficient of the parabola through three points,
      // (f[-1] - 2 f[0] + f[1]) / 2.
      {"interpolating parabola", {3, 1, 1, 2, 2}, {-1, 0.5, 0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = Savgol(c.w);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_TRUE(Near(got[i], c.expected[i], 1e-15)) << "c[" << i << "]";
  }
}

TEST(Savgol, ExactValues) {
  // The 1 x 1 normal matrix [[3]] gives 1/3 itself; padded slots are +0.
  for (const double v : Savgol({3, 1, 1, 0, 0}))
    EXPECT_TRUE(SameBits(v, 1 / 3.));
  const auto padded = Savgol({9, 2, 2, 0, 2});
  for (std::size_t i = 3; i <= 6; ++i)
    EXPECT_TRUE(SameBits(padded[i], 0.0)) << "c[" << i << "]";
}

// sum_k w_k k^q over the window is 1 for q = ld and 0 for every other q <= m: the weights
// return the k^ld coefficient of any polynomial of degree m exactly (to rounding).
TEST(Savgol, ReproducesPolynomialsOfDegreeM) {
  const Window windows[] = {
      {5, 2, 2, 0, 2},     {5, 2, 2, 1, 2},     {25, 12, 12, 0, 4}, {25, 12, 12, 2, 4},
      {4, 0, 3, 0, 1},     {9, 5, 3, 1, 3},     {12, 3, 7, 4, 4},   {11, 3, 7, 0, 6},
      {101, 50, 50, 0, 6}, {101, 50, 50, 3, 6}, {8, 7, 0, 1, 2},    {5, 2, 2, 4, 4},
  };
  for (const Window& w : windows) {
    SCOPED_TRACE(::testing::Message() << "np " << w.np << " nl " << w.nl << " nr " << w.nr << " ld "
                                      << w.ld << " m " << w.m);
    const auto c = Savgol(w);
    for (int q = 0; q <= w.m; ++q) {
      double sum = 0;
      double scale = 0;
      for (int k = -w.nl; k <= w.nr; ++k) {
        const double term = Weight(c, k) * std::pow(k, q);
        sum += term;
        scale += std::fabs(term);
      }
      const double expected = q == w.ld ? 1.0 : 0.0;
      EXPECT_LE(std::fabs(sum - expected), 1e-12 * std::fmax(1.0, scale)) << "q " << q;
    }
  }
}

TEST(Savgol, BadArgumentsFailWithoutTouchingTheOutput) {
  const Window cases[] = {
      {4, 2, 2, 0, 2},              // too few slots
      {0, 0, 0, 0, 0},              // no slot at all
      {5, 2, 2, 3, 2},              // ld > m
      {6, 2, 2, 0, 5},              // m > nl + nr
      {5, -1, 2, 0, 1},             // nl < 0
      {5, 2, -1, 0, 1},             // nr < 0
      {5, 2, 2, -1, 2},             // ld < 0 names no coefficient
      {5, INT_MAX, INT_MAX, 0, 2},  // nl + nr + 1 beyond int
      {INT_MAX, INT_MAX, 1, 0, 0},  // ditto, with the largest np
      {INT_MAX, INT_MIN, 0, 0, 0},  // -nl beyond int
      {5, 1, 1, INT_MIN, INT_MIN},  // m < 0
  };
  for (const Window& w : cases) {
    SCOPED_TRACE(::testing::Message() << "np " << w.np << " nl " << w.nl << " nr " << w.nr << " ld "
                                      << w.ld << " m " << w.m);
    ZELVec<double> c(8);
    for (int i = 0; i < c.size(); ++i)
      c[i] = 7;
    try {
      ZEL::savgol(c, w.np, w.nl, w.nr, w.ld, w.m);
      ADD_FAILURE() << "no exception";
    } catch (const ExcZel& e) {
      EXPECT_EQ(e.GetMessage(), "bad args in savgol");
    }
    for (int i = 0; i < c.size(); ++i)
      EXPECT_EQ(c[i], 7);
  }
}

// A degree that passes the argument test only with a huge window asks for an (m+1)^2 normal
// matrix beyond any allocation; it fails cleanly before the output is touched.
TEST(Savgol, HugeDegreeFailsAllocation) {
  ZELVec<double> c(1);
  c[0] = 7;
  EXPECT_THROW(ZEL::savgol(c, INT_MAX, INT_MAX / 2, INT_MAX / 2, 0, INT_MAX - 1), std::bad_alloc);
  EXPECT_THROW(ZEL::savgol(c, INT_MAX, INT_MAX / 2, INT_MAX / 2, 0, 46340), std::bad_alloc);
  EXPECT_EQ(c[0], 7);
}

}  // namespace
