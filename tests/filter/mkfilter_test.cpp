/*
 * Runs mkfilter from its text codes to the finished coefficients and checks the count, the entries
 * written, the diagnostics and the frequency response. Design puts the outputs into arrays filled
 * with a marker, and ExpectWrittenUpTo uses that to find where writing stopped. Rejected input
 * yields the one-coefficient design 1 / 1 together with a line on standard error. The network
 * sections are small first-order filters computed straight from component values.
 */
#include "zel/filter/mkfilter.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/capture.hpp"
#include "support/near.hpp"

namespace {

constexpr double kUnwritten = -12345.0;

struct Result {
  int count;
  std::vector<double> x;  // all 66 entries, so writes past the count show up
  std::vector<double> y;
};

Result Design(const char* f, double value, const char* p, int order, double a1, double a2) {
  // The largest design has 65 coefficients, so index 65 must keep the marker in any case.
  Result r{0, std::vector<double>(66, kUnwritten), std::vector<double>(66, kUnwritten)};
  r.count = mkfilter(f, value, p, order, a1, a2, r.x.data(), r.y.data());
  return r;
}

void ExpectWrittenUpTo(const Result& r, int count) {
  ASSERT_EQ(r.count, count);
  for (std::size_t i = 0; i < r.x.size(); ++i) {
    // NaN also differs from the marker, so the NaN coefficients of the Pi section count as
    // written.
    const bool written = static_cast<int>(i) < count;
    EXPECT_EQ(r.x[i] != kUnwritten, written) << "x index " << i;
    EXPECT_EQ(r.y[i] != kUnwritten, written) << "y index " << i;
  }
}

int CountLines(const std::string& text, const std::string& prefix) {
  std::istringstream in(text);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    // rfind from position 0 can match only at the start of the line, which makes it a prefix test.
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
    ++n;
  }
  return n;
}

TEST(Mkfilter, CodePairsThatAreNotDesignsGiveTheEmptyDesign) {
  struct Case {
    const char* filter;
    const char* pass;
    const char* message;
  };
  // The pair is judged before the family: Xx with Ap is reported as a bad pair, not as an unknown
  // type. Codes are case-sensitive, so lp is no pass type.
  const Case cases[] = {
      {"Re", "Lp",
       "mkfilter: filter type \"Re\" with pass type \"Lp\" is not a design; the design is empty\n"},
      {"Re", "Hp",
       "mkfilter: filter type \"Re\" with pass type \"Hp\" is not a design; the design is empty\n"},
      {"Bu", "Ap",
       "mkfilter: filter type \"Bu\" with pass type \"Ap\" is not a design; the design is empty\n"},
      {"Pi", "Ap",
       "mkfilter: filter type \"Pi\" with pass type \"Ap\" is not a design; the design is empty\n"},
      {"Xx", "Ap",
       "mkfilter: filter type \"Xx\" with pass type \"Ap\" is not a design; the design is empty\n"},
      {"Ch", "lp",
       "mkfilter: filter type \"Ch\" with pass type \"lp\" is not a design; the design is empty\n"},
      {"Re", "",
       "mkfilter: filter type \"Re\" with pass type \"\" is not a design; the design is empty\n"},
      {nullptr, "Lp", "mkfilter: missing filter type or pass type; the design is empty\n"},
      {"Bu", nullptr, "mkfilter: missing filter type or pass type; the design is empty\n"},
  };
  for (const Case& c : cases) {
    zel_test::StderrCapture err;
    const Result r = Design(c.filter, -0.5, c.pass, 3, 0.1, 0.2);
    EXPECT_EQ(err.Take(), c.message);
    ExpectWrittenUpTo(r, 1);
    EXPECT_EQ(r.x[0], 1.0);
    EXPECT_EQ(r.y[0], 1.0);
  }
}

