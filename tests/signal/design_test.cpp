// Designs against SciPy (tests/signal/reference/scipy_designs.txt), against the designer's own
// poles and resonators, the high-order cases where the transfer-function form fails, and the
// argument checks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "reference_data.hpp"
#include "zel/core/numeric_error.hpp"
#include "zel/filter/mkfilter.hpp"
#include "zel/signal/design.hpp"
#include "zel/signal/filtering.hpp"
#include "zel/signal/frequency_response.hpp"
#include "zel/signal/internal/designer_poles.hpp"

namespace {

using zel::signal::BandType;
using zel::signal::BesselNorm;
using zel::signal::Section;
using zel::signal::Zpk;
using Complex = std::complex<double>;
using zel_signal_test::Tokens;

// Translates the reference file's band word. Whatever is not one of the three tested words counts
// as band-stop, so an unknown word shows up later as a numeric mismatch and not here.
BandType Band(const std::string& s) {
  if (s == "lowpass") return BandType::lowpass;
  if (s == "highpass") return BandType::highpass;
  if (s == "bandpass") return BandType::bandpass;
  return BandType::bandstop;
}

// Words other than delay and mag give phase. Records without a normalisation carry "-" here, but
// the caller uses this function just for the Bessel family.
BesselNorm Norm(const std::string& s) {
  if (s == "delay") return BesselNorm::delay;
  if (s == "mag") return BesselNorm::mag;
  return BesselNorm::phase;
}

// Largest distance from a root of `a` to its nearest unused root of `b`, relative to
// max(1, |root|); sizes must match.
double RootDistance(std::vector<Complex> a, std::vector<Complex> b) {
  // A different number of roots returns infinity, so the caller's EXPECT_LE fails with its trace
  // while the remaining records are still checked.
  if (a.size() != b.size()) return INFINITY;
  double worst = 0;
  for (const auto& r : a) {
    // The search starts at the first remaining root and looks for a nearer one. b cannot be empty
    // at this point, since it started as long as a and loses one entry per pass.
    std::size_t best = 0;
    for (std::size_t j = 1; j < b.size(); ++j)
      if (std::abs(b[j] - r) < std::abs(b[best] - r)) best = j;
    worst = std::max(worst, std::abs(b[best] - r) / std::max(1.0, std::abs(r)));
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(best));
  }
  return worst;
}

// flat holds the sections one after the other, six numbers each. Order matters here, unlike for
// roots: a correct section in another position counts as a difference.
double SectionDistance(const std::vector<Section>& a, const std::vector<double>& flat) {
  if (a.size() * 6 != flat.size()) return INFINITY;
  // One scale, the largest coefficient of the whole reference, serves for the entire cascade.
  // Coefficients that should be 0 can then be compared without dividing by zero.
  double scale = 0;
  for (const double v : flat)
    scale = std::max(scale, std::abs(v));
  double worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < 6; ++j)
      worst = std::max(worst, std::abs(a[i][j] - flat[6 * i + j]) / scale);
  return worst;
}

// Collects the largest deviation of each quantity and the number of designs for one row of the
// printed table.
struct Worst {
  double z = 0, p = 0, k = 0, sos = 0, ba = 0;
  int designs = 0, baCompared = 0, baRefused = 0;
};

