/*
 * Checks the band transform, the bilinear map to the z plane and the root expansion on small
 * designs whose results can be worked out by hand. Design drives the steps through one shared
 * state in the order the data needs: prototype, prewarped edges, band transform, z mapping,
 * coefficients. The later tests fill a state or a root list themselves and call a single step, so
 * a failure there points at that step. Gains are not normalised.
 */
#include "zel/filter/internal/band_transform.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/capture.hpp"
#include "support/near.hpp"
#include "zel/filter/internal/analog_prototypes.hpp"
#include "zel/filter/internal/coefficient_expansion.hpp"

namespace {

using zel::filter::detail::ComplexValue;
using zel::filter::detail::FilterDesignState;

// A classical design up to the unnormalised coefficients, step by step.
struct Design {
  FilterDesignState state;
  // Numerator in x, from the digital zeros, and denominator in y, from the digital poles, both
  // with the highest power of z first.
  std::vector<double> x;
  std::vector<double> y;

  Design(unsigned family, unsigned pass, int order, double alpha1, double alpha2) {
    state.admit_mask = 0xFFFFFFFFu;
    state.order = order;
    state.alpha1 = alpha1;
    state.alpha2 = (pass & zel::filter::kBandShapes) != 0u ? alpha2 : alpha1;
    state.ripple_db = -0.5;
    zel::filter::detail::make_analog_prototype(state, family);
    zel::filter::detail::prewarp(state);
    zel::filter::detail::transform_band(state, pass);
    zel::filter::detail::map_to_z(state);
    x.assign(65, 0.0);
    y.assign(65, 0.0);
    zel::filter::detail::extract_coefficients(state, x.data(), y.data());
    // n roots give n + 1 coefficients, and a band shape doubles n: order 1 ends with 2 poles and 3
    // coefficients.
    x.resize(static_cast<std::size_t>(state.digital_pole_count) + 1);
    y.resize(x.size());
  }
};

// A tolerance of 0.0 asks for equal values, with +0 and -0 counted as equal.
void ExpectNear(ComplexValue actual, ComplexValue expected, double tol) {
  EXPECT_NEAR(actual.re, expected.re, tol);
  EXPECT_NEAR(actual.im, expected.im, tol);
}

TEST(BandTransform, ButterworthLowPass) {
  const Design d(zel::filter::kButterworth, zel::filter::kLowPass, 2, 0.1, 0.3);
  const FilterDesignState& s = d.state;
  ASSERT_EQ(s.digital_pole_count, 2);
  ASSERT_EQ(s.digital_zero_count, 2);
  ExpectNear(s.digital_poles[0], {0.571490, 0.293599}, 5e-7);
  ExpectNear(s.digital_poles[1], {0.571490, -0.293599}, 5e-7);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(s.digital_zeros[i].re, -1.0);
    EXPECT_EQ(s.digital_zeros[i].im, 0.0);
  }
  EXPECT_EQ(d.x, (std::vector<double>{1, 2, 1}));
  EXPECT_TRUE(zel_test::VectorNear(d.y, {1, -1.1429805, 0.4128016}, 5e-8));
  // H(1) = (1 + 2 + 1) / (1 - 1.1429805 + 0.4128016) = 4 / 0.2698211, the gain before any
  // normalisation.
  EXPECT_NEAR(s.response_at_dc.re, 14.824638, 5e-7);
  EXPECT_NEAR(s.response_at_dc.im, 0.0, 1e-12);
  EXPECT_EQ(zel::filter::detail::magnitude(s.response_at_nyquist), 0.0);
  EXPECT_EQ(s.alpha2, 0.1);  // a low-pass uses alpha1 for both edges
  EXPECT_EQ(s.analog_edge2, s.analog_edge1);
}

TEST(BandTransform, ButterworthHighPass) {
  const Design d(zel::filter::kButterworth, zel::filter::kHighPass, 2, 0.1, 0.1);
  const FilterDesignState& s = d.state;
  ASSERT_EQ(s.digital_zero_count, 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(s.digital_zeros[i].re, 1.0);
    EXPECT_EQ(s.digital_zeros[i].im, 0.0);
  }
  EXPECT_EQ(d.x, (std::vector<double>{1, -2, 1}));
  // The poles equal those of the low-pass: the high-pass inverts the prototype poles, which lie on
  // the unit circle, and that only swaps the conjugate pair.
  EXPECT_TRUE(zel_test::VectorNear(d.y, {1, -1.1429805, 0.4128016}, 5e-8));
  EXPECT_EQ(zel::filter::detail::magnitude(s.response_at_dc), 0.0);
}

