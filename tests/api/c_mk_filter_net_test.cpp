#include "zel/api/c_mk_filter_net.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "support/capture.hpp"
#include "support/near.hpp"
#include "zel/api/mk_filter_net.hpp"

#include "support/counting_allocator.hpp"

namespace {

using Qor::ZelLib::CMkFilterNet;
using Qor::ZelLib::EnFilterTypeNet;
using Qor::ZelLib::mkFilterNet;
using Qor::ZelLib::detail::DirectFormFilter;

// The difference equation step by step, with history arrays shifted after every sample and an
// unconditional division by b[0]: the literal form the ring-buffer kernel must reproduce.
class ShiftingReference {
 public:
  ShiftingReference(std::vector<double> a, std::vector<double> b)
      : a_(std::move(a)), b_(std::move(b)), in_(a_.size() - 1), out_(a_.size() - 1) {}

  double Step(double x) {
    const std::size_t m = a_.size() - 1;
    double acc = x * a_[0];
    for (std::size_t j = 0; j < m; ++j)
      acc = (a_[j + 1] * in_[j] + acc) - b_[j + 1] * out_[j];
    acc = acc / b_[0];
    for (std::size_t j = m; j-- > 1;) {
      in_[j] = in_[j - 1];
      out_[j] = out_[j - 1];
    }
    if (m > 0) {
      in_[0] = x;
      out_[0] = acc;
    }
    return acc;
  }

 private:
  std::vector<double> a_, b_, in_, out_;
};

struct CoefficientSet {
  const char* name;
  std::vector<double> a;
  std::vector<double> b;
};

// Hand-made sets: every order the ring must wrap at, b[0] = 1 (division skipped) and b[0] != 1.
std::vector<CoefficientSet> HandMadeSets() {
  std::mt19937_64 rng(20261222);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<CoefficientSet> sets;
  for (const std::size_t m : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 16u}) {
    for (const double b0 : {1.0, 1.7}) {
      CoefficientSet s{"random", std::vector<double>(m + 1), std::vector<double>(m + 1)};
      s.b[0] = b0;
      for (std::size_t k = 0; k <= m; ++k)
        s.a[k] = u(rng);
      // sum |b[k]| < b[0] keeps the recursion stable over long runs.
      for (std::size_t k = 1; k <= m; ++k)
        s.b[k] = u(rng) * 0.9 / static_cast<double>(m);
      sets.push_back(s);
    }
  }
  return sets;
}

std::vector<double> RandomSignal(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1000.0, 1000.0);
  std::vector<double> x(n);
  for (auto& v : x)
    v = u(rng);
  return x;
}

TEST(DirectFormFilter, RingBufferEqualsShiftingReferenceBitForBit) {
  const auto x = RandomSignal(3000, 7);
  for (const auto& set : HandMadeSets()) {
    SCOPED_TRACE(testing::Message() << "M = " << set.a.size() - 1 << ", b0 = " << set.b[0]);
    DirectFormFilter filter;
    filter.Assign(set.a, set.b);
    ASSERT_EQ(filter.Order(), set.a.size() - 1);
    ShiftingReference ref(set.a, set.b);
    // Blocks of uneven lengths, including an empty one, so the ring position carries across calls.
    std::size_t i = 0;
    for (const std::size_t len : {1u, 0u, 2u, 17u, 1000u, 1980u}) {
      const std::vector<double> block(x.begin() + static_cast<std::ptrdiff_t>(i),
                                      x.begin() + static_cast<std::ptrdiff_t>(i + len));
      const auto y = filter.Apply(block);
      ASSERT_EQ(y.size(), len);
      for (std::size_t k = 0; k < len; ++k)
        ASSERT_TRUE(zel_test::SameBits(y[k], ref.Step(block[k]))) << "sample " << i + k;
      i += len;
    }
  }
}

