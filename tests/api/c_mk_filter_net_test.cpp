/*
 * Exercises CMkFilterNet as a stateful recursive filter: a set-up call installs coefficients and
 * clears the history, and each Apply continues from where the previous one stopped. Many tests run
 * a second filter object or a reference recursion beside the one under test and compare bit for
 * bit, so a slip in either coefficients or history shows. The ButterworthLowPass fixture hands its
 * tests a newly configured filter, while the other tests configure their own. The later tests
 * cover use before set-up, codes that yield no design, NaN coefficients and a set-up interrupted
 * by a failed allocation.
 */
#include "zel/api/c_mk_filter_net.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/capture.hpp"
#include "support/generators.hpp"
#include "support/near.hpp"
#include "support/reference/filter_direct_form.hpp"
#include "zel/api/mk_filter_net.hpp"
#include "zel/filter/mkfilter.hpp"

#include "support/counting_allocator.hpp"

namespace {

using Qor::ZelLib::CMkFilterNet;
using Qor::ZelLib::EnFilterTypeNet;
using Qor::ZelLib::mkFilterNet;

using zel_test::FilterSignal;
using zel_test::reference::DirectFormReference;

std::vector<double> RandomSignal(std::size_t n, std::uint64_t seed) {
  return FilterSignal(n, seed);
}

// The ASSERT macros return from this helper alone, so a mismatch stops the comparison at the first
// differing sample while the calling test runs on.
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

// The values hold only for a filter that starts with an empty history, which the fixture provides.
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
  // -67.4553 must become -67, where rounding down would give -68. Without the Reset above, the
  // tail of the positive step would be added to these outputs.
  EXPECT_EQ(filter.Apply(std::vector<std::int32_t>(5, -1000)),
            (std::vector<std::int32_t>{-67, -279, -561, -796, -948}));
}

TEST_F(ButterworthLowPass, TwoBlocksEqualOneBlock) {
  const auto x = RandomSignal(1000, 5);
  CMkFilterNet whole;
  whole.SetLowPass(EnFilterTypeNet::Butterworth, 2, 0, 100, 1000);
  const auto expected = whole.Apply(x);
  // The cut at 377 leaves blocks of 377 and 623 samples. The second block starts correctly only if
  // the first left its last inputs and outputs in the history.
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

  // These 41 samples fill the history first; on an untouched filter the Reset would have nothing
  // to clear and the check would prove nothing.
  filter.Apply(RandomSignal(41, 7));
  filter.Reset();
  ExpectSameBits(filter.Apply(x), expected);

  // A set-up replaces the coefficients and clears the history too.
  filter.SetHighPass(EnFilterTypeNet::Chebyshev, 3, -0.5, 100, 1000);
  // Both the coefficients and the history now belong to another filter, so the next set-up has to
  // replace the two of them to match the fresh object.
  filter.Apply(RandomSignal(41, 8));
  filter.SetLowPass(EnFilterTypeNet::Butterworth, 2, 0, 100, 1000);
  ExpectSameBits(filter.Apply(x), expected);
}

TEST_F(ButterworthLowPass, EmptyBlocksReturnEmptyAndKeepTheHistory) {
  const auto x = RandomSignal(40, 9);
  CMkFilterNet reference;
  reference.SetLowPass(EnFilterTypeNet::Butterworth, 2, 0, 100, 1000);
  reference.Apply(x);
  // The expected block is the second pass over x, which begins with the history left by the first.
  // An empty block that cleared or shifted the history would therefore change the result.
  const auto expected = reference.Apply(x);

  filter.Apply(x);
  EXPECT_TRUE(filter.Apply(std::vector<double>{}).empty());
  EXPECT_TRUE(filter.Apply(std::vector<std::int32_t>{}).empty());
  ExpectSameBits(filter.Apply(x), expected);
}