TEST(Mkfilter, UnknownFamilyWithAKnownShapeIsEmptyWithOneLine) {
  // The whole string counts, so a trailing space or a lower-case letter makes the family unknown.
  for (const char* f : {"Xx", "bu", "Bu ", ""}) {
    for (const char* p : {"Lp", "Hp", "Bp", "Bs"}) {
      zel_test::StderrCapture err;
      const Result r = Design(f, 0.0, p, 3, 0.1, 0.2);
      EXPECT_EQ(err.Take(),
                "mkfilter: unknown filter type \"" + std::string(f) + "\"; the design is empty\n")
          << f << " " << p;
      ExpectWrittenUpTo(r, 1);
      EXPECT_EQ(r.x[0], 1.0);
      EXPECT_EQ(r.y[0], 1.0);
    }
  }
}

TEST(Mkfilter, OrdersOutsideTheFamilyGiveTheEmptyDesign) {
  struct Case {
    const char* filter;
    int order;
    const char* message;
  };
  // The smallest int is spelled as a difference because 2147483648 does not fit an int before the
  // minus is applied. Order 0 is valid and gives the same 1 / 1, but without a message.
  const Case cases[] = {
      {"Be", 11, "mkfilter: Bessel order 11 is too large; must be .le. 10\n"},
      {"Be", -4, "mkfilter: order -4 is negative; must be .ge. 0\n"},
      {"Bu", -1, "mkfilter: order -1 is negative; must be .ge. 0\n"},
      {"Ch", -2147483647 - 1, "mkfilter: order -2147483648 is negative; must be .ge. 0\n"},
      {"Bu", 0, ""},
  };
  for (const Case& c : cases) {
    for (const char* p : {"Lp", "Bs"}) {
      zel_test::StderrCapture err;
      const Result r = Design(c.filter, -0.5, p, c.order, 0.1, 0.2);
      EXPECT_EQ(err.Take(), c.message);
      ExpectWrittenUpTo(r, 1);
      EXPECT_EQ(r.x[0], 1.0);
      EXPECT_EQ(r.y[0], 1.0);
    }
  }
}

TEST(Mkfilter, HugeOrdersAreCappedAndQuick) {
  const auto start = std::chrono::steady_clock::now();
  struct Case {
    const char* filter;
    const char* pass;
    int count;
  };
  // The order is capped at 32 poles, so low-pass and high-pass return 32 + 1 coefficients and the
  // band shapes, which double the poles, 2 * 32 + 1.
  const Case cases[] = {{"Bu", "Lp", 33}, {"Ch", "Hp", 33}, {"Bu", "Bp", 65}, {"Ch", "Bs", 65}};
  for (const Case& c : cases) {
    zel_test::StderrCapture err;
    const Result r = Design(c.filter, -0.5, c.pass, 2147483647, 0.1, 0.2);
    // 32 poles from one side of the circle are not conjugate pairs.
    EXPECT_GT(CountLines(err.Take(), "mkfilter: coeff of z^"), 0);
    ExpectWrittenUpTo(r, c.count);
    EXPECT_EQ(r.y[0], 1.0);
  }
  // The time limit would catch a loop that runs up to the requested order of 2147483647.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(Mkfilter, ResonatorAndPiIgnoreTheOrder) {
  for (const int order : {0, -7, 2147483647}) {
    zel_test::StderrCapture err;
    // The resonator has two poles and the Pi section one, whatever the order, hence 3 and 2
    // coefficients.
    ExpectWrittenUpTo(Design("Re", 10.0, "Bs", order, 0.1, 0.1), 3);
    ExpectWrittenUpTo(Design("Pi", 0.0, "Hp", order, 0.1, 0.1), 2);
    EXPECT_EQ(err.Take(), "");
  }
}