TEST(DirectFormFilter, IntegerAndDoubleBlocksShareOneHistory) {
  // A second-order section; int32 blocks between double blocks must see the same history.
  const std::vector<double> a{0.25, 0.5, 0.25};
  const std::vector<double> b{1.0, -0.6, 0.2};
  DirectFormFilter filter;
  filter.Assign(a, b);
  ShiftingReference ref(a, b);
  std::mt19937_64 rng(3);
  std::uniform_int_distribution<std::int32_t> u(-100000, 100000);
  for (int block = 0; block < 6; ++block) {
    if (block % 2 == 0) {
      const auto x = RandomSignal(50, static_cast<std::uint64_t>(block));
      const auto y = filter.Apply(x);
      for (std::size_t k = 0; k < x.size(); ++k)
        ASSERT_TRUE(zel_test::SameBits(y[k], ref.Step(x[k])));
    } else {
      std::vector<std::int32_t> x(50);
      for (auto& v : x)
        v = u(rng);
      const auto y = filter.Apply(x);
      for (std::size_t k = 0; k < x.size(); ++k)
        ASSERT_EQ(y[k], static_cast<std::int32_t>(ref.Step(static_cast<double>(x[k]))));
    }
  }
}

TEST(DirectFormFilter, ClearEqualsFreshAssign) {
  const CoefficientSet set{"M = 3", {0.5, -0.25, 0.125, 0.3}, {1.25, 0.2, -0.1, 0.05}};
  const auto x = RandomSignal(200, 11);
  DirectFormFilter fresh;
  fresh.Assign(set.a, set.b);
  const auto expected = fresh.Apply(x);
  DirectFormFilter used;
  used.Assign(set.a, set.b);
  used.Apply(RandomSignal(37, 12));
  used.Clear();
  const auto y = used.Apply(x);
  ASSERT_EQ(y.size(), expected.size());
  for (std::size_t k = 0; k < y.size(); ++k)
    ASSERT_TRUE(zel_test::SameBits(y[k], expected[k]));
}

TEST(DirectFormFilter, OrderZeroIsThePureGainWithoutHistory) {
  DirectFormFilter filter;
  filter.Assign({3.0}, {2.0});
  EXPECT_EQ(filter.Order(), 0u);
  const auto y = filter.Apply(std::vector<double>{1.0, -4.0, 0.0, 1.0});
  const std::vector<double> expected{1.5, -6.0, 0.0, 1.5};
  for (std::size_t k = 0; k < y.size(); ++k)
    EXPECT_TRUE(zel_test::SameBits(y[k], expected[k]));
  filter.Clear();
  EXPECT_EQ(filter.Apply(std::vector<std::int32_t>{1, 3, -3}),
            (std::vector<std::int32_t>{1, 4, -4}));
}

TEST(DirectFormFilter, EmptyCoefficientsAreRejected) {
  DirectFormFilter filter;
  EXPECT_THROW(filter.Assign({}, {1.0}), std::invalid_argument);
  EXPECT_THROW(filter.Assign({1.0}, {}), std::invalid_argument);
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
    filter.Assign({c.gain}, {1.0});
    EXPECT_EQ(filter.Apply(std::vector<std::int32_t>{1}), std::vector<std::int32_t>{c.expected})
        << "gain " << zel_test::Digits17(c.gain);
  }
}

std::vector<std::int32_t> RandomIntegers(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<std::int32_t> u(-100000, 100000);
  std::vector<std::int32_t> x(n);
  for (auto& v : x)
    v = u(rng);
  return x;
}

void ExpectSameBits(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t k = 0; k < actual.size(); ++k)
    ASSERT_TRUE(zel_test::SameBits(actual[k], expected[k])) << "sample " << k;
}

// SetLowPass(Butterworth, 2, 0, 100, 1000): alpha1 = 0.1.
class ButterworthLowPass : public testing::Test {
 protected:
  void SetUp() override { filter.SetLowPass(EnFilterTypeNet::Butterworth, 2, 0, 100, 1000); }
  CMkFilterNet filter;
};

TEST_F(ButterworthLowPass, UnitStepResponse) {
  const auto y = filter.Apply(std::vector<double>(5, 1.0));
  EXPECT_TRUE(
      zel_test::VectorNear(y, {0.0674553, 0.2794659, 0.5613995, 0.7961258, 0.9480308}, 6e-8));
}

