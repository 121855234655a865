// The modern design path by its properties: the analog prototypes' closed-form gains, the
// frequency transforms and the bilinear map against each other, minimal and analog pairing,
// the conversions' round trips, order selection meeting its specification, the notch, peak and
// comb filters' defining values, decimate, and the argument and numeric errors. (The values
// themselves are compared with SciPy's and mpmath's in tests/python/test_signal_design.py.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "zel/core/numeric_error.hpp"
#include "zel/signal/analog_response.hpp"
#include "zel/signal/conversions.hpp"
#include "zel/signal/decimate.hpp"
#include "zel/signal/design.hpp"
#include "zel/signal/design_order.hpp"
#include "zel/signal/frequency_response.hpp"

namespace {

namespace zs = zel::signal;
using zs::BandType;
using zs::FilterType;
using zs::Section;
using zs::Zpk;
using Complex = std::complex<double>;

// |H(j w)| of an analog system.
double analog_gain(const Zpk& s, double w) {
  // A one-point grid makes the frequency response a scalar. Taking the magnitude drops the phase,
  // so tests built on this helper cannot notice a sign flip of the system.
  return std::abs(zs::freqs_zpk(s, std::vector<double>{w}).h[0]);
}

// H(e^{j w}) of a digital system from its factors.
Complex digital_response(const Zpk& s, double w) {
  // The response is built factor by factor, without going through polynomial coefficients or the
  // library's own response functions, so it stays usable at order 40 and serves as an independent
  // check. w is in radians per sample, with pi at Nyquist.
  const Complex e = std::polar(1.0, w);
  Complex h = s.k;
  for (const auto& z : s.z)
    h *= e - z;
  // A pole exactly at e^{j w} would make this a division by zero, so callers need systems whose
  // poles lie off the unit circle at the tested w.
  for (const auto& p : s.p)
    h /= e - p;
  return h;
}

// Product of analog sections at s = j w.
Complex analog_sections(const std::vector<Section>& sos, double w) {
  // The sections are in cascade, so their responses multiply. The result stays complex, which lets
  // the caller compare phase and sign as well as magnitude.
  Complex h = 1.0;
  for (const auto& s : sos) {
    // A section holds six numbers, the numerator's three and then the denominator's three, with
    // the highest power of s first. A first-order section therefore has zeros in front: {0, 1, 2}
    // is s + 2.
    const auto r = zs::freqs(std::vector<double>(s.begin(), s.begin() + 3),
                             std::vector<double>(s.begin() + 3, s.end()), std::vector<double>{w});
    h *= r.h[0];
  }
  return h;
}

// Every root of a within tol (relative to max(1, |r|)) of a distinct root of b.
void ExpectSameRoots(std::vector<Complex> a, std::vector<Complex> b, double tol) {
  // A fatal assertion returns from this helper but not from the calling test. It has to come
  // first: equal sizes guarantee that b still holds a root in each pass of the loop, so the
  // iterator dereferenced below is valid.
  ASSERT_EQ(a.size(), b.size());
  for (const auto& r : a) {
    // The matching is greedy: each root of a takes the nearest root of b that is still left. This
    // makes the order of the two lists irrelevant.
    auto best = std::min_element(b.begin(), b.end(), [&](Complex x, Complex y) {
      return std::abs(x - r) < std::abs(y - r);
    });
    // The tolerance is absolute for roots inside the unit circle and relative outside it. With tol
    // 1e-12 a root of 1e3 may be off by 1e-9, while a root of 1e-200 would also match an exact 0.
    EXPECT_LE(std::abs(*best - r), tol * std::max(1.0, std::abs(r))) << r << " vs " << *best;
    // Removing the partner makes multiplicity count: a double root in a needs two entries in b. b
    // is a by-value copy, so the caller's list is untouched.
    b.erase(best);
  }
}

// Turns an attenuation in dB into an amplitude gain: 3 dB gives 0.708, 1.5 dB gives 0.841 and 45
// dB gives 0.00562.
double db(double rp) {
  return std::pow(10.0, -rp / 20.0);
}

// The prototypes have their corner at 1 rad/s, so the gains at w = 0 and w = 1 follow from the
// definition of each family and need no reference data.
TEST(AnalogPrototypes, HoldTheirDefiningGainsAtDcAndAtTheCorner) {
  // The step changes at 8, so the orders are 1 to 8, then 15, 22, 29 and 36. That covers both
  // parities at low and at high order.
  for (int N = 1; N <= 40; N += (N < 8 ? 1 : 7)) {
    SCOPED_TRACE(N);
    // Parity decides the dc gain of the families with passband ripple. The Chebyshev polynomial is
    // 0 at w = 0 for odd N, which gives gain 1, and +1 or -1 for even N, which puts dc at the
    // bottom of the ripple, 0.841 for 1.5 dB.
    const bool even = N % 2 == 0;
    const Zpk b = zs::buttap(N);
    EXPECT_NEAR(analog_gain(b, 0.0), 1.0, 1e-13);
    EXPECT_NEAR(analog_gain(b, 1.0), 1.0 / std::sqrt(2.0), 1e-13);
    const Zpk c1 = zs::cheb1ap(N, 1.5);
    EXPECT_NEAR(analog_gain(c1, 0.0), even ? db(1.5) : 1.0, 1e-12);
    EXPECT_NEAR(analog_gain(c1, 1.0), db(1.5), 1e-12);
    const Zpk c2 = zs::cheb2ap(N, 45.0);
    EXPECT_NEAR(analog_gain(c2, 0.0), 1.0, 1e-12);
    // At the type 2 corner the gain is already the stopband level, 0.00562. Dividing by it makes
    // the tolerance relative; an absolute 1e-11 would be almost 200 times looser.
    EXPECT_NEAR(analog_gain(c2, 1.0) / db(45.0), 1.0, 1e-11);
    // An odd order has one zero at infinity, which is not listed: N = 7 gives 6 finite zeros and N
    // = 8 gives 8.
    EXPECT_EQ(c2.z.size(), static_cast<std::size_t>(N - N % 2));
    const Zpk e = zs::ellipap(N, 0.5, 60.0);
    EXPECT_NEAR(analog_gain(e, 0.0), even ? db(0.5) : 1.0, 1e-12);
    // The passband edge sits on the steepest slope: from order 20 its gain moves by 1e-12 to
    // 1e-9 with the last bit of the poles.
    if (N <= 15) {
      EXPECT_NEAR(analog_gain(e, 1.0), db(0.5), 1e-13);
    }
    // The zeros must lie exactly on the imaginary axis, with no rounding allowed in the real part,
    // because that is what makes the stopband nulls complete.
    for (const auto& z : e.z)
      EXPECT_EQ(z.real(), 0.0);
    if (N <= 30) {
      // The mag normalisation scales the poles so that the 3 dB point falls at 1 rad/s, which
      // makes the Bessel corner comparable with the Butterworth one. Of the loop's orders, 36 is
      // left out here.
      const Zpk be = zs::besselap(N, zs::BesselNorm::mag);
      EXPECT_NEAR(analog_gain(be, 0.0), 1.0, 1e-12);
      EXPECT_NEAR(analog_gain(be, 1.0), 1.0 / std::sqrt(2.0), 1e-10);
    }
  }
  // Order 0 is the prototypes' gain at dc.
  EXPECT_EQ(zs::buttap(0).k, 1.0);
  // Zero counts as an even order, so the rippled families start at the bottom of their ripple,
  // 0.708 for 3 dB, instead of at 1.
  EXPECT_DOUBLE_EQ(zs::cheb1ap(0, 3.0).k, db(3.0));
  EXPECT_DOUBLE_EQ(zs::ellipap(0, 3.0, 40.0).k, db(3.0));
}

// A frequency transform moves the response along the frequency axis without changing its values.
// So the test takes the prototype's gain at w, computes where w lands, and expects the same gain
// there.
TEST(FrequencyTransforms, MapThePrototypeResponseOntoTheNewFrequencies) {
  // The mix includes a prototype without finite zeros (Butterworth), and one with a single pole
  // more than it has zeros (type 2 of order 5), so the transforms have to place the surplus zeros
  // as well.
  const std::vector<Zpk> prototypes = {zs::buttap(5), zs::cheb1ap(4, 1.0), zs::cheb2ap(5, 40.0),
                                       zs::ellipap(6, 0.5, 50.0)};
  const double wo = 3.0, bw = 2.0;
  for (std::size_t i = 0; i < prototypes.size(); ++i) {
    SCOPED_TRACE(i);
    const Zpk& lp = prototypes[i];
    for (const double w : {0.0, 0.3, 1.0, 2.5}) {
      const double h = analog_gain(lp, w);
      // Low-pass to low-pass substitutes s / wo for s, so the gain at w = 2.5 reappears at 7.5.
      EXPECT_NEAR(analog_gain(zs::lp2lp_zpk(lp, wo), wo * w), h, 1e-12);
      // High-pass substitutes wo / s, so w = 0.3 lands at 10 and w = 0 would land at infinity.
      // That is why dc is skipped.
      if (w > 0) {
        EXPECT_NEAR(analog_gain(zs::lp2hp_zpk(lp, wo), wo / w), h, 1e-12);
      }
      // Band-pass: s -> (s^2 + wo^2) / (s bw) maps x with x^2 - w bw x - wo^2 = 0 to w.
      const double x = (w * bw + std::sqrt(w * w * bw * bw + 4 * wo * wo)) / 2;
      // With w = 1 the positive root is x = (2 + sqrt(4 + 36)) / 2 = 4.162, and (x^2 - 9) / (2 x)
      // gives back 1. With w = 0, x is the centre frequency 3 itself.
      EXPECT_NEAR(analog_gain(zs::lp2bp_zpk(lp, wo, bw), x), h, 1e-11);
      if (w > 0) {
        // Band-stop uses the inverse quotient, s bw / (s^2 + wo^2), so bw / w replaces w bw in the
        // quadratic. w = 2.5 gives y = 3.427. The point maps to -w rather than w, which does not
        // matter because real systems have equal gain at both.
        const double y = (bw / w + std::sqrt(bw * bw / (w * w) + 4 * wo * wo)) / 2;
        EXPECT_NEAR(analog_gain(zs::lp2bs_zpk(lp, wo, bw), y), h, 1e-11);
      }
    }
    // Bilinear map: H_d(e^{j w}) = H_a(j 2 fs tan(w / 2)).
    const double fs = 5.0;
    const Zpk d = zs::bilinear_zpk(zs::lp2lp_zpk(lp, wo), fs);
    // The frequencies run close to pi to test the strong compression there: w = 0.4 corresponds to
    // the analog 2.03 rad/s, but w = 3.0 to 141 rad/s.
    for (const double w : {0.0, 0.4, 1.3, 3.0})
      EXPECT_NEAR(std::abs(digital_response(d, w)),
                  analog_gain(zs::lp2lp_zpk(lp, wo), 2 * fs * std::tan(w / 2)), 1e-11);
  }
}

// Two routes to one filter are compared: the digital design asked for directly, and the analog
// design at prewarped corners followed by the bilinear map. Agreement shows that iirfilter
// prewarps its corners and maps them consistently for the different families and band shapes.
TEST(Iirfilter, DigitalDesignsAreTheBilinearMapsOfTheAnalogOnesAtPrewarpedCorners) {
  struct Case {
    FilterType f;
    int N;
    BandType band;
    std::vector<double> wn;
  };
  // The list covers the five families and all four band shapes. The high orders, 40 and 35, give
  // the digital zeros at z = -1 and z = 1 their high multiplicity.
  const std::vector<Case> cases = {
      {FilterType::butter, 40, BandType::lowpass, {0.3}},
      {FilterType::cheby1, 35, BandType::highpass, {0.4}},
      {FilterType::cheby2, 7, BandType::bandpass, {0.2, 0.5}},
      {FilterType::ellip, 6, BandType::bandstop, {0.3, 0.35}},
      {FilterType::bessel, 5, BandType::lowpass, {0.1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.f));
    zs::IirOptions digital;
    digital.rp = 1.0;
    digital.rs = 50.0;
    // The analog options are copied after rp and rs are set, so both routes use the same ripple
    // and attenuation.
    zs::IirOptions analog = digital;
    analog.analog = true;
    std::vector<double> warped;
    // The digital corner w is a fraction of Nyquist, so its angle is pi w and its analog partner 2
    // fs tan(pi w / 2). The factor 4 stands for fs = 2 and must match the rate given to
    // bilinear_zpk below. For w = 0.3 the result is 2.038.
    for (const double w : c.wn)
      warped.push_back(4.0 * std::tan(M_PI * w / 2.0));
    const Zpk d = zs::iirfilter(c.N, c.wn, c.f, c.band, digital);
    const Zpk a = zs::iirfilter(c.N, warped, c.f, c.band, analog);
    const Zpk mapped = zs::bilinear_zpk(a, 2.0);
    ExpectSameRoots(d.p, mapped.p, 1e-11);
    ExpectSameRoots(d.z, mapped.z, 1e-7);  // zeros at -1 of high multiplicity agree to eps^(1/m)
    // The gain of a high-order low-pass is tiny, so a ratio is compared; an absolute difference
    // would pass for almost any value.
    EXPECT_NEAR(d.k / mapped.k, 1.0, 1e-11);
    // The same design with fs in Hz.
    digital.fs = 1000.0;
    // With fs = 1000 the Nyquist frequency is 500 Hz, so 0.3 becomes 150 Hz. digital is changed
    // only after d was designed from it, which keeps d as the reference in normalised units.
    std::vector<double> hz;
    for (const double w : c.wn)
      hz.push_back(w * 500.0);
    ExpectSameRoots(zs::iirfilter(c.N, hz, c.f, c.band, digital).p, d.p, 1e-12);
  }
}

// How roots are paired into sections is a matter of choice, but the product of the sections is
// not. The test therefore compares the cascade's response with that of the factors, and checks the
// pairing itself only through the number of sections.
TEST(Zpk2Sos, AnalogAndMinimalSectionsMultiplyOutToTheSystem) {
  zs::IirOptions analog;
  analog.analog = true;
  analog.rp = 1.0;
  analog.rs = 40.0;
  const std::vector<Zpk> systems = {
      zs::iirfilter(5, std::vector<double>{2.0}, FilterType::butter, BandType::highpass, analog),
      zs::iirfilter(4, std::vector<double>{1.0, 3.0}, FilterType::ellip, BandType::bandpass,
                    analog),
      // Odd order: one real zero (at 0) among conjugate pairs.
      zs::iirfilter(3, std::vector<double>{1.0, 4.0}, FilterType::ellip, BandType::bandpass,
                    analog),
      zs::iirfilter(7, std::vector<double>{3.0}, FilterType::cheby2, BandType::lowpass, analog),
      Zpk{{}, {Complex(-1, 0), Complex(-2, 1), Complex(-2, -1)}, 3.0}};
  for (std::size_t i = 0; i < systems.size(); ++i) {
    SCOPED_TRACE(i);
    const auto sos = zs::zpk2sos(systems[i], zs::Pairing::minimal, true);
    // Minimal pairing adds no roots, so the count is half the number of poles, rounded up: 5 poles
    // need 3 sections, and the order 4 band-pass with its 8 poles needs 4.
    EXPECT_EQ(sos.size(), (systems[i].p.size() + 1) / 2);
    for (const double w : {0.1, 0.9, 2.0, 3.7, 12.0}) {
      const Complex h = zs::freqs_zpk(systems[i], std::vector<double>{w}).h[0];
      // Complex values are compared, so a wrong sign or phase fails too. The limit is absolute
      // where the gain is below 1, which is what the stopband points need.
      EXPECT_LE(std::abs(analog_sections(sos, w) - h), 1e-11 * std::max(1.0, std::abs(h)));
    }
  }
  // For an analog section the constant term comes last, so a pure gain of 2 is {0, 0, 2} over {0,
  // 0, 1}. A digital section would carry it in the first place.
  EXPECT_EQ(zs::zpk2sos(Zpk{{}, {}, 2.0}, zs::Pairing::minimal, true)[0],
            (Section{0, 0, 2.0, 0, 0, 1.0}));
  // Digital minimal pairing keeps a first-order section for an odd system.
  const auto odd = zs::zpk2sos(zs::butter(3, std::vector<double>{0.2}), zs::Pairing::minimal);
  // Three poles make two sections. The fatal check protects the indexing below, where the leading
  // zeros of numerator and denominator show that the first section is first order and was not
  // filled up with a root at the origin.
  ASSERT_EQ(odd.size(), 2u);
  EXPECT_EQ(odd[0][0], 0.0);
  EXPECT_EQ(odd[0][3], 0.0);
}

// Known roots are expanded into coefficients and found again. The cases cover clustered pairs, a
// double root at 0 and magnitudes from 1e-3 to 1e3.
TEST(Roots, RecoverKnownRootsAsExactConjugatePairs) {
  const std::vector<std::vector<Complex>> cases = {
      {Complex(-4, 0), Complex(-2, 0), Complex(-1, 1), Complex(-1, -1)},
      {Complex(0.5, 0.5), Complex(0.5, -0.5), Complex(0.5, 0.2), Complex(0.5, -0.2),
       Complex(-0.3, 0), Complex(0.9, 0)},
      {Complex(3, 0), Complex(0, 0), Complex(0, 0)},
      {Complex(1e-3, 0), Complex(1e3, 0), Complex(0, 7), Complex(0, -7), Complex(-2, 0)},
      // A quadratic whose b^2 would overflow unscaled.
      {Complex(-1e200, 0), Complex(-1e-200, 0)},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // The gain of 2 makes the leading coefficient differ from 1, so roots cannot rely on a monic
    // polynomial.
    const zs::Ba ba = zs::zpk2tf(Zpk{cases[i], {}, 2.0});
    std::vector<double> padded = {0.0, 0.0};  // leading zeros are dropped
    padded.insert(padded.end(), ba.b.begin(), ba.b.end());
    const auto r = zs::roots(padded);
    ExpectSameRoots(r, cases[i], 1e-12);
    for (const auto& c : r) {
      // Real roots have no partner. For the others the conjugate must occur exactly once and bit
      // for bit, since later pairing into real sections depends on it.
      if (c.imag() == 0) continue;
      EXPECT_EQ(std::count(r.begin(), r.end(), std::conj(c)), 1) << c;
    }
  }
}

// Complex coefficients: the complex zpk2tf expands roots without pairing, roots recovers them
// (closed forms at degrees 1 and 2, Aberth-Ehrlich above), and the complex conversions agree
// with the real ones where the coefficients are real.
TEST(Roots, RecoverComplexRootsWithoutPairing) {
  const std::vector<std::vector<Complex>> cases = {
      {Complex(0.3, 2.0)},
      {Complex(1, 1), Complex(-2, 0.5)},
      {Complex(1e150, 1e150), Complex(1e-150, 0)},  // the quadratic scaled
      {Complex(0.5, 0.5), Complex(0.5, 0.2), Complex(-0.3, 0), Complex(0, -1), Complex(0.9, 0.1)},
      {Complex(2, -1), Complex(0, 0), Complex(0, 0)},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // The imaginary gain makes the leading coefficient 3i, so roots has to cope with a complex
    // scale factor as well.
    const zs::ComplexBa ba = zs::zpk2tf(zs::ComplexZpk{cases[i], {}, Complex(0.0, 3.0)});
    EXPECT_EQ(ba.b[0], Complex(0.0, 3.0));
    std::vector<Complex> padded = {0.0};
    padded.insert(padded.end(), ba.b.begin(), ba.b.end());
    ExpectSameRoots(zs::roots(padded), cases[i], 1e-12);
  }
  // A real filter whose coefficients are stored as complex numbers must give the same results as
  // the real overload. The comparisons use equality, so the order of the roots counts too.
  const Zpk e = zs::cheby1(5, 1.0, std::vector<double>{0.3});
  const zs::Ba real = zs::zpk2tf(e);
  const std::vector<Complex> b(real.b.begin(), real.b.end()), a(real.a.begin(), real.a.end());
  const zs::ComplexZpk c = zs::tf2zpk(b, a);
  const Zpk r = zs::tf2zpk(real.b, real.a);
  EXPECT_EQ(c.z, r.z);  // real coefficients: the real roots, exact conjugate pairs
  EXPECT_EQ(c.p, r.p);
  EXPECT_EQ(c.k, Complex(r.k));
  EXPECT_EQ(zs::tf2sos(b, a), zs::tf2sos(real.b, real.a));
  // These coefficients are i (1 + z^-1). Real sections cannot represent the factor i, so the
  // conversion reports an error instead of dropping it.
  const std::vector<Complex> rotated = {Complex(0, 1), Complex(0, 1)};
  EXPECT_THROW((void)zs::tf2sos(rotated, a), std::invalid_argument);
  // The denominator starts with 2 on purpose. The zpk form divides by it, giving k = (1 + i) / 2 =
  // 0.5 + 0.5i, while sos2tf hands a single section back unscaled.
  const std::vector<zs::ComplexSection> sos = {
      zs::ComplexSection{Complex(1, 1), 2.0, 0.0, 2.0, Complex(0, 1), 0.5}};
  const zs::ComplexZpk fromSos = zs::sos2zpk(sos);
  EXPECT_EQ(fromSos.k, Complex(0.5, 0.5));
  const zs::ComplexBa tf = zs::sos2tf(sos);
  EXPECT_EQ(tf.b, (std::vector<Complex>{Complex(1, 1), 2.0, 0.0}));
  // Expanding from factors yields a monic denominator, {1, 0.5i, 0.25} here, so the section's
  // coefficients are divided by 2 before they are compared.
  const zs::ComplexBa back = zs::zpk2tf(fromSos);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(std::abs(back.b[i] - tf.b[i] / 2.0), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(back.a[i] - tf.a[i] / 2.0), 0.0, 1e-15);
  }
}