TEST(Mkfilter, SecondEdgeOnlyForBandShapes) {
  const Result a = Design("Ch", -1.0, "Lp", 4, 0.1, 0.1);
  const Result b = Design("Ch", -1.0, "Lp", 4, 0.1, 0.37);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  // The band-pass does read the second edge, which shows that 0.37 is able to change a result.
  const Result c = Design("Ch", -1.0, "Bp", 4, 0.1, 0.37);
  EXPECT_NE(a.y, c.y);
}

TEST(Mkfilter, ProportionalIntegralSection) {
  // Pole at z = 1: dc normalisation gives NaN, Nyquist and centre a finite gain.
  for (const char* p : {"Lp", "Bs"}) {
    const Result r = Design("Pi", 0.0, p, 1, 0.1, 0.2);
    ExpectWrittenUpTo(r, 2);
    EXPECT_TRUE(std::isnan(r.x[0]) && std::isnan(r.x[1])) << p;
    EXPECT_EQ(r.y[0], 1.0);
    EXPECT_EQ(r.y[1], -1.0);
  }
  const Result hp = Design("Pi", 0.0, "Hp", 1, 0.1, 0.2);
  // At Nyquist z is -1, so the gain is (x[0] - x[1]) / (1 + 1) = (1.3249197 + 0.6750803) / 2 = 1.
  EXPECT_NEAR(hp.x[0], 1.3249197, 5e-8);
  EXPECT_NEAR(hp.x[1], -0.6750803, 5e-8);
  // Band-pass is normalised at 0.15 of the sample rate, where |H| is then 1.
  const Result bp = Design("Pi", 0.0, "Bp", 1, 0.1, 0.2);
  const double w = 6.283185307179586 * 0.15;
  // This is |x[0] + x[1] e^-jw| / |1 - e^-jw|, as the denominator is y = {1, -1}.
  const double gain = std::hypot(bp.x[0] + bp.x[1] * std::cos(w), bp.x[1] * std::sin(w)) /
                      std::hypot(1.0 - std::cos(w), std::sin(w));
  EXPECT_NEAR(gain, 1.0, 1e-14);
}

TEST(NetworkSections, RcSection) {
  double x[2];
  double y[2];
  // k = (1 / ((1000 + 1000) 1e-6)) 1 = 500
  EXPECT_EQ(mkfilter_QOR1(1000, 1000, 1000, 1e-6, 2.0, 1.0, x, y), 2);
  EXPECT_NEAR(x[0], 1.5, 1e-15);
  EXPECT_NEAR(x[1], -0.5, 1e-15);
  EXPECT_EQ(y[0], 1.0);
  EXPECT_NEAR(y[1], -0.5, 1e-15);
  // (1.5 - 0.5) / (1 - 0.5) = 2, the amplification passed in above.
  EXPECT_NEAR((x[0] + x[1]) / (y[0] + y[1]), 2.0, 1e-14);  // dc gain

  // R1 = 3 R2 gives the amplification (R1 + R2) / R2 = 4.
  double x2[2];
  double y2[2];
  EXPECT_EQ(mkfilter_QOR2(48000, 3000, 1000, 2.2e-7, 0.8, x2, y2), 2);
  double x1[2];
  double y1[2];
  mkfilter_QOR1(48000, 3000, 1000, 2.2e-7, 4.0, 0.8, x1, y1);
  // Compared without a tolerance, so QOR2 must work out exactly 4.0 and then get the same results
  // as QOR1 does.
  EXPECT_EQ(x2[0], x1[0]);
  EXPECT_EQ(x2[1], x1[1]);
  EXPECT_EQ(y2[1], y1[1]);
  EXPECT_NEAR((x2[0] + x2[1]) / (y2[0] + y2[1]), 4.0, 1e-12);

  // Amplification 1 passes the signal unchanged; C = 0 gives IEEE values, not an error.
  mkfilter_QOR1(1000, 1000, 1000, 1e-6, 1.0, 1.0, x, y);
  EXPECT_EQ(x[0], 1.0);
  mkfilter_QOR1(1000, 1000, 1000, 0.0, 2.0, 1.0, x, y);
  EXPECT_TRUE(std::isinf(x[0]));
}