TEST_F(ButterworthLowPass, IntegerStepTruncatesTowardZero) {
  EXPECT_EQ(filter.Apply(std::vector<std::int32_t>(5, 1000)),
            (std::vector<std::int32_t>{67, 279, 561, 796, 948}));
  // The negative step truncates toward zero as well, not toward minus infinity.
  filter.Reset();
  EXPECT_EQ(filter.Apply(std::vector<std::int32_t>(5, -1000)),
            (std::vector<std::int32_t>{-67, -279, -561, -796, -948}));
}

TEST_F(ButterworthLowPass, TwoBlocksEqualOneBlock) {
  const auto x = RandomSignal(1000, 5);
  CMkFilterNet whole;
  whole.SetLowPass(EnFilterTypeNet::Butterworth, 2, 0, 100, 1000);
  const auto expected = whole.Apply(x);
  auto y = filter.Apply(std::vector<double>(x.begin(), x.begin() + 377));
  const auto rest = filter.Apply(std::vector<double>(x.begin() + 377, x.end()));
  y.insert(y.end(), rest.begin(), rest.end());
  ExpectSameBits(y, expected);
}

TEST_F(ButterworthLowPass, ResetAndNewSetUpEqualAFreshObject) {
  const auto x = RandomSignal(300, 6);
  CMkFilterNet fresh;
  fresh.SetLowPass(EnFilterTypeNet::Butterworth, 2, 0, 100, 1000);
  const auto expected = fresh.Apply(x);

  filter.Apply(RandomSignal(41, 7));
  filter.Reset();
  ExpectSameBits(filter.Apply(x), expected);

  // A set-up replaces the coefficients and clears the history too.
  filter.SetHighPass(EnFilterTypeNet::Chebyshev, 3, -0.5, 100, 1000);
  filter.Apply(RandomSignal(41, 8));
  filter.SetLowPass(EnFilterTypeNet::Butterworth, 2, 0, 100, 1000);
  ExpectSameBits(filter.Apply(x), expected);
}

TEST_F(ButterworthLowPass, EmptyBlocksReturnEmptyAndKeepTheHistory) {
  const auto x = RandomSignal(40, 9);
  CMkFilterNet reference;
  reference.SetLowPass(EnFilterTypeNet::Butterworth, 2, 0, 100, 1000);
  reference.Apply(x);
  const auto expected = reference.Apply(x);

  filter.Apply(x);
  EXPECT_TRUE(filter.Apply(std::vector<double>{}).empty());
  EXPECT_TRUE(filter.Apply(std::vector<std::int32_t>{}).empty());
  ExpectSameBits(filter.Apply(x), expected);
}

TEST_F(ButterworthLowPass, IntegerAndDoubleBlocksShareOneHistory) {
  // The double history of an int32 block is that of the same values as doubles.
  const auto xi = RandomIntegers(60, 10);
  const std::vector<double> xd(xi.begin(), xi.end());
  const auto tail = RandomSignal(60, 11);
  CMkFilterNet reference;
  reference.SetLowPass(EnFilterTypeNet::Butterworth, 2, 0, 100, 1000);
  const auto head = reference.Apply(xd);
  const auto expected = reference.Apply(tail);

  const auto yi = filter.Apply(xi);
  ASSERT_EQ(yi.size(), head.size());
  for (std::size_t k = 0; k < yi.size(); ++k)
    EXPECT_EQ(yi[k], static_cast<std::int32_t>(head[k])) << "sample " << k;
  ExpectSameBits(filter.Apply(tail), expected);
}

TEST_F(ButterworthLowPass, IntegerOutputsSaturateBeyondTheInt32Range) {
  // The step response overshoots by about 4%, so a full-scale step leaves the int32 range.
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  for (const std::int32_t level : {kMax, kMin}) {
    SCOPED_TRACE(testing::Message() << "step " << level);
    CMkFilterNet doubles;
    doubles.SetLowPass(EnFilterTypeNet::Butterworth, 2, 0, 100, 1000);
    const auto yd = doubles.Apply(std::vector<double>(12, static_cast<double>(level)));
    filter.Reset();
    const auto yi = filter.Apply(std::vector<std::int32_t>(12, level));
    int saturated = 0;
    for (std::size_t k = 0; k < yi.size(); ++k) {
      if (std::fabs(yd[k]) >= 2147483648.0) {
        ++saturated;
        EXPECT_EQ(yi[k], level) << "sample " << k;
      } else {
        EXPECT_EQ(yi[k], static_cast<std::int32_t>(yd[k])) << "sample " << k;
      }
    }
    EXPECT_GT(saturated, 0);
  }
}

