/*
 * Checks mkFilterNet from design to fixed-point output. A design call fills the arrays x and y,
 * returns their common length and reports problems on standard error, which StderrCapture
 * collects. The packing calls then join that many coefficients into one array, optionally led by a
 * scale, and the normalisers turn the array into integers. The last test runs the whole chain in
 * that order, passing the returned count on to the packing.
 */
#include "zel/api/mk_filter_net.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/capture.hpp"
#include "support/near.hpp"
#include "zel/api/platform.hpp"

namespace {

using Qor::ZelLib::mkFilterNet;

// Worked designs, seven decimals.
struct DesignCase {
  const char* filter;
  double value;
  const char* pass;
  int order;
  // The "Lp" and "Hp" designs take their corner from alpha1 alone; "Bp" and "Bs" use both values.
  double alpha1;
  double alpha2;
  std::vector<double> x;
  std::vector<double> y;
  const char* line = "";  // what the design writes to standard error
};

// The coefficients can be checked by hand. In the first row x and y both sum to 0.2698211, so the
// gain for a constant input is 1. The last row repeats that design with alpha2 = 0.4 and expects
// the same numbers, which shows that "Lp" ignores alpha2.
const DesignCase kDesigns[] = {
    {"Bu", 0, "Lp", 2, 0.1, 0, {0.0674553, 0.1349105, 0.0674553}, {1, -1.1429805, 0.4128016}},
    {"Bu", 0, "Hp", 2, 0.1, 0, {0.6389455, -1.2778911, 0.6389455}, {1, -1.1429805, 0.4128016}},
    {"Bu", 0, "Bp", 1, 0.1, 0.2, {0.2468556, 0, -0.2468556}, {1, -0.9329380, 0.5095254}},
    {"Bu", 0, "Bs", 1, 0.1, 0.2, {0.7547627, -0.9329380, 0.7547627}, {1, -0.9329380, 0.5095254}},
    {"Be",
     0,
     "Lp",
     3,
     0.1,
     0,
     {0.0349656, 0.1048967, 0.1048967, 0.0349656},
     {1, -1.2177697, 0.6108579, -0.1133639}},
    {"Ch",
     -0.5,
     "Lp",
     3,
     0.1,
     0,
     {0.0154046, 0.0462139, 0.0462139, 0.0154046},
     {1, -1.9899749, 1.5715177, -0.4583056}},
    {"Pi", 0, "Hp", 1, 0.1, 0, {1.3249197, -0.6750803}, {1, -1}},
    {"Xx",
     0,
     "Lp",
     3,
     0.1,
     0,
     {1},
     {1},
     "mkfilter: unknown filter type \"Xx\"; the design is empty\n"},
    {"Bu", 0, "Lp", 2, 0.1, 0.4, {0.0674553, 0.1349105, 0.0674553}, {1, -1.1429805, 0.4128016}},
};

TEST(MkFilterNetDesign, WorkedDesigns) {
  for (const DesignCase& c : kDesigns) {
    std::vector<double> x(99, 7.0);  // replaced, not appended to
    std::vector<double> y;
    // The capture has to exist before the design call, or the text would go to the real standard
    // error.
    zel_test::StderrCapture err;
    const int n =
        mkFilterNet::mkfilter(c.filter, c.value, c.pass, c.order, c.alpha1, c.alpha2, x, y);
    EXPECT_EQ(err.Take(), c.line);
    const std::string label = std::string(c.filter) + " " + c.pass;
    EXPECT_EQ(n, static_cast<int>(c.x.size())) << label;
    // The tolerance is half a unit of the seventh decimal, the rounding of the table.
    EXPECT_TRUE(zel_test::VectorNear(x, c.x, 5e-8)) << label;
    EXPECT_TRUE(zel_test::VectorNear(y, c.y, 5e-8)) << label;
    EXPECT_EQ(y[0], 1.0);
  }
}

TEST(MkFilterNetDesign, BeyondThirtyTwoPoles) {
  std::string expected;
  // An order of 40 is cut to 32 poles, which gives 33 coefficients. The remaining poles no longer
  // form conjugate pairs, so z^0 to z^31 are each reported in ascending order, with no line for
  // z^32. The arrays are still returned in full length.
  for (int k = 0; k < 32; ++k) {
    expected += "mkfilter: coeff of z^" + std::to_string(k) +
                " is not real; poles/zeros are not complex conjugates\n";
  }
  std::vector<double> x;
  std::vector<double> y;
  zel_test::StderrCapture err;
  EXPECT_EQ(mkFilterNet::mkfilter("Ch", -0.5, "Lp", 40, 0.1, 0, x, y), 33);
  EXPECT_EQ(err.Take(), expected);
  EXPECT_EQ(x.size(), 33u);
  EXPECT_EQ(y.size(), 33u);
}

TEST(MkFilterNetDesign, ArraysFitEveryOrder) {
  // 2 order + 1 would be too small (or negative) here; the count decides the length.
  struct Case {
    const char* filter;
    const char* pass;
    int order;
    int count;
  };
  // For order -5 the formula 2 order + 1 would give -9, and for 2147483647 it would overflow. The
  // "Bu" "Bs" row gives 65 = 2 * 32 + 1 because the order is capped at 32, while the "Re" "Bp" and
  // "Bs" rows give 3 whatever the order.
  const Case cases[] = {
      {"Re", "Bp", 0, 3},           {"Re", "Bs", -5, 3},          {"Pi", "Hp", 0, 2},
      {"Pi", "Bp", -2147483647, 2}, {"Bu", "Bs", 2147483647, 65}, {"Bu", "Lp", -3, 1},
      {"Re", "Lp", 2, 1},
  };
  for (const Case& c : cases) {
    std::vector<double> x;
    std::vector<double> y;
    zel_test::StderrCapture err;
    EXPECT_EQ(mkFilterNet::mkfilter(c.filter, 10.0, c.pass, c.order, 0.1, 0.2, x, y), c.count)
        << c.filter << " " << c.pass << " " << c.order;
    // Some of these designs may write diagnostics; the text is taken and dropped because only the
    // lengths matter here.
    err.Take();
    EXPECT_EQ(x.size(), static_cast<std::size_t>(c.count));
    EXPECT_EQ(y.size(), static_cast<std::size_t>(c.count));
  }
}

TEST(MkFilterNetDesign, DiagnosticsOfTheCore) {
  std::vector<double> x;
  std::vector<double> y;
  zel_test::StderrCapture err;
  EXPECT_EQ(mkFilterNet::mkfilter("Ch", 1.0, "Lp", 3, 0.1, 0, x, y), 4);
  EXPECT_EQ(err.Take(), "mkfilter: Chebyshev ripple is 1 dB; must be .lt. 0.0\n");
  // The refused ripple does not shorten the result: the count is still order + 1 = 4, but x holds
  // NaN, so a caller cannot detect this failure from the count.
  for (const double v : x)
    EXPECT_TRUE(std::isnan(v));

  zel_test::StderrCapture err2;
  EXPECT_EQ(mkFilterNet::mkfilter("Bu", 0, "Ap", 3, 0.1, 0, x, y), 1);
  EXPECT_EQ(err2.Take(),
            "mkfilter: filter type \"Bu\" with pass type \"Ap\" is not a design; the design is "
            "empty\n");
  // The empty design is a single 1 in both arrays, a filter that passes its input unchanged, and
  // it replaces the four values left by the previous call.
  EXPECT_EQ(x, (std::vector<double>{1}));
  EXPECT_EQ(y, (std::vector<double>{1}));
}

TEST(MkFilterNetSections, RcSectionsAndHighPassCoefficient) {
  std::vector<double> x{9, 9, 9};
  std::vector<double> y;
  EXPECT_EQ(mkFilterNet::mkfilter_QOR(1000, 1000, 1000, 1e-6, 2.0, 1.0, x, y), 2);
  // The gain for a constant input is (1.5 - 0.5) / (1 - 0.5) = 2, the Amplification passed in.
  EXPECT_TRUE(zel_test::VectorNear(x, {1.5, -0.5}, 1e-15));
  EXPECT_TRUE(zel_test::VectorNear(y, {1, -0.5}, 1e-15));
  // Without Amplification it is (R1 + R2) / R2 = 2: the same section.
  std::vector<double> x2;
  std::vector<double> y2;
  EXPECT_EQ(mkFilterNet::mkfilter_QOR(1000, 1000, 1000, 1e-6, 1.0, x2, y2), 2);
  EXPECT_EQ(x2, x);
  EXPECT_EQ(y2, y);
  // The expected value equals 1 - 2 pi * 10 / 1000 to six decimals.
  EXPECT_NEAR(mkFilterNet::mkfilter_highpass_coeff(1000, 10), 0.937168, 5e-7);
}

TEST(MkFilterNetPacking, Layouts) {
  const std::vector<double> x{0.1, 0.2, 0.3};
  const std::vector<double> y{1.0, -0.5, 0.25, 9.0};
  std::vector<double> out{5};
  // The layout is the first n values of x followed by the first n of y. The surplus 9.0 is left
  // out, and the old content of out is replaced.
  mkFilterNet::mkfilter_coef_in_one_set(3, x, y, out);
  EXPECT_EQ(out, (std::vector<double>{0.1, 0.2, 0.3, 1.0, -0.5, 0.25}));
  mkFilterNet::mkfilter_coef_in_one_set(1, x, y, out);
  EXPECT_EQ(out, (std::vector<double>{0.1, 1.0}));
  mkFilterNet::mkfilter_scale_coef_in_one_set(2, 4.0, x, y, out);
  EXPECT_EQ(out, (std::vector<double>{4.0, 0.1, 0.2, 1.0, -0.5}));
  // A count of 0 is valid in the scaled form and leaves just the scale; the plain form refuses it,
  // as the next test shows.
  mkFilterNet::mkfilter_scale_coef_in_one_set(0, 4.0, x, y, out);
  EXPECT_EQ(out, (std::vector<double>{4.0}));
}

TEST(MkFilterNetPacking, OutOfRangeArguments) {
  const std::vector<double> x{0.1, 0.2, 0.3};
  const std::vector<double> y{1.0, -0.5};
  const std::vector<double> none;
  std::vector<double> out{5};
  using System::IndexOutOfRangeException;
  EXPECT_THROW(mkFilterNet::mkfilter_coef_in_one_set(0, x, y, out), IndexOutOfRangeException);
  EXPECT_THROW(mkFilterNet::mkfilter_coef_in_one_set(3, x, y, out), IndexOutOfRangeException);
  EXPECT_THROW(mkFilterNet::mkfilter_coef_in_one_set(-1, x, y, out), IndexOutOfRangeException);
  EXPECT_THROW(mkFilterNet::mkfilter_coef_in_one_set(1, none, y, out), IndexOutOfRangeException);
  EXPECT_THROW(mkFilterNet::mkfilter_scale_coef_in_one_set(3, 1.0, x, y, out),
               IndexOutOfRangeException);
  // Even with a count of 0, an empty y is refused.
  EXPECT_THROW(mkFilterNet::mkfilter_scale_coef_in_one_set(0, 1.0, x, none, out),
               IndexOutOfRangeException);
  // The smallest int is written as a difference because 2147483648 does not fit an int literal.
  EXPECT_THROW(mkFilterNet::mkfilter_scale_coef_in_one_set(-2147483647 - 1, 1.0, x, y, out),
               IndexOutOfRangeException);
  EXPECT_EQ(out, (std::vector<double>{5}));  // left alone

  std::vector<std::int16_t> s{3};
  std::vector<std::int32_t> i{3};
  EXPECT_THROW(mkFilterNet::mkfilter_normalize_coeffs_short(100, none, s),
               IndexOutOfRangeException);
  EXPECT_THROW(mkFilterNet::mkfilter_normalize_coeffs_int(100, none, i), IndexOutOfRangeException);
  EXPECT_THROW(mkFilterNet::mkfilter_normalize_scale_coeffs_int(100, none, i),
               IndexOutOfRangeException);
  EXPECT_EQ(s, (std::vector<std::int16_t>{3}));
  EXPECT_EQ(i, (std::vector<std::int32_t>{3}));
}

TEST(MkFilterNetPacking, Normalisers) {
  std::vector<std::int32_t> i;
  // The largest magnitude maps to the given maximum: 0.5 becomes 1000, so -0.25 becomes -500.
  mkFilterNet::mkfilter_normalize_coeffs_int(1000, {0.5, -0.25, 0.125}, i);
  EXPECT_EQ(i, (std::vector<std::int32_t>{1000, -500, 250}));
  // 0.25 * 10 = 2.5 goes to 2, while 7.5 goes to 8 below: halves round to the even neighbour.
  mkFilterNet::mkfilter_normalize_coeffs_int(10, {1.0, 0.25}, i);
  EXPECT_EQ(i, (std::vector<std::int32_t>{10, 2}));
  mkFilterNet::mkfilter_normalize_coeffs_int(10, {1.0, 0.75}, i);
  EXPECT_EQ(i, (std::vector<std::int32_t>{10, 8}));
  // The leading scale stays out of the search for the maximum. 0.5 becomes 0.5 * 1000 = 500, while
  // 2.0 and -1.0 are divided by their own maximum 2.
  mkFilterNet::mkfilter_normalize_scale_coeffs_int(1000, {0.5, 2.0, -1.0}, i);
  EXPECT_EQ(i, (std::vector<std::int32_t>{500, 1000, -500}));
  // Without a non-zero number to divide by, the result is all zeros, and the NaN becomes 0 too.
  mkFilterNet::mkfilter_normalize_coeffs_int(1000, {0.0, std::nan("")}, i);
  EXPECT_EQ(i, (std::vector<std::int32_t>{0, 0}));
  std::vector<std::int16_t> s;
  mkFilterNet::mkfilter_normalize_coeffs_short(10, {-1.0, 0.25, 0.75}, s);
  EXPECT_EQ(s, (std::vector<std::int16_t>{-10, 2, 8}));
}

TEST(MkFilterNetPacking, DesignPackedToSixteenBits) {
  std::vector<double> x;
  std::vector<double> y;
  const int n = mkFilterNet::mkfilter("Bu", 0, "Lp", 2, 0.1, 0, x, y);
  std::vector<double> packed;
  mkFilterNet::mkfilter_coef_in_one_set(n, x, y, packed);
  std::vector<std::int16_t> fixed;
  // The largest magnitude is y[1] = -1.1429805, which becomes -32767. The factor is therefore
  // about 28667.85, and the leading 1 of y turns into 28668; integer filter code has to divide by
  // that value, not by 32767.
  mkFilterNet::mkfilter_normalize_coeffs_short(32767, packed, fixed);
  EXPECT_EQ(fixed, (std::vector<std::int16_t>{1934, 3868, 1934, 28668, -32767, 11834}));
}

}  // namespace