// Each record of the reference file describes one design and its expected results. The loop reads
// the record, repeats the design, compares the different representations and keeps the largest
// deviations for the table printed at the end.
TEST(DesignAgainstScipy, EveryFamilyBandAndOrderAgrees) {
  Tokens t("scipy_designs.txt");
  std::map<std::string, Worst> table;
  std::string word;
  while (t.Next(word)) {
    // The records have no separators beyond their keywords, so a wrong word means the reader is
    // out of step. Stopping here avoids comparing numbers taken from the wrong place.
    ASSERT_EQ(word, "design");
    const std::string family = t.Word();
    const std::string band = t.Word();
    const int order = static_cast<int>(t.Count());
    const double rp = t.Number();
    const std::string norm = t.Word();
    // The lists are preceded by their length, so the inner call must read the count before the
    // outer one reads the values. A band shape has two frequencies, the others one.
    const std::vector<double> wn = t.Numbers(t.Count());
    EXPECT_EQ(t.Word(), "sos");
    const std::vector<double> sos = t.Numbers(6 * t.Count());
    EXPECT_EQ(t.Word(), "z");
    const auto z = t.Complexes(t.Count());
    EXPECT_EQ(t.Word(), "p");
    const auto p = t.Complexes(t.Count());
    EXPECT_EQ(t.Word(), "k");
    const double k = t.Number();
    EXPECT_EQ(t.Word(), "ba");
    // A count of 0 marks a design without reference coefficients. Otherwise b and a have the same
    // length and follow each other, hence 2 * nb numbers.
    const std::size_t nb = t.Count();
    const std::vector<double> ba = t.Numbers(2 * nb);

    std::ostringstream os;
    os << family;
    if (family == "cheby1") os << " rp " << rp;
    if (norm != "-") os << " " << norm;
    const std::string label = os.str();
    SCOPED_TRACE(label + " " + band + " order " + std::to_string(order));
    const BandType b = Band(band);
    Zpk mine;
    // The transfer function is not computed here, because it may be refused with an exception. The
    // closure postpones it to the try block below, after the other forms have been checked.
    std::function<zel::signal::Ba()> makeBa;
    if (family == "butter") {
      mine = zel::signal::butter(order, wn, b);
      makeBa = [&] { return zel::signal::butter_ba(order, wn, b); };
    } else if (family == "cheby1") {
      mine = zel::signal::cheby1(order, rp, wn, b);
      makeBa = [&] { return zel::signal::cheby1_ba(order, rp, wn, b); };
    } else {
      mine = zel::signal::bessel(order, wn, b, Norm(norm));
      makeBa = [&] { return zel::signal::bessel_ba(order, wn, b, Norm(norm)); };
    }
    // The map creates a zeroed entry the first time a label and band occur; later orders of the
    // same kind update it through this reference.
    Worst& w = table[label + " " + band];
    ++w.designs;
    const double dz = RootDistance(mine.z, z);
    const double dp = RootDistance(mine.p, p);
    // The gain is compared relative to itself, without the floor of 1 used for roots, since it can
    // be many powers of ten below 1.
    const double dk = std::abs(mine.k - k) / std::abs(k);
    const double ds = SectionDistance(zel::signal::zpk2sos(mine), sos);
    EXPECT_LE(dz, 1e-10);
    EXPECT_LE(dp, 1e-10);
    EXPECT_LE(dk, 1e-10);
    EXPECT_LE(ds, 1e-10);
    w.z = std::max(w.z, dz);
    w.p = std::max(w.p, dp);
    w.k = std::max(w.k, dk);
    w.sos = std::max(w.sos, ds);
    if (nb > 0) {
      try {
        const zel::signal::Ba mba = makeBa();
        // b and a are joined in the order of the file so that one comparison covers both.
        std::vector<double> flat = mba.b;
        flat.insert(flat.end(), mba.a.begin(), mba.a.end());
        const auto d = zel_signal_test::Compare(flat, ba);
        EXPECT_LE(d.relative, 1e-10);
        w.ba = std::max(w.ba, d.relative);
        ++w.baCompared;
      } catch (const zel::numeric_error&) {
        ++w.baRefused;
      }
    }
  }
  // A reference file without records would skip the loop and pass without having tested anything.
  ASSERT_FALSE(table.empty());
  std::cout << "largest differences from SciPy (roots relative to max(1,|r|), k relative, "
               "sections and ba relative to the largest coefficient)\n";
  for (const auto& [name, w] : table)
    std::cout << std::setw(24) << std::left << name << " designs " << w.designs << "  z " << w.z
              << "  p " << w.p << "  k " << w.k << "  sos " << w.sos << "  ba " << w.ba << " ("
              << w.baCompared << " compared, " << w.baRefused << " refused)\n";
}

TEST(DesignAgainstDesigner, BesselPolesEqualTheTableToItsDigits) {
  // The designer's table holds 12 significant digits of the poles at 3 dB = 1 rad/s; its
  // order-10 real parts are off by up to 8e-11 in the last digits.
  for (int order = 1; order <= 10; ++order) {
    SCOPED_TRACE(order);
    // RootDistance matches by nearness, so the table and the prototype may list their poles in
    // different orders. The mag normalisation is needed because the table's poles refer to the 3
    // dB point.
    const auto table = zel::signal::detail::designer_bessel_poles(order);
    const auto mine = zel::signal::bessel_prototype_poles(order, BesselNorm::mag);
    EXPECT_LE(RootDistance(mine, table), 1e-10);
  }
}