// A literal run of the design's own coefficients: a set-up must yield exactly that recursion,
// with M one less than the designer's count.
struct SetUpCase {
  const char* name;
  void (*setUp)(CMkFilterNet&);
  const char* code;
  double value;
  const char* pass;
  int order;
  double alpha1;
  double alpha2;
  int count;
};

const SetUpCase kSetUps[] = {
    {"Butterworth low-pass 2",
     [](CMkFilterNet& f) { f.SetLowPass(EnFilterTypeNet::Butterworth, 2, 0, 100, 1000); }, "Bu", 0,
     "Lp", 2, 0.1, 0.0, 3},
    {"Bessel high-pass 4",
     [](CMkFilterNet& f) { f.SetHighPass(EnFilterTypeNet::Bessel, 4, 0, 50, 1000); }, "Be", 0, "Hp",
     4, 0.05, 0.0, 5},
    {"Chebyshev low-pass 5",
     [](CMkFilterNet& f) { f.SetLowPass(EnFilterTypeNet::Chebyshev, 5, -0.5, 120, 1000); }, "Ch",
     -0.5, "Lp", 5, 0.12, 0.0, 6},
    {"Butterworth band-stop 2",
     [](CMkFilterNet& f) { f.SetBandstop(EnFilterTypeNet::Butterworth, 2, 0, 100, 200, 1000); },
     "Bu", 0, "Bs", 2, 0.1, 0.2, 5},
    {"Butterworth band-stop 6",
     [](CMkFilterNet& f) { f.SetBandstop(EnFilterTypeNet::Butterworth, 6, 0, 100, 200, 1000); },
     "Bu", 0, "Bs", 6, 0.1, 0.2, 13},
    {"resonator band-stop, any order",
     [](CMkFilterNet& f) { f.SetBandstop(EnFilterTypeNet::Resonator, 4, 10, 100, 100, 1000); },
     "Re", 10, "Bs", 4, 0.1, 0.1, 3},
    {"order 0",
     [](CMkFilterNet& f) { f.SetLowPass(EnFilterTypeNet::Butterworth, 0, 0, 100, 1000); }, "Bu", 0,
     "Lp", 0, 0.1, 0.0, 1},
};

TEST(CMkFilterNet, SetUpRunsTheDesignedRecursion) {
  const auto x = RandomSignal(500, 13);
  for (const auto& c : kSetUps) {
    SCOPED_TRACE(c.name);
    std::vector<double> a;
    std::vector<double> b;
    ASSERT_EQ(mkFilterNet::mkfilter(c.code, c.value, c.pass, c.order, c.alpha1, c.alpha2, a, b),
              c.count);
    ShiftingReference ref(a, b);
    std::vector<double> expected;
    for (const double v : x)
      expected.push_back(ref.Step(v));

    CMkFilterNet filter;
    c.setUp(filter);
    ExpectSameBits(filter.Apply(x), expected);
  }
}

TEST(CMkFilterNet, BeforeSetUpApplyThrowsAndResetDoesNothing) {
  CMkFilterNet filter;
  filter.Reset();
  EXPECT_THROW(filter.Apply(std::vector<double>{1.0}), std::logic_error);
  EXPECT_THROW(filter.Apply(std::vector<std::int32_t>{1}), std::logic_error);
  EXPECT_THROW(filter.Apply(std::vector<double>{}), std::logic_error);
  filter.SetLowPass(EnFilterTypeNet::Butterworth, 2, 0, 100, 1000);
  EXPECT_TRUE(zel_test::Near(filter.Apply(std::vector<double>{1.0})[0], 0.0674553, 6e-8));
}

