#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/near.hpp"
#include "zel/core/exc_zel.hpp"
#include "zel/regression/moment.hpp"

namespace {

using zel_test::Near;
using zel_test::SameBits;

struct Moments {
  double ave = -1, adev = -1, sdev = -1, var = -1, skew = -1, curt = -1;
};

// Copies `values` into a ZELVec and runs moment; returns the message of an ExcZel, else "".
std::string RunMoment(const std::vector<double>& values, Moments& m) {
  ZELVec<double> data(static_cast<int>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i)
    data[static_cast<int>(i)] = values[i];
  try {
    ZEL::moment(data, m.ave, m.adev, m.sdev, m.var, m.skew, m.curt);
  } catch (const ExcZel& e) {
    return e.GetMessage();
  }
  return {};
}

TEST(Moment, WorkedSamples) {
  // Hand-computed: mean, mean |d|, sum d^2/(n-1), skew = sum d^3/(n var sdev),
  // curt = sum d^4/(n var^2) - 3.
  struct Case {
    std::vector<double> data;
    double ave, adev, var, sdev, skew, curt;
  };
  const Case cases[] = {
      {{1, 2, 3, 4}, 2.5, 1, 5.0 / 3, 1.2909944487358056, 0, -2.0775},
      {{1, 2}, 1.5, 0.5, 0.5, 0.7071067811865476, 0, -2.75},
      {{1, 2, 3, 10}, 4, 3, 50.0 / 3, 4.0824829046386302, 0.66136223055, -1.7454},
  };
  for (const Case& c : cases) {
    Moments m;
    ASSERT_EQ(RunMoment(c.data, m), "");
    EXPECT_TRUE(Near(m.ave, c.ave, 1e-15));
    EXPECT_TRUE(Near(m.adev, c.adev, 1e-15));
    EXPECT_TRUE(Near(m.var, c.var, 1e-15));
    EXPECT_TRUE(Near(m.sdev, c.sdev, 1e-15));
    EXPECT_TRUE(Near(m.skew, c.skew, 1e-11));
    EXPECT_TRUE(Near(m.curt, c.curt, 1e-4));
  }
  // Exact forms of the fourth case: sum d^4 = 81+16+1+1296 = 1394, curt = 1394/(4 (50/3)^2) - 3;
  // sum d^3 = -27-8-1+216 = 180, skew = 180/(4 (50/3) sqrt(50/3)).
  Moments m;
  ASSERT_EQ(RunMoment({1, 2, 3, 10}, m), "");
  EXPECT_TRUE(Near(m.curt, 1394.0 / (4 * (50.0 / 3) * (50.0 / 3)) - 3, 1e-14));
  EXPECT_TRUE(Near(m.skew, 180.0 / (4 * (50.0 / 3) * std::sqrt(50.0 / 3)), 1e-14));
}

TEST(Moment, TooFewValuesWriteNothing) {
  for (const auto& values : {std::vector<double>{5}, std::vector<double>{}}) {
    Moments m;
    EXPECT_EQ(RunMoment(values, m), "n must be at least 2 in moment");
    for (const double v : {m.ave, m.adev, m.sdev, m.var, m.skew, m.curt})
      EXPECT_EQ(v, -1);
  }
}

TEST(Moment, ZeroVarianceFailsAfterWritingTheFirstFour) {
  Moments m;
  EXPECT_EQ(RunMoment({3, 3, 3}, m), "No skew/kurtosis when variance = 0 (in moment)");
  EXPECT_TRUE(SameBits(m.ave, 3.0));
  EXPECT_TRUE(SameBits(m.adev, 0.0));
  EXPECT_TRUE(SameBits(m.var, 0.0));
  EXPECT_TRUE(SameBits(m.sdev, 0.0));
  EXPECT_TRUE(SameBits(m.skew, 0.0));
  EXPECT_TRUE(SameBits(m.curt, 0.0));

  // The mean of three 0.1 rounds to 0.10000000000000002: every deviation is the same non-zero
  // d, and the correction makes the variance exactly 0. skew and curt keep the raw sums.
  Moments r;
  EXPECT_EQ(RunMoment({0.1, 0.1, 0.1}, r), "No skew/kurtosis when variance = 0 (in moment)");
  EXPECT_TRUE(SameBits(r.ave, 0.10000000000000002));
  const double d = 0.1 - r.ave;
  ASSERT_NE(d, 0);
  EXPECT_TRUE(SameBits(r.var, 0.0));
  EXPECT_TRUE(SameBits(r.sdev, 0.0));
  EXPECT_TRUE(SameBits(r.adev, (std::fabs(d) + std::fabs(d) + std::fabs(d)) / 3));
  EXPECT_TRUE(SameBits(r.skew, d * d * d + d * d * d + d * d * d));
  EXPECT_TRUE(SameBits(r.curt, d * d * d * d + d * d * d * d + d * d * d * d));
}

TEST(Moment, NaNVarianceIsNotAnError) {
  Moments m;
  EXPECT_EQ(RunMoment({1, std::nan(""), 3}, m), "");
  EXPECT_TRUE(std::isnan(m.var));
  EXPECT_TRUE(std::isnan(m.skew));
  EXPECT_TRUE(std::isnan(m.curt));
}

}  // namespace