TEST(Conversions, RoundTripsReproduceTheSystem) {
  // A band-pass doubles the order, so this design has 14 poles and fills seven complete sections.
  const Zpk e = zs::ellip(7, 1.0, 60.0, std::vector<double>{0.2, 0.4}, BandType::bandpass);
  const auto sos = zs::zpk2sos(e);
  const Zpk back = zs::sos2zpk(sos);
  // Sections carry no roots at the origin for this even system.
  ExpectSameRoots(back.p, e.p, 1e-13);
  ExpectSameRoots(back.z, e.z, 1e-7);
  EXPECT_NEAR(back.k / e.k, 1.0, 1e-13);
  const zs::Ba ba = zs::sos2tf(sos);
  const zs::Ba direct = zs::zpk2tf(e);
  ASSERT_EQ(ba.a.size(), direct.a.size());
  for (std::size_t i = 0; i < ba.a.size(); ++i)
    EXPECT_NEAR(ba.a[i], direct.a[i], 1e-12 * std::max(1.0, std::abs(direct.a[i])));
  const Zpk fromTf =
      zs::tf2zpk(std::vector<double>{0.0, 2.0, 2.0}, std::vector<double>{0.0, 4.0, -2.0, 0.0});
  // Leading zeros are dropped, leaving 2x + 2 over 4x^2 - 2x. That gives k = 2 / 4, a zero at -1
  // and poles at 0.5 and 0; the trailing zero of a is a real root at the origin and has to stay.
  EXPECT_EQ(fromTf.k, 0.5);
  ASSERT_EQ(fromTf.z.size(), 1u);
  EXPECT_EQ(fromTf.z[0], Complex(-1.0, 0.0));
  ExpectSameRoots(fromTf.p, {Complex(0.5, 0), Complex(0, 0)}, 1e-15);
  EXPECT_EQ(zs::tf2zpk(std::vector<double>{0.0}, std::vector<double>{1.0, 1.0}).k, 0.0);
  // This direction must find the roots of degree 14 polynomials, which react strongly to rounding
  // in the coefficients. Hence the response is compared, and with 1e-6 instead of 1e-13.
  const auto s = zs::tf2sos(direct.b, direct.a);
  for (const double w : {0.1, 0.9, 2.0}) {
    Complex h = 1.0;
    for (const auto& sec : s) {
      // Digital sections are polynomials in z^-1, so they are evaluated at e^{-j w} by Horner's
      // rule. digital_response uses e^{+j w} with the factors; both agree because the system has
      // as many zeros as poles.
      const Complex zi = std::polar(1.0, -w);
      h *= (sec[0] + zi * (sec[1] + zi * sec[2])) / (sec[3] + zi * (sec[4] + zi * sec[5]));
    }
    EXPECT_NEAR(std::abs(h - digital_response(e, w)), 0.0, 1e-6);
  }
}