TEST(DesignAgainstDesigner, DigitalPolesEqualTheDesignersForTheSameFilter) {
  struct Case {
    // 'B' selects Butterworth, 'C' Chebyshev and 'E' Bessel, both in the designer's function and
    // in the choice of mine below. rp matters for 'C' alone and is 0 elsewhere.
    char family;
    int order;
    BandType band;
    double rp;
    std::vector<double> wn;  // fractions of Nyquist
  };
  const std::vector<Case> cases = {
      {'B', 4, BandType::lowpass, 0, {0.2}},        {'B', 7, BandType::highpass, 0, {0.61}},
      {'B', 6, BandType::bandpass, 0, {0.1, 0.3}},  {'B', 5, BandType::bandstop, 0, {0.09, 0.11}},
      {'C', 5, BandType::lowpass, 0.5, {0.3}},      {'C', 8, BandType::bandstop, 2.0, {0.4, 0.7}},
      {'E', 3, BandType::lowpass, 0, {0.25}},       {'E', 10, BandType::highpass, 0, {0.05}},
      {'E', 6, BandType::bandpass, 0, {0.3, 0.45}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.family) + " order " + std::to_string(c.order));
    // The designer counts frequencies as fractions of the sample rate, while wn is a fraction of
    // Nyquist, so they are halved: 0.3 becomes 0.15. A low- or high-pass passes its single corner
    // twice.
    const double a1 = c.wn[0] / 2;
    const double a2 = c.wn.size() > 1 ? c.wn[1] / 2 : a1;
    const auto designer =
        zel::signal::detail::designer_digital_poles(c.family, c.order, c.band, c.rp, a1, a2);
    const Zpk mine = c.family == 'B' ? zel::signal::butter(c.order, c.wn, c.band)
                     : c.family == 'C'
                         ? zel::signal::cheby1(c.order, c.rp, c.wn, c.band)
                         : zel::signal::bessel(c.order, c.wn, c.band, BesselNorm::mag);
    // Butterworth and Chebyshev low- and high-pass run the designer's own steps; the band
    // shapes split the poles by the stable quadratic formula (the designer's split loses the
    // small root to cancellation), and Bessel differs by the table's rounding.
    const bool band = c.band == BandType::bandpass || c.band == BandType::bandstop;
    EXPECT_LE(RootDistance(mine.p, designer), c.family == 'E' ? 1e-10 : band ? 1e-12 : 1e-15);
  }
}

TEST(Resonators, EqualTheDesignersCoefficients) {
  using zel::signal::ResonatorType;
  struct Case {
    ResonatorType type;
    const char* code;
    double alpha;  // fraction of the sample rate
    double q;
  };
  const std::vector<Case> cases = {{ResonatorType::bandpass, "Bp", 0.1, 5.0},
                                   {ResonatorType::bandstop, "Bs", 0.05, 20.0},
                                   {ResonatorType::allpass, "Ap", 0.3, 2.0},
                                   {ResonatorType::bandpass, "Bp", 0.42, 50.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.alpha));
    // alpha is a fraction of the sample rate, so it is doubled to become a fraction of Nyquist:
    // 0.1 gives 0.2.
    const Section s = zel::signal::resonator_sos(c.type, 2 * c.alpha, c.q);
    double x[65];
    double y[65];
    // mkfilter writes its coefficients into x and y and returns their number. The arrays start
    // uninitialised, so the test must stop unless exactly the three entries read below were
    // reported.
    ASSERT_EQ(mkfilter("Re", c.q, c.code, 0, c.alpha, c.alpha, x, y), 3);
    // x is compared with the section's numerator and y with its denominator. The added 1e-15 keeps
    // the tolerance above zero for coefficients that are 0.
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(s[static_cast<std::size_t>(i)], x[i], 1e-12 * std::abs(x[i]) + 1e-15);
      EXPECT_NEAR(s[static_cast<std::size_t>(3 + i)], y[i], 1e-12 * std::abs(y[i]) + 1e-15);
    }
    // The reference point's gain is 1 (all-pass: everywhere).
    const double f = c.type == ResonatorType::bandpass ? 2 * c.alpha : 0.0;
    // The band-pass is tested at its centre and the other types at dc. The second point, 0.7
    // radians per sample, is an ordinary frequency at which just the all-pass must have gain 1.
    const std::vector<double> at = {f * M_PI, 0.7};
    const auto h = zel::signal::sosfreqz(std::vector<Section>{s}, at);
    EXPECT_NEAR(std::abs(h.h[0]), 1.0, 1e-9);
    if (c.type == ResonatorType::allpass) {
      EXPECT_NEAR(std::abs(h.h[1]), 1.0, 1e-12);
    }
  }
}

