/*
 * Runs a recursive filter through its life cycle: assigning coefficients, filtering doubles or
 * 32-bit integers, clearing, and moving a saved state into another filter. The first coefficient
 * list weights the inputs, the second weights past outputs, and its leading value divides the
 * result. History carries over from one apply to the next, so a comparison starts from a new,
 * cleared or restored filter. Double results are compared bit for bit, against exactly
 * representable values or a second filter given the same signal.
 */
#include "zel/filter/direct_form.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "support/generators.hpp"
#include "support/near.hpp"

namespace {

using zel::filter::DirectFormFilter;
using Doubles = std::vector<double>;
using Ints = std::vector<std::int32_t>;

// The size check comes first so the loop cannot index past the shorter vector. A failed ASSERT
// leaves only this helper, and the calling test continues.
void ExpectSameBits(const Doubles& actual, const Doubles& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t k = 0; k < actual.size(); ++k)
    ASSERT_TRUE(zel_test::SameBits(actual[k], expected[k])) << "sample " << k;
}

TEST(DirectFormFilter, ClearEqualsFreshAssign) {
  const Doubles a{0.5, -0.25, 0.125, 0.3};
  const Doubles b{1.25, 0.2, -0.1, 0.05};
  const auto x = zel_test::FilterSignal(200, 11);
  DirectFormFilter fresh;
  fresh.assign(a, b);
  const auto expected = fresh.apply(x);
  DirectFormFilter used;
  used.assign(a, b);
  // Leaves a non-zero history behind; without it clear() would have nothing to wipe.
  used.apply(zel_test::FilterSignal(37, 12));
  used.clear();
  ExpectSameBits(used.apply(x), expected);
}

TEST(DirectFormFilter, OrderZeroIsThePureGainWithoutHistory) {
  DirectFormFilter filter;
  // The gain is 3.0 / 2.0 = 1.5.
  filter.assign(Doubles{3.0}, Doubles{2.0});
  EXPECT_EQ(filter.order(), 0u);
  ExpectSameBits(filter.apply(Doubles{1.0, -4.0, 0.0, 1.0}), Doubles{1.5, -6.0, 0.0, 1.5});
  filter.clear();
  // 3 * 1.5 = 4.5 gives 4 and -4.5 gives -4, so rounding is toward zero and not down.
  EXPECT_EQ(filter.apply(Ints{1, 3, -3}), (Ints{1, 4, -4}));
}

TEST(DirectFormFilter, LongerCoefficientArraysAreCutToTheShorter) {
  DirectFormFilter filter;
  // The 9.0 has no partner in the second list. If it were used, the third output would be 9.5
  // instead of 0.5.
  filter.assign(Doubles{1.0, 0.5, 9.0}, Doubles{1.0, -0.5});
  EXPECT_EQ(filter.order(), 1u);
  // out[n] = in[n] + 0.5 in[n-1] + 0.5 out[n-1]
  ExpectSameBits(filter.apply(Doubles{1.0, 0.0, 0.0}), Doubles{1.0, 1.0, 0.5});
}

TEST(DirectFormFilter, EmptyCoefficientsAreRejectedAndKeepTheFilter) {
  DirectFormFilter filter;
  filter.assign(Doubles{2.0}, Doubles{1.0});
  EXPECT_THROW(filter.assign(Doubles{}, Doubles{1.0}), std::invalid_argument);
  EXPECT_THROW(filter.assign(Doubles{1.0}, Doubles{}), std::invalid_argument);
  // 1.5 * 2 = 3 shows that the gain set before the two throws is still in force.
  ExpectSameBits(filter.apply(Doubles{1.5}), Doubles{3.0});
}

TEST(DirectFormFilter, IntegerOutputTruncatesTowardZeroAndSaturates) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct Case {
    double gain;  // the output for an input of 1
    std::int32_t expected;
  };
  // The pairs straddle the limits: 2147483647.75 still truncates into range, while 2147483648.0 is
  // the first value past it and must saturate. NaN maps to 0.
  const Case cases[] = {
      {2.7, 2},
      {-2.7, -2},
      {-0.9, 0},
      {2147483647.0, kMax},
      {2147483647.75, kMax},
      {2147483648.0, kMax},
      {3e9, kMax},
      {inf, kMax},
      {-2147483648.0, kMin},
      {-2147483648.75, kMin},
      {-2147483649.0, kMin},
      {-3e9, kMin},
      {-inf, kMin},
      {nan, 0},
  };
  for (const auto& c : cases) {
    DirectFormFilter filter;
    filter.assign(Doubles{c.gain}, Doubles{1.0});
    EXPECT_EQ(filter.apply(Ints{1}), Ints{c.expected}) << "gain " << zel_test::Digits17(c.gain);
  }
}

}  // namespace

namespace {

TEST(DirectFormFilter, RestoredStateGoesOnBitForBit) {
  const Doubles a{0.5, -0.25, 0.125, 0.3, 0.01, -0.02, 0.03, 0.04, 0.05, 0.06};
  const Doubles b{1.25, 0.2, -0.1, 0.05, 0.01, 0.0, -0.01, 0.02, 0.0, 0.01};
  // Coefficient counts, so the orders are 0, 1, 2 and 9.
  for (const std::size_t count : {1u, 2u, 3u, 10u}) {
    DirectFormFilter original;
    original.assign(Doubles(a.begin(), a.begin() + count), Doubles(b.begin(), b.begin() + count));
    original.apply(zel_test::FilterSignal(33, 4));  // the ring away from its start
    DirectFormFilter restored;
    restored.restore(original.state());
    const auto x = zel_test::FilterSignal(120, 5);
    // Both filters take the same signal here, so the integer check below starts from equal
    // histories.
    ExpectSameBits(restored.apply(x), original.apply(x));
    const Ints ints{7, -9, 2147483647, 0};
    EXPECT_EQ(restored.apply(ints), original.apply(ints)) << count;
  }
}

TEST(DirectFormFilter, RestoreRefusesInconsistentStatesAndKeepsTheFilter) {
  DirectFormFilter f;
  f.assign(Doubles{0.5, 0.5}, Doubles{1.0, -0.5});
  f.apply(Doubles{1.0, 2.0});
  const auto before = f.state();
  // In turn: nothing at all, coefficient lists of unequal length, a history of one value for two
  // coefficients, and a history of two values for one coefficient.
  const DirectFormFilter::State bad[] = {
      {{}, {}, {}},
      {{1.0, 0.5}, {1.0}, {}},
      {{1.0, 0.5}, {1.0, 0.5}, {0.0}},
      {{1.0}, {1.0}, {0.0, 0.0}},
  };
  for (const auto& s : bad)
    EXPECT_THROW(f.restore(s), std::invalid_argument);
  const auto after = f.state();
  EXPECT_EQ(after.a, before.a);
  EXPECT_EQ(after.history, before.history);
}

}  // namespace