// The test checks what order selection promises rather than particular orders: the finished design
// loses at most gpass at the passband edges and at least gstop at the stopband edges.
TEST(OrderSelection, TheDesignMeetsTheSpecificationAtItsEdges) {
  struct Spec {
    std::vector<double> wp, ws;
    double gpass, gstop;
  };
  // The band shape follows from the edges alone. The entries are a low-pass, a high-pass (passband
  // edge above the stopband edge), a band-pass and a band-stop (passband edges outside).
  const std::vector<Spec> specs = {{{0.2}, {0.3}, 3, 40},
                                   {{0.3}, {0.2}, 1, 60},
                                   {{0.2, 0.5}, {0.1, 0.6}, 1, 40},
                                   {{0.1, 0.6}, {0.2, 0.5}, 3, 45}};
  const std::vector<FilterType> families = {FilterType::butter, FilterType::cheby1,
                                            FilterType::cheby2, FilterType::ellip};
  for (std::size_t i = 0; i < specs.size(); ++i) {
    for (const auto f : families) {
      SCOPED_TRACE(std::to_string(i) + " family " + std::to_string(static_cast<int>(f)));
      const Spec& s = specs[i];
      const Zpk d = zs::iirdesign(s.wp, s.ws, s.gpass, s.gstop, f);
      // A design may sit exactly on its limit at an edge, so 1e-6 dB of slack is left for
      // rounding.
      for (const double w : s.wp)
        EXPECT_GE(20 * std::log10(std::abs(digital_response(d, M_PI * w))), -s.gpass - 1e-6);
      for (const double w : s.ws)
        EXPECT_LE(20 * std::log10(std::abs(digital_response(d, M_PI * w))), -s.gstop + 1e-6);
    }
  }
  const auto o =
      zs::buttord(std::vector<double>{20.0}, std::vector<double>{30.0}, 3, 40, false, 200.0);
  EXPECT_EQ(o.btype, BandType::lowpass);
  // The edges and the returned corner are in Hz because fs is given. A Butterworth filter loses
  // 3.01 dB at its corner, so keeping the loss at 20 Hz within 3 dB pushes the corner above 20;
  // the 40 dB due at 30 Hz keep it below 30.
  EXPECT_GT(o.Wn[0], 20.0);
  EXPECT_LT(o.Wn[0], 30.0);
}