TEST(BandTransform, ButterworthBandPassAndBandStop) {
  const Design bp(zel::filter::kButterworth, zel::filter::kBandPass, 1, 0.1, 0.2);
  ASSERT_EQ(bp.state.digital_pole_count, 2);
  ExpectNear(bp.state.digital_poles[0], {0.466469, 0.540307}, 5e-7);
  ExpectNear(bp.state.digital_poles[1], {0.466469, -0.540307}, 5e-7);
  ExpectNear(bp.state.digital_zeros[0], {1.0, 0.0}, 0.0);
  ExpectNear(bp.state.digital_zeros[1], {-1.0, 0.0}, 0.0);
  EXPECT_TRUE(zel_test::VectorNear(bp.x, {1, 0, -1}, 1e-15));
  EXPECT_TRUE(zel_test::VectorNear(bp.y, {1, -0.9329380, 0.5095254}, 5e-8));

  const Design bs(zel::filter::kButterworth, zel::filter::kBandStop, 1, 0.1, 0.2);
  ASSERT_EQ(bs.state.digital_zero_count, 2);
  // The analog centre in rad/s is the geometric mean of the edges. Here w0 / 2 = 0.485868, so the
  // zeros' real part is (1 - 0.236068) / (1 + 0.236068) = 0.618034.
  const double w0 = std::sqrt(bs.state.analog_edge1 * bs.state.analog_edge2) * 6.283185307179586;
  for (int i = 0; i < 2; ++i) {
    const ComplexValue z = bs.state.digital_zeros[i];
    EXPECT_NEAR(z.re, 0.618034, 5e-7);
    EXPECT_NEAR(std::fabs(z.im), 0.786151, 5e-7);
    EXPECT_NEAR(zel::filter::detail::magnitude(z), 1.0, 1e-15);
    EXPECT_NEAR(std::fabs(std::atan2(z.im, z.re)), 2 * std::atan(w0 / 2), 1e-15);
  }
  EXPECT_GT(bs.state.digital_zeros[0].im, 0.0);  // +w0 first
  // The single prototype pole at -1 is its own reciprocal, so band-pass and band-stop end up with
  // the same poles.
  EXPECT_TRUE(zel_test::VectorNear(bs.y, bp.y, 1e-15));
}

TEST(BandTransform, EmptyPrototypeGivesUnitDesign) {
  const Design d(0u, zel::filter::kBandStop, 4, 0.1, 0.2);
  EXPECT_EQ(d.state.digital_pole_count, 0);
  EXPECT_EQ(d.x, (std::vector<double>{1}));
  EXPECT_EQ(d.y, (std::vector<double>{1}));
  for (const ComplexValue r :
       {d.state.response_at_dc, d.state.response_at_centre, d.state.response_at_nyquist}) {
    EXPECT_EQ(r.re, 1.0);
    EXPECT_EQ(r.im, 0.0);
  }
}

TEST(BandTransform, OtherFlagsChangeNothing) {
  FilterDesignState s;
  // With 1 pole and 5 zeros, a branch that doubled or padded the roots would show in the counts.
  s.analog_pole_count = 1;
  s.analog_zero_count = 5;
  s.analog_poles[0] = {-1.5, 0.25};
  s.analog_edge1 = 0.1;
  s.analog_edge2 = 0.2;
  for (const unsigned flag : {0u, zel::filter::kAllPass}) {
    zel::filter::detail::transform_band(s, flag);
    EXPECT_EQ(s.analog_pole_count, 1);
    EXPECT_EQ(s.analog_zero_count, 5);
    EXPECT_EQ(s.analog_poles[0].re, -1.5);
    EXPECT_EQ(s.analog_poles[0].im, 0.25);
  }
}

