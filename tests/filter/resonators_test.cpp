/*
 * Checks two-pole resonator designs at two levels. Resonator runs a design step directly on a
 * FilterDesignState so that poles, zeros and responses can be read, while Designed goes through
 * the public mkfilter call and sees coefficients alone. Gain evaluates those coefficients on the
 * unit circle, so the pass-band, notch and flat-gain checks do not rely on the library's own
 * response values. A pole search that fails to converge reports on stderr, which is why some tests
 * capture that stream.
 */
#include "zel/filter/internal/resonators.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/capture.hpp"
#include "support/near.hpp"
#include "zel/filter/internal/coefficient_expansion.hpp"
#include "zel/filter/mkfilter.hpp"

namespace {

using zel::filter::detail::ComplexValue;
using zel::filter::detail::FilterDesignState;

constexpr double kTwoPi = 6.283185307179586;

enum class Shape { kBandPass, kBandStop, kAllPass };

// A resonator at alpha1 = alpha2 = 0.1, placed and expanded.
FilterDesignState Resonator(Shape shape, double q, double alpha = 0.1) {
  FilterDesignState s;
  s.alpha1 = alpha;
  s.alpha2 = alpha;
  s.resonance_q = q;
  if (shape == Shape::kBandPass) zel::filter::detail::design_bandpass_resonator(s);
  if (shape == Shape::kBandStop) zel::filter::detail::design_bandstop_resonator(s);
  if (shape == Shape::kAllPass) zel::filter::detail::design_allpass_resonator(s);
  double x[3];
  double y[3];
  // Two poles and two zeros expand to three coefficients each, hence the array sizes. Both arrays
  // are dropped on return, so the call matters here for what it leaves in s.
  zel::filter::detail::extract_coefficients(s, x, y);
  return s;
}

struct Coefficients {
  std::vector<double> x;
  std::vector<double> y;
};

Coefficients Designed(const char* pass, double q, double alpha1 = 0.1, double alpha2 = 0.1) {
  // The length is known only after the call, so the buffers start larger than needed and are then
  // cut to the returned n, which is 3 for a resonator.
  Coefficients c{std::vector<double>(65), std::vector<double>(65)};
  const int n = mkfilter("Re", q, pass, 4, alpha1, alpha2, c.x.data(), c.y.data());
  c.x.resize(static_cast<std::size_t>(n));
  c.y.resize(static_cast<std::size_t>(n));
  return c;
}

// |H(e^{j 2 pi f})| of a designed coefficient pair.
double Gain(const Coefficients& c, double f) {
  // Sums c[k] * e^(-j 2 pi f k) in separate real and imaginary parts, hence the minus on the sine
  // terms. The loop runs to x.size() for both vectors, so y must be at least as long.
  double nr = 0, ni = 0, dr = 0, di = 0;
  for (std::size_t k = 0; k < c.x.size(); ++k) {
    nr += c.x[k] * std::cos(kTwoPi * f * static_cast<double>(k));
    ni -= c.x[k] * std::sin(kTwoPi * f * static_cast<double>(k));
    dr += c.y[k] * std::cos(kTwoPi * f * static_cast<double>(k));
    di -= c.y[k] * std::sin(kTwoPi * f * static_cast<double>(k));
  }
  return std::hypot(nr, ni) / std::hypot(dr, di);
}

TEST(BandPassResonator, QualityTen) {
  zel_test::StderrCapture err;
  const FilterDesignState s = Resonator(Shape::kBandPass, 10.0);
  EXPECT_EQ(err.Take(), "");
  ASSERT_EQ(s.digital_pole_count, 2);
  ASSERT_EQ(s.digital_zero_count, 2);
  const ComplexValue p = s.digital_poles[0];
  // The radius is exp(-theta / (2 Q)) = exp(-0.628319 / 20) = 0.969072. The angle ends slightly
  // below 0.1 because the zeros and the conjugate pole also add phase at the resonance.
  EXPECT_NEAR(zel::filter::detail::magnitude(p), 0.969072, 5e-7);
  EXPECT_NEAR(std::atan2(p.im, p.re) / kTwoPi, 0.0998918, 5e-8);
  EXPECT_EQ(s.digital_poles[1].re, p.re);
  EXPECT_EQ(s.digital_poles[1].im, -p.im);
  EXPECT_EQ(s.digital_zeros[0].re, 1.0);
  EXPECT_EQ(s.digital_zeros[1].re, -1.0);
  // The search stops once the response at the resonance has zero phase.
  EXPECT_LT(std::fabs(s.response_at_centre.im / s.response_at_centre.re), 1e-10);

  const Coefficients c = Designed("Bp", 10.0);
  EXPECT_TRUE(zel_test::VectorNear(c.x, {0.0304493, 0, -0.0304493}, 5e-8));
  // The denominator follows from the pole pair: 0.969072^2 = 0.939101 and -2 * 0.969072 * cos(2 pi
  // * 0.0998918) = -1.568766.
  EXPECT_TRUE(zel_test::VectorNear(c.y, {1, -1.5687660, 0.9391014}, 5e-8));
  EXPECT_NEAR(Gain(c, 0.1), 1.0, 1e-12);
}

TEST(BandStopResonator, QualityTen) {
  const FilterDesignState s = Resonator(Shape::kBandStop, 10.0);
  // The zeros sit on the unit circle at the resonance itself, cos(0.2 pi) and sin(0.2 pi), which
  // is what makes the notch reach zero gain.
  EXPECT_NEAR(s.digital_zeros[0].re, 0.809017, 5e-7);
  EXPECT_NEAR(s.digital_zeros[0].im, 0.587785, 5e-7);
  EXPECT_EQ(s.digital_zeros[1].re, s.digital_zeros[0].re);
  EXPECT_EQ(s.digital_zeros[1].im, -s.digital_zeros[0].im);

  const Coefficients c = Designed("Bs", 10.0);
  EXPECT_TRUE(zel_test::VectorNear(c.x, {0.969551, -1.568766, 0.969551}, 5e-7));
  // Exact equality holds only while both shapes take their poles from the same search.
  EXPECT_EQ(c.y, Designed("Bp", 10.0).y);
  EXPECT_NEAR(Gain(c, 0.0), 1.0, 1e-12);
  EXPECT_LT(Gain(c, 0.1), 1e-12);  // the notch
}

TEST(BandPassResonator, InfiniteQuality) {
  // A q of 0 selects infinite quality: the poles lie on the unit circle at exactly theta, so they
  // are compared bit for bit.
  const FilterDesignState s = Resonator(Shape::kBandPass, 0.0);
  const double theta = kTwoPi * 0.1;
  EXPECT_TRUE(zel_test::SameBits(s.digital_poles[0].re, std::cos(theta)));
  EXPECT_TRUE(zel_test::SameBits(s.digital_poles[0].im, std::sin(theta)));
  EXPECT_TRUE(zel_test::SameBits(s.digital_poles[1].im, -std::sin(theta)));

  const Coefficients c = Designed("Bp", 0.0);
  EXPECT_TRUE(zel_test::VectorNear(c.y, {1, -1.618034, 1}, 5e-7));
  ASSERT_EQ(c.x.size(), 3u);
  for (const double v : c.x)
    EXPECT_TRUE(std::isnan(v));  // normalised at its own pole
}

TEST(AllPassResonator, QualityTen) {
  const FilterDesignState s = Resonator(Shape::kAllPass, 10.0);
  // The zeros are the poles reflected through the unit circle: same angle, radius 1 / 0.969072 =
  // 1.031915. The unnormalised gain is then 1.031915^2 = 1.064848.
  EXPECT_NEAR(s.digital_zeros[0].re, 0.835248, 5e-7);
  EXPECT_NEAR(s.digital_zeros[0].im, 0.605977, 5e-7);
  EXPECT_NEAR(s.digital_zeros[1].im, -0.605977, 5e-7);
  for (const ComplexValue r : {s.response_at_dc, s.response_at_centre, s.response_at_nyquist}) {
    EXPECT_NEAR(zel::filter::detail::magnitude(r), 1.064848, 5e-7);
  }
  // Normalised at dc, the gain is 1 at every frequency.
  const Coefficients c = Designed("Ap", 10.0);
  ASSERT_EQ(c.x.size(), 3u);
  for (const double f : {0.0, 0.05, 0.1, 0.3, 0.5})
    EXPECT_NEAR(Gain(c, f), 1.0, 1e-12) << f;
}

TEST(BandPassResonator, SearchThatDoesNotConvergeWarnsAndKeepsItsPoles) {
  for (const double q : {0.1, std::nan("")}) {
    // A capture per pass ties each warning to its own q.
    zel_test::StderrCapture err;
    const FilterDesignState s = Resonator(Shape::kBandPass, q);
    EXPECT_EQ(err.Take(), "mkfilter: warning: failed to converge\n") << q;
    EXPECT_EQ(s.digital_pole_count, 2);
  }
  // Low Q: no angle gives zero phase; the radius stays exp(-theta / (2 Q)).
  const FilterDesignState s = Resonator(Shape::kBandPass, 0.1);
  // Here the radius is exp(-pi), about 0.0432.
  EXPECT_NEAR(zel::filter::detail::magnitude(s.digital_poles[0]), std::exp(-kTwoPi * 0.1 / 0.2),
              1e-15);

  zel_test::StderrCapture err;
  const Coefficients c = Designed("Bs", 0.1);
  EXPECT_EQ(err.Take(), "mkfilter: warning: failed to converge\n");
  EXPECT_EQ(c.x.size(), 3u);
}

}  // namespace