// Edges at 0 and Nyquist: order 0 with the passband edge as corner where an edge at 0 leaves
// nothing to attenuate; a stopband at Nyquist is met by order 1 (the zeros at z = -1).
TEST(OrderSelection, EdgesAtZeroAndNyquist) {
  const std::vector<double> zero{0.0}, half{0.5}, nyquist{1.0}, low{0.2};
  using Select = zs::OrderSelection (*)(std::span<const double>, std::span<const double>, double,
                                        double, bool, std::optional<double>);
  // The function pointer type selects one overload of each function. Default arguments do not
  // survive in a pointer, so the calls spell out the flag and the empty fs. cheb2ord is not in the
  // list because it refuses a passband edge at 0, as checked below.
  for (const Select f : {Select{&zs::buttord}, Select{&zs::cheb1ord}, Select{&zs::ellipord}}) {
    const auto lp = f(zero, half, 3, 60, false, std::nullopt);
    EXPECT_EQ(lp.N, 0);
    EXPECT_EQ(lp.Wn, std::vector<double>{0.0});
    const auto hp = f(half, zero, 3, 60, false, std::nullopt);
    EXPECT_EQ(hp.N, 0);
    EXPECT_EQ(hp.Wn, std::vector<double>{0.5});
    EXPECT_EQ(f(low, nyquist, 3, 60, false, std::nullopt).N, 1);
  }
  EXPECT_THROW(zs::cheb2ord(zero, half, 3, 60), std::invalid_argument);
  // 1.5 lies above Nyquist, so unlike an edge exactly at 1.0 it is an error.
  EXPECT_THROW(zs::buttord(low, std::vector<double>{1.5}, 3, 60), std::invalid_argument);
  // Band-stop with a passband edge at Nyquist: the lower corner stays near the passband edge.
  const auto bs = zs::buttord(std::vector<double>{0.2, 1.0}, std::vector<double>{0.3, 0.6}, 3, 60);
  EXPECT_GT(bs.Wn[0], 0.2);
  EXPECT_LT(bs.Wn[0], 0.21);
  EXPECT_NEAR(bs.Wn[1], 1.0, 1e-12);
}