// Band-stop 45-55 Hz at 1 kHz and Butterworth 10 Hz / 1 kHz: the sections stay finite with unit
// passband gain at every order, while the transfer-function form is refused once it no longer
// reproduces its response.
TEST(HighOrder, SectionsKeepUnitPassbandGainWhereTheTransferFunctionFails) {
  const double fs = 1000.0;
  // Five seconds of a constant 1 plus a 50 Hz tone, which lies in the middle of the stopband of 45
  // to 55 Hz.
  std::vector<double> x(5000);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = 1.0 + std::sin(2 * M_PI * 50.0 * static_cast<double>(i) / fs);
  // Counts how many of the 15 band-stop orders the transfer-function form refuses.
  int refused = 0;
  for (int order = 2; order <= 16; ++order) {
    SCOPED_TRACE(order);
    std::vector<std::vector<Section>> designs = {
        zel::signal::butter_sos(order, std::vector<double>{10.0}, BandType::lowpass, fs)};
    // The band-stop sections are tested up to order 12, whereas the transfer-function form below
    // is tried at every order of the loop.
    if (order <= 12)
      designs.push_back(
          zel::signal::butter_sos(order, std::vector<double>{45.0, 55.0}, BandType::bandstop, fs));
    for (const auto& sos : designs) {
      for (const auto& s : sos)
        for (const double v : s)
          ASSERT_TRUE(std::isfinite(v));
      const auto dc = zel::signal::sosfreqz(sos, std::vector<double>{0.0}, fs);
      EXPECT_NEAR(std::abs(dc.h[0]), 1.0, 1e-9);
      // Started from the steady state of the first sample, the dc level passes unchanged: the
      // mean over the last 50 periods of 50 Hz is 1.
      std::vector<double> zi = zel::signal::sosfilt_zi(sos);
      // sosfilt_zi gives the state for a unit step, so it has to be scaled by the first sample.
      // Here x[0] is 1, because the sine starts at 0; without the initial state the start-up
      // transient of these narrow filters would disturb the mean.
      for (auto& v : zi)
        v *= x[0];
      const auto y = zel::signal::sosfilt(sos, x, zi).y;
      for (const double v : y)
        ASSERT_TRUE(std::isfinite(v));
      double mean = 0;
      // Samples 4000 to 4999 are 1000 samples, and one period of 50 Hz takes 20. The tone sums to
      // zero over these whole periods whether or not the filter lets it through, so the mean
      // isolates the dc level.
      for (std::size_t i = 4000; i < y.size(); ++i)
        mean += y[i] / 1000.0;
      EXPECT_NEAR(mean, 1.0, 1e-6);
    }
    try {
      (void)zel::signal::butter_ba(order, std::vector<double>{45.0, 55.0}, BandType::bandstop, fs);
    } catch (const zel::numeric_error&) {
      ++refused;
    }
  }
  // The direct form is wrong at dc from order 6 of the band-stop: those are refused.
  EXPECT_GE(refused, 7);
  // Order 2 must still be accepted; otherwise a check that refused everything would satisfy the
  // count above.
  EXPECT_NO_THROW(
      (void)zel::signal::butter_ba(2, std::vector<double>{45.0, 55.0}, BandType::bandstop, fs));
}

// The records hold root sets together with the sections SciPy makes of them. Equality to 1e-14
// covers the pairing and also the order of the sections.
TEST(Zpk2Sos, PairsAndOrdersAsScipy) {
  const auto rec = zel_signal_test::FilteringRecords();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const auto& v = rec.at("zpk_" + std::to_string(i));
    Zpk zpk;
    zpk.k = v[0];
    // A record is a flat list of doubles: the gain, the number of zeros, the number of poles, then
    // real and imaginary parts in turn. With 2 zeros these fill entries 3 to 6 and the poles start
    // at 3 + 2 * 2 = 7.
    const auto nz = static_cast<std::size_t>(v[1]);
    const auto np = static_cast<std::size_t>(v[2]);
    for (std::size_t j = 0; j < nz; ++j)
      zpk.z.emplace_back(v[3 + 2 * j], v[4 + 2 * j]);
    for (std::size_t j = 0; j < np; ++j)
      zpk.p.emplace_back(v[3 + 2 * nz + 2 * j], v[4 + 2 * nz + 2 * j]);
    for (const auto& [pairing, name] : {std::pair{zel::signal::Pairing::nearest, "nearest"},
                                        std::pair{zel::signal::Pairing::keep_odd, "keep_odd"}}) {
      SCOPED_TRACE(name);
      const auto& expected = rec.at("zpk2sos_" + std::to_string(i) + "_" + name);
      EXPECT_LE(SectionDistance(zel::signal::zpk2sos(zpk, pairing), expected), 1e-14);
    }
  }
  // An empty system is its gain.
  const auto gain = zel::signal::zpk2sos(Zpk{{}, {}, 3.0});
  ASSERT_EQ(gain.size(), 1u);
  // In a digital section the first coefficient belongs to z^0, so a pure gain is {3, 0, 0} over
  // {1, 0, 0}.
  EXPECT_EQ(gain[0], (Section{3.0, 0, 0, 1.0, 0, 0}));
}