TEST_F(ButterworthLowPass, IntegerAndDoubleBlocksShareOneHistory) {
  // The double history of an int32 block is that of the same values as doubles.
  const auto xi = zel_test::FilterIntegers(60, 10);
  const std::vector<double> xd(xi.begin(), xi.end());
  const auto tail = RandomSignal(60, 11);
  CMkFilterNet reference;
  reference.SetLowPass(EnFilterTypeNet::Butterworth, 2, 0, 100, 1000);
  // The reference takes the integers as doubles, so its history holds unrounded outputs when the
  // tail begins.
  const auto head = reference.Apply(xd);
  const auto expected = reference.Apply(tail);

  const auto yi = filter.Apply(xi);
  ASSERT_EQ(yi.size(), head.size());
  // Each integer output is the double output truncated. The tail check below then shows that this
  // truncation stays out of the history, since feeding truncated outputs back would alter the
  // tail.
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
    // The same fixture filter serves both levels, so the first step has to be cleared before the
    // second starts.
    filter.Reset();
    const auto yi = filter.Apply(std::vector<std::int32_t>(12, level));
    int saturated = 0;
    for (std::size_t k = 0; k < yi.size(); ++k) {
      // The threshold is 2^31. A positive output between 2147483647 and 2^31 still truncates to
      // the largest int32, so it belongs in the other branch, and an output of exactly -2^31
      // equals the lowest int32 in either branch. Beyond the range the cast in the other branch
      // would be undefined, so the expected value there is the level itself.
      if (std::fabs(yd[k]) >= 2147483648.0) {
        ++saturated;
        EXPECT_EQ(yi[k], level) << "sample " << k;
      } else {
        EXPECT_EQ(yi[k], static_cast<std::int32_t>(yd[k])) << "sample " << k;
      }
    }
    // Guards against an empty success: if no double output left the range, saturation would not
    // have been tested.
    EXPECT_GT(saturated, 0);
  }
}

// A literal run of the design's own coefficients: a set-up must yield exactly that recursion,
// with M one less than the designer's count.
struct SetUpCase {
  // One set-up call paired with the arguments that make the public designer produce the same
  // filter. The two must be kept in step by hand: code, value, pass and order mirror the call's
  // type, value, method and order.
  const char* name;
  void (*setUp)(CMkFilterNet&);
  const char* code;
  double value;
  const char* pass;
  int order;
  // Frequency divided by the sampling rate, so 120 at 1000 gives 0.12. The low-pass and high-pass
  // rows leave alpha2 at 0.
  double alpha1;
  double alpha2;
  // Coefficients per vector. In these rows it is order + 1 for low-pass and high-pass and 2 *
  // order + 1 for band-stop, so order 6 gives 13; the resonator gives 3 although its order is 4.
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
    // A fatal check, because a and b feed the reference recursion next and a wrong count would
    // make that comparison meaningless.
    ASSERT_EQ(mkFilterNet::mkfilter(c.code, c.value, c.pass, c.order, c.alpha1, c.alpha2, a, b),
              c.count);
    DirectFormReference ref(a, b);
    const std::vector<double> expected = ref.run(x);

    // A new object for each row starts with an empty history, as the reference does.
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
  // An empty block must throw as well, so the missing set-up has to be noticed before any early
  // return for empty input.
  EXPECT_THROW(filter.Apply(std::vector<double>{}), std::logic_error);
  filter.SetLowPass(EnFilterTypeNet::Butterworth, 2, 0, 100, 1000);
  // The output is the first value of the unit step response, which shows that the rejected calls
  // above left nothing in the history.
  EXPECT_TRUE(zel_test::Near(filter.Apply(std::vector<double>{1.0})[0], 0.0674553, 6e-8));
}