TEST(NotchPeakComb, HoldTheirDefiningValues) {
  // Evaluates the gain at one frequency in radians per sample, so frequencies in Hz must be
  // converted as 2 pi f / fs.
  const auto at = [](const zs::Ba& ba, double w) {
    return std::abs(zs::freqz(ba.b, ba.a, std::vector<double>{w}).h[0]);
  };
  const double w0 = 0.3 * M_PI;
  const zs::Ba notch = zs::iirnotch(0.3, 20.0);
  EXPECT_NEAR(at(notch, w0), 0.0, 1e-12);
  EXPECT_NEAR(at(notch, 0.0), 1.0, 1e-12);
  EXPECT_NEAR(at(notch, M_PI), 1.0, 1e-12);
  const zs::Ba peak = zs::iirpeak(60.0, 10.0, 1000.0);
  EXPECT_NEAR(at(peak, 2 * M_PI * 60.0 / 1000.0), 1.0, 1e-12);
  EXPECT_NEAR(at(peak, 0.0), 0.0, 1e-12);
  // The comb's period is fs / w0 = 200 / 20 = 10 samples, hence eleven coefficients from z^0 to
  // z^-10.
  const zs::Ba comb = zs::iircomb(20.0, 30.0, zs::CombType::notch, 200.0);
  ASSERT_EQ(comb.b.size(), 11u);
  // The nulls fall on the multiples of 20 Hz from dc up to 100 Hz, which is Nyquist and therefore
  // k = 5. Halfway between two nulls, at 10 Hz, the gain is back at 1.
  for (int k = 0; k <= 5; ++k)
    EXPECT_NEAR(at(comb, 2 * M_PI * 20.0 * k / 200.0), 0.0, 1e-12) << k;
  EXPECT_NEAR(at(comb, 2 * M_PI * 10.0 / 200.0), 1.0, 1e-12);
  // The last argument places a peak at dc. The pattern is then the reverse of the notch comb: gain
  // 1 at 0 and a null at 10 Hz.
  const zs::Ba passing = zs::iircomb(20.0, 30.0, zs::CombType::peak, 200.0, true);
  EXPECT_NEAR(at(passing, 0.0), 1.0, 1e-12);
  EXPECT_NEAR(at(passing, 2 * M_PI * 10.0 / 200.0), 0.0, 1e-12);
}