TEST(DesignArguments, BadArgumentsNameThemselvesAndTheirValue) {
  using zel::signal::butter;
  using zel::signal::cheby1;
  struct Case {
    std::function<void()> call;
    std::string message;
  };
  const std::vector<double> one = {0.2};
  const std::vector<Case> cases = {
      {[] { butter(4, std::vector<double>{1.2}); }, "butter: Wn must be in (0, 1), got 1.2"},
      {[] { butter(4, std::vector<double>{0.0}); }, "butter: Wn must be in (0, 1), got 0"},
      {[] { butter(4, std::vector<double>{NAN}); }, "butter: Wn must be in (0, 1), got nan"},
      {[] { butter(4, std::vector<double>{600.0}, BandType::lowpass, 1000.0); },
       "butter: Wn must be in (0, fs/2) = (0, 500), got 600"},
      {[] { butter(4, std::vector<double>{10.0}, BandType::lowpass, 0.0); },
       "butter: fs must be positive and finite, got 0"},
      {[&] { butter(-1, one); }, "butter: N must be in [0, 100000], got -1"},
      {[&] { butter(100001, one); }, "butter: N must be in [0, 100000], got 100001"},
      {[&] { zel::signal::bessel(201, one); }, "bessel: N must be in [0, 200], got 201"},
      {[&] { butter(2, one, BandType::bandpass); },
       "butter: Wn must hold 2 frequencies for a band-pass, got 1"},
      {[] {
         // Both corners are within range, so what is refused here is their order.
         butter(2, std::vector<double>{0.5, 0.2}, BandType::bandstop);
       },
       "butter: Wn must be increasing, got [0.5, 0.2]"},
      {[&] { cheby1(3, 0.0, one); }, "cheby1: rp must be > 0 (dB), got 0"},
      {[&] { cheby1(3, -1.0, one); }, "cheby1: rp must be > 0 (dB), got -1"},
      {[&] { cheby1(3, 1e-300, one); }, "cheby1: rp must give a ripple factor"},
      {[] { zel::signal::resonator_sos(zel::signal::ResonatorType::bandpass, 0.2, 0.0); },
       "resonator_sos: Q must be positive and finite, got 0"},
      {[] {
         // A single complex zero without its conjugate cannot be part of a section with real
         // coefficients.
         zel::signal::zpk2sos(Zpk{{Complex(0.5, 0.5)}, {}, 1.0});
       },
       "zpk2sos: complex roots must come in conjugate pairs"},
  };
  // Another exception type would escape the handler and fail the test, so each case checks both
  // the type and the beginning of the message.
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no exception, expected " << c.message;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
    }
  }
}

TEST(DesignArguments, CornersThatRoundOntoTheUnitCircleAreRefused) {
  // A corner of 1e-300 of Nyquist maps every pole to z = 1 exactly.
  EXPECT_THROW((void)zel::signal::butter(4, std::vector<double>{1e-300}), zel::numeric_error);
  // The high-pass has to be refused as well: its poles collapse onto the same point of the unit
  // circle, although its passband lies at the other end of the spectrum.
  EXPECT_THROW((void)zel::signal::cheby1(3, 1.0, std::vector<double>{1e-300}, BandType::highpass),
               zel::numeric_error);
}

TEST(DesignArguments, PolesTooCloseToTheUnitCircleToHoldTheGainAreRefused) {
  // A ripple of 180 dB puts the poles 2.4e-12 inside the unit circle: the factors' gain at dc is
  // then 1.0000014 (SciPy's too), not the 1 the low-pass promises.
  const std::vector<double> corner{0.058346748352050781};
  EXPECT_THROW((void)zel::signal::cheby1(21, 180.0, corner, BandType::lowpass, 0.5),
               zel::numeric_error);
  // The section form is refused as well, so a caller cannot get around the check by asking for
  // sections.
  EXPECT_THROW((void)zel::signal::cheby1_sos(21, 180.0, corner, BandType::lowpass, 0.5),
               zel::numeric_error);
  // The same order at a usual ripple holds it.
  const auto sos = zel::signal::cheby1_sos(21, 1.0, corner, BandType::lowpass, 0.5);
  // The order is odd, so a Chebyshev low-pass has gain 1 at dc whatever its ripple, which makes 1
  // the right value to expect.
  EXPECT_NEAR(std::abs(zel::signal::sosfreqz(sos, std::vector<double>{0.0}).h[0]), 1.0, 1e-9);
}

}  // namespace