// Every code combination that designs nothing, through the core designer, the public one and
// the filter object: exactly one "mkfilter: " line naming what was wrong, the empty design
// (count 1, xcoeffs = ycoeffs = {1}; the object then passes its input unchanged), and from the
// object the failed assertions listed.
TEST(DesignsOfNothing, OneLineNamingTheCodesAndTheEmptyDesign) {
  using Check = std::function<bool()>;
  // The three factories below return deferred checks, so that nothing runs until the loop has its
  // recorder and stderr capture in place.
  const auto core = [](const char* f, const char* p) -> Check {
    return [=] {
      double x[65];
      double y[65];
      return ::mkfilter(f, -0.5, p, 3, 0.1, 0.2, x, y) == 1 && x[0] == 1 && y[0] == 1;
    };
  };
  // Takes std::string, not const char*, so that codes with embedded NULs reach the designer at
  // full length.
  const auto pub = [](std::string f, std::string p) -> Check {
    return [=] {
      std::vector<double> x;
      std::vector<double> y;
      const int n = mkFilterNet::mkfilter(f, -0.5, p, 3, 0.1, 0.2, x, y);
      return n == 1 && x == std::vector<double>{1} && y == std::vector<double>{1};
    };
  };
  const auto object = [](void (*setUp)(CMkFilterNet&)) -> Check {
    return [=] {
      CMkFilterNet filter;
      setUp(filter);
      // The double block runs before the integer one, so the pass-through is also checked with
      // samples already in the history.
      const auto x = RandomSignal(20, 14);
      const auto y = filter.Apply(x);
      bool same = y.size() == x.size();
      for (std::size_t k = 0; same && k < x.size(); ++k)
        same = zel_test::SameBits(y[k], x[k]);
      return same &&
             filter.Apply(std::vector<std::int32_t>{5, -7}) == std::vector<std::int32_t>{5, -7};
    };
  };
  const std::string unknown_enum = "CMkFilterNet: unknown EnFilterTypeNet value";
  const auto gives_no_design = [](const char* method, int value) {
    return std::string("CMkFilterNet::") + method + ": EnFilterTypeNet value " +
           std::to_string(value) + " gives no design; the filter passes its input unchanged";
  };
  // Expects text already escaped and shortened as the message prints it, not the raw code.
  const auto unknown = [](const std::string& quoted) {
    return "mkfilter: unknown filter type \"" + quoted + "\"; the design is empty\n";
  };
  const auto not_a_design = [](const std::string& f, const std::string& p) {
    return "mkfilter: filter type \"" + f + "\" with pass type \"" + p +
           "\" is not a design; the design is empty\n";
  };
  struct Case {
    const char* name;
    Check run;
    std::string line;
    std::vector<std::string> assertions;
  };
  // The strings with a NUL are built with an explicit length, since a plain literal would stop at
  // the NUL and become the valid code "Bu" or "Lp". The messages show how codes are quoted: a NUL
  // as \0, a tab as \x09, and 60 characters cut to 48 plus "...". Enumeration values outside the
  // known set reach the designer as an empty code, and they raise two assertions where the
  // resonator rows raise one.
  const Case cases[] = {
      {"core, misspelled family", core("Butterworth", "Lp"), unknown("Butterworth"), {}},
      {"public, misspelled family", pub("Butterworth", "Lp"), unknown("Butterworth"), {}},
      {"public, family in lower case", pub("bu", "Bs"), unknown("bu"), {}},
      {"public, empty family", pub("", "Hp"), unknown(""), {}},
      {"public, family with an embedded NUL",
       pub(std::string("Bu\0x", 4), "Lp"),
       unknown("Bu\\0x"),
       {}},
      {"public, family of a NUL after the code",
       pub(std::string("Bu\0", 3), "Lp"),
       unknown("Bu\\0"),
       {}},
      {"public, pass code with an embedded NUL",
       pub("Bu", std::string("Lp\0", 3)),
       not_a_design("Bu", "Lp\\0"),
       {}},
      {"public, family with a control byte", pub("B\tu", "Lp"), unknown("B\\x09u"), {}},
      {"public, long family",
       pub(std::string(60, 'X'), "Lp"),
       unknown(std::string(48, 'X') + "..."),
       {}},
      {"object, resonator low-pass",
       object([](CMkFilterNet& f) { f.SetLowPass(EnFilterTypeNet::Resonator, 2, 10, 100, 1000); }),
       not_a_design("Re", "Lp"),
       {gives_no_design("SetLowPass", 3)}},
      {"object, resonator high-pass",
       object([](CMkFilterNet& f) { f.SetHighPass(EnFilterTypeNet::Resonator, 2, 10, 100, 1000); }),
       not_a_design("Re", "Hp"),
       {gives_no_design("SetHighPass", 3)}},
      {"object, enumeration value 7",
       object(
           [](CMkFilterNet& f) { f.SetLowPass(static_cast<EnFilterTypeNet>(7), 3, 0, 100, 1000); }),
       unknown(""),
       {unknown_enum, gives_no_design("SetLowPass", 7)}},
      {"object, enumeration value -1",
       object([](CMkFilterNet& f) {
         f.SetBandstop(static_cast<EnFilterTypeNet>(-1), 3, 0, 100, 200, 1000);
       }),
       unknown(""),
       {unknown_enum, gives_no_design("SetBandstop", -1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both are created anew for each case, so messages from one case cannot count towards the
    // next.
    zel_test::AssertionRecorder recorder;
    zel_test::StderrCapture err;
    const bool empty = c.run();
    EXPECT_EQ(err.Take(), c.line);
    EXPECT_TRUE(empty) << "not the empty design";
    // Compares the whole list in order. For the core and public rows it is empty, so those calls
    // must raise no assertion.
    EXPECT_EQ(recorder.messages(), c.assertions);
  }
}

TEST(CMkFilterNet, NaNCoefficientsGiveNaNOrZeroOutputs) {
  // A positive Chebyshev ripple makes every coefficient NaN.
  CMkFilterNet filter;
  zel_test::StderrCapture capture;
  filter.SetLowPass(EnFilterTypeNet::Chebyshev, 3, 0.5, 100, 1000);
  // Discards the captured text; what the set-up prints is not part of this test.
  capture.Take();
  for (const double y : filter.Apply(RandomSignal(10, 16)))
    EXPECT_TRUE(std::isnan(y));
  // Converting NaN to an integer with a plain cast is undefined in C++, so the 0 has to come from
  // explicit handling.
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
  // The starting filter has 5 coefficients, and these set-ups move to larger and smaller designs,
  // so a half-finished change of size would show.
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
    // The limit of 100 ends the loop if the set-up never succeeds, and the assertion after the
    // loop then reports it.
    for (; !succeeded && k < 100; ++k) {
      SCOPED_TRACE(testing::Message() << "failing allocation " << k);
      // Copied before the failure is armed, so that k counts the allocations of the set-up and not
      // those of the copy.
      CMkFilterNet probe = configured;
      try {
        // Scoped to the try block: unwinding destroys it before the handler runs, where copying
        // and filtering need to allocate again.
        zel_test::AllocationFailure failure(k);
        c.setUp(probe);
        succeeded = true;
      } catch (const std::bad_alloc&) {
        CMkFilterNet untouched = configured;
        ExpectSameBits(probe.Apply(x), untouched.Apply(x));
        // Runs on from the 200 samples just filtered, so it also compares the histories after
        // them, through the integer path.
        EXPECT_EQ(probe.Apply(std::vector<std::int32_t>{1000, -1000}),
                  untouched.Apply(std::vector<std::int32_t>{1000, -1000}));
      }
    }
    ASSERT_TRUE(succeeded);
    // k is incremented once more after the successful pass. Success at the first attempt therefore
    // leaves k at 1 and fails here, while one failed attempt followed by success leaves 2.
    EXPECT_GT(k, 1) << "the set-up allocated nothing, so nothing was tested";
    // The set-up that finally went through is the one a fresh object makes.
    CMkFilterNet probe = configured;
    c.setUp(probe);
    CMkFilterNet fresh;
    c.setUp(fresh);
    // The probe carried 37 samples of history into its set-up and the fresh object none, so equal
    // output shows that the history was cleared too.
    ExpectSameBits(probe.Apply(x), fresh.Apply(x));
  }
}

}  // namespace