TEST(Decimate, KeepsTheBandBelowTheNewNyquistAndTakesEveryQthSample) {
  std::vector<double> x(2000);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = 2.0 + std::sin(2 * M_PI * 0.01 * static_cast<double>(i)) +
           std::sin(2 * M_PI * 0.45 * static_cast<double>(i));
  // Without the filter the fast tone would fold into the output: for q = 2 it advances 0.9 cycles
  // per kept sample and would appear at 0.1 cycles per sample.
  for (const int q : {2, 3, 5}) {
    SCOPED_TRACE(q);
    const auto y = zs::decimate(x, q);
    // The length is rounded up because sample 0 is kept: 2000 samples with q = 3 give 667. The
    // comparison below leaves out 50 outputs at each end, where the filter feels the edges, and
    // its 0.035 covers the largest gain error, 3 (1 - 0.9886) = 0.034.
    ASSERT_EQ(y.size(), (x.size() + q - 1) / q);
    // The 0.45 cycles/sample tone is removed; the slow one and the level stay, without delay,
    // scaled by the passband's gain twice over (between 10^(-0.05/20)^2 = 0.9886 and 1).
    for (std::size_t j = 50; j + 50 < y.size(); ++j)
      EXPECT_NEAR(y[j], 2.0 + std::sin(2 * M_PI * 0.01 * static_cast<double>(j * q)), 0.035);
    // The causal variant filters in one direction and delays the signal, so its values cannot be
    // compared with the undelayed formula; the length must still be the same.
    const auto causal = zs::decimate(x, q, 6, false);
    EXPECT_EQ(causal.size(), y.size());
  }
}

