/*
 * Checks how coefficient arrays are laid out in one buffer and scaled to integers. The three
 * wrappers take a vector, call the matching C function and hand back its output, so a case is just
 * a maxvalue, an input and the expected integers. Coefficients are multiplied by maxvalue over the
 * largest magnitude, rounded in the current floating-point mode and fitted to the target width.
 */
#include "zel/filter/coefficient_packing.hpp"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

std::vector<std::int32_t> NormalizeInt(std::int32_t maxvalue, const std::vector<double>& c) {
  // The output starts as -1, a value no case expects, so an entry left unwritten fails the
  // comparison.
  std::vector<std::int32_t> out(c.size(), -1);
  mkfilter_normalize_coeffs_int(static_cast<std::int32_t>(c.size()), maxvalue, c.data(),
                                out.data());
  return out;
}

std::vector<std::int16_t> NormalizeShort(std::int16_t maxvalue, const std::vector<double>& c) {
  std::vector<std::int16_t> out(c.size(), -1);
  mkfilter_normalize_coeffs_short(static_cast<std::int32_t>(c.size()), maxvalue, c.data(),
                                  out.data());
  return out;
}

std::vector<std::int32_t> NormalizeScale(std::int32_t maxvalue, const std::vector<double>& c) {
  std::vector<std::int32_t> out(c.size(), -1);
  mkfilter_normalize_scale_coeffs_int(static_cast<std::int32_t>(c.size()), maxvalue, c.data(),
                                      out.data());
  return out;
}

using Ints = std::vector<std::int32_t>;
using Shorts = std::vector<std::int16_t>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(Packing, LayoutsAndInputsUntouched) {
  const std::vector<double> x{1.5, 2.5, 3.5};
  const std::vector<double> y{-1, -2, -3};
  std::vector<double> out(6, 0.0);
  mkfilter_coef_in_one_set(3, x.data(), y.data(), out.data());
  EXPECT_EQ(out, (std::vector<double>{1.5, 2.5, 3.5, -1, -2, -3}));
  std::vector<double> scaled(5, 0.0);
  // With a count of 2 the third entries stay out, and the scale takes slot 0, so 2 * 2 + 1 = 5
  // entries are filled.
  mkfilter_scale_coef_in_one_set(2, 0.25, x.data(), y.data(), scaled.data());
  EXPECT_EQ(scaled, (std::vector<double>{0.25, 1.5, 2.5, -1, -2}));
  EXPECT_EQ(x, (std::vector<double>{1.5, 2.5, 3.5}));
  EXPECT_EQ(y, (std::vector<double>{-1, -2, -3}));
}

TEST(Normalize, LargestMagnitudeBecomesMaxvalue) {
  struct Case {
    std::int32_t maxvalue;
    std::vector<double> coeffs;
    Ints expected;
  };
  // For {-4, 1, 3} the factor is 10 / 4 = 2.5, giving -10, 2.5 and 7.5 before rounding. A negative
  // maxvalue flips the signs, and kMin times -1 is one more than int32 can hold.
  const Case cases[] = {
      {1000, {0.5, -0.25, 0.125}, {1000, -500, 250}},
      {10, {1.0, 0.25}, {10, 2}},           // 2.5 ties to even
      {10, {1.0, 0.75}, {10, 8}},           // 7.5 ties to even
      {10, {-4.0, 1.0, 3.0}, {-10, 2, 8}},  // 2.5 -> 2, 7.5 -> 8
      {7, {2.0, -2.0, 1.0}, {7, -7, 4}},    // the first of equal magnitudes, 3.5 -> 4
      {-100, {0.5, -0.25}, {-100, 50}},
      {kMin, {-1.0, 0.5}, {kMax, kMin / 2}},  // 2^31 saturates
  };
  for (const Case& c : cases)
    EXPECT_EQ(NormalizeInt(c.maxvalue, c.coeffs), c.expected);
}

TEST(Normalize, NoPositiveMaximumGivesZeros) {
  EXPECT_EQ(NormalizeInt(1000, {0.0, -0.0, 0.0}), (Ints{0, 0, 0}));
  EXPECT_EQ(NormalizeInt(1000, {kNaN, kNaN}), (Ints{0, 0}));
  EXPECT_EQ(NormalizeShort(32767, {kNaN, 0.0}), (Shorts{0, 0}));
  // A NaN among finite values converts to 0; an infinite maximum leaves only NaN and 0 quotients.
  EXPECT_EQ(NormalizeInt(1000, {kNaN, 0.5, -1.0}), (Ints{0, 500, -1000}));
  EXPECT_EQ(NormalizeInt(1000, {kInf, 0.5}), (Ints{0, 0}));
}

TEST(Normalize, SixteenBits) {
  EXPECT_EQ(NormalizeShort(10, {1.0, 0.25, -0.75}), (Shorts{10, 2, -8}));
  // -32768 * -1 = 32768 does not fit: the low 16 bits give -32768.
  EXPECT_EQ(NormalizeShort(-32768, {-1.0, 0.5}), (Shorts{-32768, -16384}));
}

TEST(Normalize, RoundingFollowsTheCurrentMode) {
  const int saved = std::fegetround();
  // Upward, 2.5 becomes 3 and -7.5 becomes -7. The mode is restored before the comparison, so
  // neither it nor later tests run with upward rounding.
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  const Ints up = NormalizeInt(10, {1.0, 0.25, -0.75});
  std::fesetround(saved);
  EXPECT_EQ(up, (Ints{10, 3, -7}));
}

TEST(NormalizeScale, LeadingScaleIsNotNormalised) {
  // The first entry is only multiplied by maxvalue, 0.5 * 1000 = 500, and takes no part in the
  // search for the maximum, which is 2.0 here.
  EXPECT_EQ(NormalizeScale(1000, {0.5, 2.0, -1.0}), (Ints{500, 1000, -500}));
  EXPECT_EQ(NormalizeScale(1000, {3.0}), (Ints{3000}));
  EXPECT_EQ(NormalizeScale(1000, {1e10, 1.0}), (Ints{kMax, 1000}));
  EXPECT_EQ(NormalizeScale(1000, {-1e10, 0.0}), (Ints{kMin, 0}));
  EXPECT_EQ(NormalizeScale(1000, {kNaN, 0.25}), (Ints{0, 1000}));
}

}  // namespace