TEST(NetworkSections, HighPassCoefficient) {
  EXPECT_NEAR(mkfilter_highpass_coeff(1000, 10), 0.937168, 5e-7);
  // The exact comparison ties the function to the rounded constant 6.2832: with 2 pi in full the
  // result moves by about 1.5e-7, which the 5e-7 tolerance above would let through.
  EXPECT_EQ(mkfilter_highpass_coeff(1000, 10), 1.0 - 10 * 6.2832 / 1000);
  EXPECT_TRUE(std::isinf(mkfilter_highpass_coeff(0, 10)));
}

}  // namespace

namespace {

// |H(e^{j 2 pi f})| of the first count coefficients.
double Gain(const Result& r, double f) {
  // The sums are the real and imaginary parts of numerator and denominator. Coefficient k belongs
  // to z^-k, hence the minus on the sines.
  double nr = 0, ni = 0, dr = 0, di = 0;
  for (int k = 0; k < r.count; ++k) {
    const double w = 6.283185307179586 * f * k;
    nr += r.x[static_cast<std::size_t>(k)] * std::cos(w);
    ni -= r.x[static_cast<std::size_t>(k)] * std::sin(w);
    dr += r.y[static_cast<std::size_t>(k)] * std::cos(w);
    di -= r.y[static_cast<std::size_t>(k)] * std::sin(w);
  }
  return std::hypot(nr, ni) / std::hypot(dr, di);
}

TEST(Mkfilter, UnitGainAtTheReferenceAndThreeDecibelsAtTheCorner) {
  struct Case {
    const char* filter;
    double ripple;
    const char* pass;
    int order;
    double a1;
    double a2;
    double reference;  // frequency of unit gain
    double corner;     // gain expected at a1 (band-pass is normalised off its peak: not checked)
  };
  const double half = 1 / std::sqrt(2.0);
  const double ripple = std::pow(10.0, -1.0 / 20);  // 1 dB below at the ripple band edge
  // The reference is 0 for low-pass and band-stop, 0.5 (Nyquist) for high-pass and the middle of
  // the band for band-pass, such as (0.1 + 0.2) / 2 = 0.15. A corner of -1 skips the second check.
  const Case cases[] = {
      {"Bu", 0, "Lp", 5, 0.05, 0, 0.0, half},    {"Bu", 0, "Hp", 6, 0.2, 0, 0.5, half},
      {"Be", 0, "Lp", 4, 0.1, 0, 0.0, half},     {"Be", 0, "Lp", 9, 0.3, 0, 0.0, half},
      {"Be", 0, "Hp", 7, 0.15, 0, 0.5, -1},      {"Ch", -1, "Lp", 5, 0.1, 0, 0.0, ripple},
      {"Ch", -1, "Hp", 4, 0.25, 0, 0.5, -1},     {"Bu", 0, "Bp", 3, 0.1, 0.2, 0.15, -1},
      {"Ch", -0.5, "Bp", 4, 0.2, 0.3, 0.25, -1}, {"Bu", 0, "Bs", 3, 0.1, 0.2, 0.0, half},
      {"Be", 0, "Bs", 2, 0.3, 0.4, 0.0, -1},
  };
  for (const Case& c : cases) {
    const Result r = Design(c.filter, c.ripple, c.pass, c.order, c.a1, c.a2);
    EXPECT_NEAR(Gain(r, c.reference), 1.0, 1e-9) << c.filter << " " << c.pass << " " << c.order;
    if (c.corner > 0) {
      // The Bessel table places its 3 dB point at 1 rad/s to about six digits.
      const double tol = c.filter[1] == 'e' ? 5e-6 : 1e-9;
      EXPECT_NEAR(Gain(r, c.a1), c.corner, tol) << c.filter << " " << c.pass << " " << c.order;
    }
  }
}

}  // namespace