TEST(CMkFilterNet, UnknownFilterTypeAssertsAndDesignsTheEmptyFilter) {
  const auto x = RandomSignal(20, 14);
  zel_test::AssertionRecorder recorder;
  zel_test::StderrCapture capture;
  CMkFilterNet filter;
  filter.SetLowPass(static_cast<EnFilterTypeNet>(7), 3, 0, 100, 1000);
  capture.Take();
  EXPECT_EQ(recorder.count(), 1u);
  // The empty design is the gain 1 with no history.
  ExpectSameBits(filter.Apply(x), x);
  EXPECT_EQ(filter.Apply(std::vector<std::int32_t>{5, -7}), (std::vector<std::int32_t>{5, -7}));
  filter.Reset();
  ExpectSameBits(filter.Apply(x), x);
}

TEST(CMkFilterNet, ResonatorWithoutABandIsTheEmptyFilter) {
  const auto x = RandomSignal(20, 15);
  for (const bool high : {false, true}) {
    CMkFilterNet filter;
    zel_test::StderrCapture capture;
    if (high) {
      filter.SetHighPass(EnFilterTypeNet::Resonator, 2, 10, 100, 1000);
    } else {
      filter.SetLowPass(EnFilterTypeNet::Resonator, 2, 10, 100, 1000);
    }
    EXPECT_EQ(capture.Take().rfind("mkfilter: ", 0), 0u);
    ExpectSameBits(filter.Apply(x), x);
  }
}

TEST(CMkFilterNet, NaNCoefficientsGiveNaNOrZeroOutputs) {
  // A positive Chebyshev ripple makes every coefficient NaN.
  CMkFilterNet filter;
  zel_test::StderrCapture capture;
  filter.SetLowPass(EnFilterTypeNet::Chebyshev, 3, 0.5, 100, 1000);
  capture.Take();
  for (const double y : filter.Apply(RandomSignal(10, 16)))
    EXPECT_TRUE(std::isnan(y));
  EXPECT_EQ(filter.Apply(std::vector<std::int32_t>{1, 2, 3}), (std::vector<std::int32_t>{0, 0, 0}));
}

// A set-up that throws part way leaves the object as it was: for every k, the k-th allocation of
// the set-up fails, and the object must then filter exactly as an untouched copy does (same
// coefficients, same history), until k is large enough for the set-up to succeed.
TEST(CMkFilterNet, FailedSetUpLeavesTheObjectAsItWas) {
  struct Case {
    const char* name;
    void (*setUp)(CMkFilterNet&);
  };
  const Case cases[] = {
      {"low-pass of a higher order",
       [](CMkFilterNet& f) { f.SetLowPass(EnFilterTypeNet::Chebyshev, 7, -0.5, 120, 1000); }},
      {"high-pass of a lower order",
       [](CMkFilterNet& f) { f.SetHighPass(EnFilterTypeNet::Bessel, 1, 0, 50, 1000); }},
      {"band-stop",
       [](CMkFilterNet& f) { f.SetBandstop(EnFilterTypeNet::Butterworth, 6, 0, 100, 200, 1000); }}};
  const auto warm = RandomSignal(37, 17);
  const auto x = RandomSignal(200, 18);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMkFilterNet configured;
    configured.SetBandstop(EnFilterTypeNet::Butterworth, 2, 0, 100, 200, 1000);
    configured.Apply(warm);  // a history that a corrupted set-up would lose

    bool succeeded = false;
    long k = 0;
    for (; !succeeded && k < 100; ++k) {
      SCOPED_TRACE(testing::Message() << "failing allocation " << k);
      CMkFilterNet probe = configured;
      try {
        zel_test::AllocationFailure failure(k);
        c.setUp(probe);
        succeeded = true;
      } catch (const std::bad_alloc&) {
        CMkFilterNet untouched = configured;
        ExpectSameBits(probe.Apply(x), untouched.Apply(x));
        EXPECT_EQ(probe.Apply(std::vector<std::int32_t>{1000, -1000}),
                  untouched.Apply(std::vector<std::int32_t>{1000, -1000}));
      }
    }
    ASSERT_TRUE(succeeded);
    EXPECT_GT(k, 1) << "the set-up allocated nothing, so nothing was tested";
    // The set-up that finally went through is the one a fresh object makes.
    CMkFilterNet probe = configured;
    c.setUp(probe);
    CMkFilterNet fresh;
    c.setUp(fresh);
    ExpectSameBits(probe.Apply(x), fresh.Apply(x));
  }
}

}  // namespace