TEST(DesignErrors, BadArgumentsAndUnrepresentableResultsAreReported) {
  struct Case {
    std::function<void()> call;
    std::string message;
  };
  zs::IirOptions analogWithFs;
  analogWithFs.analog = true;
  analogWithFs.fs = 10.0;
  zs::IirOptions analog;
  analog.analog = true;
  const std::vector<double> one = {0.2};
  // These cases must throw std::invalid_argument with a message that names the function, the rule
  // and mostly the value. Failures of the arithmetic itself come after the loop and have their own
  // exception type.
  const std::vector<Case> invalid = {
      {[&] { zs::iirfilter(3, one, FilterType::butter, BandType::lowpass, analogWithFs); },
       "iirfilter: fs cannot be given for an analog filter, got fs=10"},
      {[&] {
         zs::iirfilter(3, std::vector<double>{-1.0}, FilterType::butter, BandType::lowpass, analog);
       },
       "iirfilter: Wn must be positive and finite (rad/s), got -1"},
      {[&] { zs::cheby2(3, -1.0, one); }, "cheby2: rs must be > 0 (dB), got -1"},
      {[&] { zs::ellip(4, 3.0, 2.0, one); }, "ellip: rs must be greater than rp, got rp=3, rs=2"},
      {[&] { zs::bessel(201, one); }, "bessel: N must be in [0, 200], got 201"},
      {[] {
         zs::zpk2sos(Zpk{{}, {Complex(-1, 0)}, 1.0}, zs::Pairing::nearest, true);
       },
       "zpk2sos: an analog system must be paired 'minimal'"},
      {[] {
         zs::zpk2sos(Zpk{{0.1, 0.2}, {0.5}, 1.0}, zs::Pairing::minimal);
       },
       "zpk2sos: minimal pairing needs at least as many poles as zeros, got 1 poles and 2 zeros"},
      {[] {
         zs::lp2bp_zpk(Zpk{{0.1, 0.2}, {0.5}, 1.0}, 1.0, 1.0);
       },
       "lp2bp_zpk: the system must have at least as many poles as zeros"},
      {[] { zs::tf2zpk(std::vector<double>{1.0}, std::vector<double>{0.0}); },
       "tf2zpk: a must have a non-zero coefficient"},
      {[] {
         zs::roots(std::vector<double>{1.0, INFINITY});
       },
       "roots: c must be finite, got inf at index 1"},
      {[] {
         zs::freqs(std::vector<double>{1.0}, std::vector<double>{1.0}, zs::kMaxAnalogPoints + 1);
       },
       "freqs: worN must be at most"},
      {[] { zs::iirnotch(0.3, -1.0); }, "iirnotch: Q must be positive and finite, got -1"},
      {[] { zs::iircomb(157.0, 35.0, zs::CombType::notch, 1000.0); },
       "iircomb: fs must be divisible by w0"},
      {[] { zs::buttord(std::vector<double>{0.2}, std::vector<double>{0.3}, 3, 2); },
       "buttord: gpass must not exceed gstop, got gpass=3, gstop=2"},
      {[] {
         // The two bands overlap, 0.2 to 0.5 against 0.3 to 0.6, so neither contains the other and
         // the edges describe neither a band-pass nor a band-stop.
         zs::ellipord(std::vector<double>{0.2, 0.5}, std::vector<double>{0.3, 0.6}, 1, 40);
       },
       "ellipord: the passband must lie strictly inside the stopband or enclose it"},
      {[] { zs::decimate(std::vector<double>(100, 1.0), 0); }, "decimate: q must be >= 1, got 0"},
  };
  // The calls are stored as closures so that each one throws inside the try block. A missing
  // exception is recorded without leaving the loop, so the remaining cases still run.
  for (const auto& c : invalid) {
    try {
      c.call();
      ADD_FAILURE() << "no exception, expected " << c.message;
    } catch (const std::invalid_argument& e) {
      // The comparison stops at the length of the expected text, so an entry may give just the
      // beginning of a message.
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
    }
  }
  // 1100 real zeros: the coefficients overflow.
  Zpk many;
  // The roots are spread evenly over -20 to 20 and none is exactly 0. The constant term is their
  // product, around 1e953, far above the largest double of about 1.8e308.
  for (int i = 0; i < 1100; ++i)
    many.z.emplace_back(-20.0 + 40.0 * i / 1099.0, 0.0);
  EXPECT_THROW((void)zs::zpk2tf(many), zel::numeric_error);
  // A gain below the range of doubles.
  EXPECT_THROW((void)zs::butter(600, std::vector<double>{0.2}), zel::numeric_error);
  // Sections whose coefficients overflow, roots beyond the range of doubles, an attenuation
  // whose elliptic integrals leave their domain.
  EXPECT_THROW((void)zs::zpk2sos(Zpk{{1e200, 1e200}, {1e-200, 0.5}, 1.0}), zel::numeric_error);
  EXPECT_THROW((void)zs::roots(std::vector<double>{1e-300, 1.0, 1e300}), zel::numeric_error);
  // An attenuation of 1e4 dB is a power ratio of 10^1000, which no double can hold.
  EXPECT_THROW((void)zs::ellipord(std::vector<double>{0.2}, std::vector<double>{0.3}, 1, 1e4),
               zel::numeric_error);
  // Edges that coincide need an infinite order.
  EXPECT_THROW(
      (void)zs::cheb1ord(std::vector<double>{0.2}, std::vector<double>{0.2 + 1e-16}, 1, 40),
      zel::numeric_error);
  // The denominator is s^2 + 1, which is exactly 0 at s = j. The response at w = 1 is infinite and
  // must be reported rather than returned.
  EXPECT_THROW((void)zs::freqs(std::vector<double>{1.0}, std::vector<double>{1.0, 0.0, 1.0},
                               std::vector<double>{1.0}),
               zel::numeric_error);
}

TEST(HighOrders, SectionsOfOrdersBeyondTheDesignerKeepUnitGainAtDc) {
  // At a corner of half Nyquist the poles lie on the imaginary axis, so the overall gain is at
  // least 2^-N, about 2.4e-181 for N = 600. That is still representable, while the same order at
  // 0.2 is refused in the test above.
  for (const int N : {33, 64, 200, 600}) {
    SCOPED_TRACE(N);
    const auto sos = zs::butter_sos(N, std::vector<double>{0.5});
    EXPECT_EQ(sos.size(), static_cast<std::size_t>((N + 1) / 2));
    EXPECT_NEAR(std::abs(zs::sosfreqz(sos, std::vector<double>{0.0}).h[0]), 1.0, 1e-9);
    // pi / 2 radians per sample is the corner 0.5 of Nyquist, where a Butterworth filter has gain
    // 1 / sqrt(2) at any order.
    EXPECT_NEAR(std::abs(zs::sosfreqz(sos, std::vector<double>{M_PI / 2}).h[0]),
                1.0 / std::sqrt(2.0), 1e-9);
  }
}

}  // namespace