TEST(MapToZ, BilinearInOrderThenZerosAtMinusOne) {
  FilterDesignState s;
  s.analog_pole_count = 3;
  s.analog_zero_count = 1;
  s.analog_poles[0] = {-2.0, 0.0};
  s.analog_poles[1] = {-1.0, 1.0};
  s.analog_poles[2] = {-1.0, -1.0};
  s.analog_zeros[0] = {0.0, 0.0};
  zel::filter::detail::map_to_z(s);
  ASSERT_EQ(s.digital_pole_count, 3);
  ASSERT_EQ(s.digital_zero_count, 3);
  // z = (2 + s) / (2 - s), so s = -2 lands on 0 and the zero at s = 0 on 1.
  ExpectNear(s.digital_poles[0], {0.0, 0.0}, 0.0);
  // (1 + j) / (3 - j) = (2 + 4j) / 10
  ExpectNear(s.digital_poles[1], {0.2, 0.4}, 1e-16);
  ExpectNear(s.digital_poles[2], {0.2, -0.4}, 1e-16);
  ExpectNear(s.digital_zeros[0], {1.0, 0.0}, 0.0);
  // Three poles against one zero leave two zeros at infinity, which the bilinear map places at z =
  // -1.
  ExpectNear(s.digital_zeros[1], {-1.0, 0.0}, 0.0);
  ExpectNear(s.digital_zeros[2], {-1.0, 0.0}, 0.0);
}

TEST(ExpandRoots, ProductOfLinearFactors) {
  const ComplexValue roots[] = {{1.0, 0.0}, {2.0, 0.0}, {-3.0, 0.0}};
  // Three roots need four entries, with c[k] the coefficient of z^k; the design coefficients above
  // run the other way.
  ComplexValue c[4];
  zel::filter::detail::expand_roots(roots, 3, c);
  // (z - 1)(z - 2)(z + 3) = z^3 - 7z + 6
  const double expected[] = {6, -7, 0, 1};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(c[k].re, expected[k]) << k;
    EXPECT_EQ(c[k].im, 0.0) << k;
  }
  ComplexValue one[1];
  zel::filter::detail::expand_roots(roots, 0, one);
  EXPECT_EQ(one[0].re, 1.0);

  const ComplexValue z{0.5, -2.0};
  const ComplexValue v = zel::filter::detail::eval_poly(c, 3, z);
  // Horner from the top: ((1 z + 0) z - 7) z + 6
  const ComplexValue h =
      ((ComplexValue{1, 0} * z + ComplexValue{0, 0}) * z + ComplexValue{-7, 0}) * z +
      ComplexValue{6, 0};
  EXPECT_EQ(v.re, h.re);
  EXPECT_EQ(v.im, h.im);
  // The denominator reuses c but only up to degree 2, which drops z^3: 12 / -15.
  const ComplexValue r = zel::filter::detail::response_at(c, 3, c, 2, {3.0, 0.0});
  // (27 - 21 + 6) / (0 - 21 + 6)
  EXPECT_DOUBLE_EQ(r.re, -0.8);
  EXPECT_EQ(r.im, 0.0);
}

TEST(ExpandRoots, ReportsEachCoefficientThatIsNotReal) {
  struct Case {
    std::vector<ComplexValue> roots;
    const char* messages;
  };
  // A root set passes when no imaginary part exceeds 1e-10. For roots j and 2j the product -2 is
  // real but the sum 3j is not, so only z^1 is named; 0.5 + j and 2j have the product -2 + j, so
  // both are.
  const Case cases[] = {
      {{{0.3, 0.7}, {0.3, -0.7}}, ""},
      {{{0.0, 1e-10}}, ""},  // the bound is strict
      {{{0.0, 2e-10}},
       "mkfilter: coeff of z^0 is not real; poles/zeros are not complex conjugates\n"},
      {{{0.0, 1.0}, {0.0, 2.0}},
       "mkfilter: coeff of z^1 is not real; poles/zeros are not complex conjugates\n"},
      {{{0.5, 1.0}, {0.0, 2.0}},
       "mkfilter: coeff of z^0 is not real; poles/zeros are not complex conjugates\n"
       "mkfilter: coeff of z^1 is not real; poles/zeros are not complex conjugates\n"},
  };
  for (const Case& c : cases) {
    ComplexValue coeffs[3];
    zel_test::StderrCapture err;
    zel::filter::detail::expand_roots(c.roots.data(), static_cast<int>(c.roots.size()), coeffs);
    EXPECT_EQ(err.Take(), c.messages);
    EXPECT_EQ(coeffs[c.roots.size()].re, 1.0);
    EXPECT_EQ(coeffs[c.roots.size()].im, 0.0);
  }
}

}  // namespace
