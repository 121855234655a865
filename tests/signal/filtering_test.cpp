// sosfilt, lfilter, their steady states and zero-phase forms against SciPy
// (tests/signal/reference/scipy_filtering.txt), block splits and channel layouts against one
// call, and the argument checks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "reference_data.hpp"
#include "zel/core/numeric_error.hpp"
#include "zel/signal/design.hpp"
#include "zel/signal/filtering.hpp"

namespace {

using zel::signal::Block;
using zel::signal::PadType;
using zel::signal::Section;

// Each run of six values in the flat record is one section, b0 b1 b2 a0 a1 a2, so twelve values
// give two sections. The integer division drops any tail shorter than six.
std::vector<Section> Sections(const std::vector<double>& flat) {
  std::vector<Section> sos(flat.size() / 6);
  for (std::size_t i = 0; i < sos.size(); ++i)
    for (std::size_t j = 0; j < 6; ++j)
      sos[i][j] = flat[6 * i + j];
  return sos;
}

// Takes its vector by value, so the caller's coefficients or steady state stay as they were and
// the scaled copy can be passed straight into a filter call.
std::vector<double> Scaled(std::vector<double> v, double s) {
  for (auto& x : v)
    x *= s;
  return v;
}

// Compares representations, not values: 0.0 and -0.0 differ here, while two NaNs with the same
// bits match, the reverse of operator== on both counts. The empty case is tested first because
// data() of an empty vector may be null, which memcmp must not be given.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// The reference records are loaded once for the suite and shared through the static rec_, which is
// valid only between set-up and tear-down. R returns references into that map, so nothing obtained
// from it may outlive the suite. A name absent from the map throws from at() instead of adding an
// empty record.
class FilteringAgainstScipy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { rec_ = new auto(zel_signal_test::FilteringRecords()); }
  static void TearDownTestSuite() { delete rec_; }
  static const std::vector<double>& R(const std::string& n) { return rec_->at(n); }
  static std::map<std::string, std::vector<double>>* rec_;
};
std::map<std::string, std::vector<double>>* FilteringAgainstScipy::rec_ = nullptr;

TEST_F(FilteringAgainstScipy, OutputsAgreeToTheOutputScale) {
  const auto& x = R("input");
  const auto sos = Sections(R("sos"));
  const auto& b = R("b");
  const auto& a = R("a");
  const auto& bc = R("bc");
  const auto& ac = R("ac");
  using Run = std::function<std::vector<double>()>;
  // Each name is both the trace label and the key of the expected record, so renaming a case means
  // renaming its record. The unnormalised case multiplies b and a by the same 3, which leaves the
  // difference equation unchanged only if lfilter divides by a[0]. The sosfilt state is scaled by
  // 0.5 and the lfilter state by the first sample; the records have to be made with the same
  // factors.
  const std::vector<std::pair<std::string, Run>> cases = {
      {"sosfilt", [&] { return zel::signal::sosfilt(sos, x).y; }},
      {"sosfilt_zi", [&] { return zel::signal::sosfilt_zi(sos); }},
      {"sosfilt_from_zi",
       [&] { return zel::signal::sosfilt(sos, x, Scaled(zel::signal::sosfilt_zi(sos), 0.5)).y; }},
      {"sosfilt_zf",
       [&] { return zel::signal::sosfilt(sos, x, Scaled(zel::signal::sosfilt_zi(sos), 0.5)).zf; }},
      {"lfilter", [&] { return zel::signal::lfilter(b, a, x).y; }},
      {"lfilter_zi", [&] { return zel::signal::lfilter_zi(b, a); }},
      {"lfilter_from_zi",
       [&] {
         return zel::signal::lfilter(b, a, x, Scaled(zel::signal::lfilter_zi(b, a), x[0])).y;
       }},
      {"lfilter_zf",
       [&] {
         return zel::signal::lfilter(b, a, x, Scaled(zel::signal::lfilter_zi(b, a), x[0])).zf;
       }},
      {"lfilter_unnormalised",
       [&] { return zel::signal::lfilter(Scaled(bc, 3), Scaled(ac, 3), x).y; }},
      {"sosfiltfilt_odd", [&] { return zel::signal::sosfiltfilt(sos, x, PadType::odd); }},
      {"sosfiltfilt_even", [&] { return zel::signal::sosfiltfilt(sos, x, PadType::even); }},
      {"sosfiltfilt_constant", [&] { return zel::signal::sosfiltfilt(sos, x, PadType::constant); }},
      {"sosfiltfilt_None", [&] { return zel::signal::sosfiltfilt(sos, x, PadType::none); }},
      {"filtfilt_odd", [&] { return zel::signal::filtfilt(b, a, x, PadType::odd); }},
      {"filtfilt_even", [&] { return zel::signal::filtfilt(b, a, x, PadType::even); }},
      {"filtfilt_constant", [&] { return zel::signal::filtfilt(b, a, x, PadType::constant); }},
      {"filtfilt_None", [&] { return zel::signal::filtfilt(b, a, x, PadType::none); }},
      {"sosfiltfilt_padlen_7", [&] { return zel::signal::sosfiltfilt(sos, x, PadType::odd, 7); }},
      {"filtfilt_padlen_0", [&] { return zel::signal::filtfilt(bc, ac, x, PadType::odd, 0); }},
      {"filtfilt_padlen_50", [&] { return zel::signal::filtfilt(bc, ac, x, PadType::even, 50); }},
  };
  std::cout << "largest difference from SciPy, relative to the largest |output|:\n";
  for (const auto& [name, run] : cases) {
    SCOPED_TRACE(name);
    const auto d = zel_signal_test::Compare(run(), R(name));
    EXPECT_EQ(run().size(), R(name).size());
    // The EXPECT form lets the remaining cases run after a failure, so one run prints the whole
    // table of differences.
    EXPECT_LE(d.relative, 1e-12) << "at index " << d.index;
    std::cout << "  " << name << ": " << d.relative << "\n";
  }
}

// A Butterworth band-pass and a Chebyshev high-pass transfer function for the properties.
std::vector<Section> TestSections() {
  // Order 6 as a band-pass gives six second-order sections, hence 12 state values. The argument
  // tests quote numbers that follow from this design (12 values for zi, a default padlen of 39),
  // so another order or band type here changes their expected messages.
  return zel::signal::butter_sos(6, std::vector<double>{0.1, 0.3}, zel::signal::BandType::bandpass);
}

// The same seed gives the same samples within one build. The standard fixes the output of
// mt19937_64 but not of uniform_real_distribution, so values may differ between standard
// libraries; tests should compare results computed in the same run, not stored numbers.
std::vector<double> Noise(std::size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(n);
  for (auto& x : v)
    x = u(rng);
  return v;
}

TEST(FilteringSplits, RandomBlocksGiveTheBitsOfOneCall) {
  const auto sos = TestSections();
  const auto ba = zel::signal::butter_ba(4, std::vector<double>{0.15});
  const auto x = Noise(3000, 1);
  const auto whole = zel::signal::sosfilt(sos, x);
  const auto wholeBa = zel::signal::lfilter(ba.b, ba.a, x);
  std::mt19937 rng(5);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<double> y, yb;
    // Both states start at zero to match the whole-signal calls, which are given no state. A
    // section needs two values; the transfer function needs its order, here a.size() - 1 = 4.
    std::vector<double> z(2 * sos.size(), 0.0), zb(ba.a.size() - 1, 0.0);
    std::size_t at = 0;
    while (at < x.size()) {
      // The block length runs from 0 to 299. A zero length leaves `at` where it was and passes an
      // empty span, which must return no samples and hand the state back unchanged; the loop still
      // ends because later draws are non-zero.
      const std::size_t n = std::min<std::size_t>(x.size() - at, rng() % 300);
      const std::span<const double> part(x.data() + at, n);
      auto r = zel::signal::sosfilt(sos, part, z);
      auto rb = zel::signal::lfilter(ba.b, ba.a, part, zb);
      y.insert(y.end(), r.y.begin(), r.y.end());
      yb.insert(yb.end(), rb.y.begin(), rb.y.end());
      // The final state of one block is the initial state of the next. Without this hand-over each
      // block would restart from the old state and the output would depart from the single call at
      // the first boundary.
      z = r.zf;
      zb = rb.zf;
      at += n;
    }
    ASSERT_TRUE(SameBits(y, whole.y));
    ASSERT_TRUE(SameBits(z, whole.zf));
    ASSERT_TRUE(SameBits(yb, wholeBa.y));
    ASSERT_TRUE(SameBits(zb, wholeBa.zf));
  }
}

// Every channel of a block, in any layout and any channel count (exercising every lane width),
// gets the bits of its own single-channel call.
TEST(FilteringBlocks, EveryLayoutAndChannelCountGivesTheSingleChannelBits) {
  const auto sos = zel::signal::butter_sos(9, std::vector<double>{0.2});  // five sections
  const auto ba =
      zel::signal::cheby1_ba(5, 1.0, std::vector<double>{0.3}, zel::signal::BandType::highpass);
  const std::size_t L = 257;
  for (const std::size_t C : {1u, 2u, 3u, 7u, 8u, 13u, 19u}) {
    SCOPED_TRACE(C);
    std::vector<std::vector<double>> ch(C), ys(C), zs(C), yb(C), zb(C);
    std::vector<double> zi(2 * sos.size());
    for (std::size_t c = 0; c < C; ++c) {
      ch[c] = Noise(L, static_cast<unsigned>(10 + c));
      // The starting state depends on the channel as well as the position, so a kernel that mixed
      // up the states of two channels would not reproduce the single-channel bits.
      for (std::size_t k = 0; k < zi.size(); ++k)
        zi[k] = 0.01 * static_cast<double>(c + k);
      auto r = zel::signal::sosfilt(sos, ch[c], zi);
      ys[c] = r.y;
      zs[c] = r.zf;
      auto rb = zel::signal::lfilter(ba.b, ba.a, ch[c]);
      yb[c] = rb.y;
      zb[c] = rb.zf;
    }
    // rows, interleaved, and a strided view (every other sample of a wider buffer).
    for (int layout = 0; layout < 3; ++layout) {
      SCOPED_TRACE(layout);
      // ss is the step between samples of one channel and cs the step between channels, so sample
      // i of channel c sits at c * cs + i * ss. In the strided layout cs is 2 * 257 + 3 = 517,
      // which leaves a gap between samples and another between channels.
      const std::size_t ss = layout == 0 ? 1 : layout == 1 ? C : 2;
      const std::size_t cs = layout == 0 ? L : layout == 1 ? 1 : 2 * L + 3;
      // The size is the index of the last element plus one, the smallest buffer the view fits in.
      // With two channels in the strided layout that is 517 + 256 * 2 + 1 = 1030. The fill of -99
      // marks elements that belong to no channel.
      std::vector<double> buf((C - 1) * cs + (L - 1) * ss + 1, -99.0);
      for (std::size_t c = 0; c < C; ++c)
        for (std::size_t i = 0; i < L; ++i)
          buf[c * cs + i * ss] = ch[c][i];
      const Block<const double> x{buf, L, C, ss, cs};
      std::vector<double> out(buf.size(), -7.0);
      std::vector<double> z(C * 2 * sos.size());
      // States lie channel after channel whatever the sample layout: channel c owns the ten values
      // from c * 10. The values repeat those of the single-channel calls above, since the bits can
      // only match from equal starting states.
      for (std::size_t c = 0; c < C; ++c)
        for (std::size_t k = 0; k < zi.size(); ++k)
          z[c * zi.size() + k] = 0.01 * static_cast<double>(c + k);
      zel::signal::sosfilt(sos, x, Block<double>{out, L, C, ss, cs}, z);
      std::vector<double> inPlace = buf;
      std::vector<double> zb2(C * (ba.a.size() - 1), 0.0);
      // Input and output are the same view of one buffer, which is the permitted form of overlap;
      // a shifted overlap is rejected in the argument tests. The run starts from zeros because the
      // single-channel lfilter calls were given no state.
      zel::signal::lfilter(ba.b, ba.a, Block<const double>{inPlace, L, C, ss, cs},
                           Block<double>{inPlace, L, C, ss, cs}, zb2);
      for (std::size_t c = 0; c < C; ++c) {
        std::vector<double> got(L), gotBa(L);
        for (std::size_t i = 0; i < L; ++i) {
          got[i] = out[c * cs + i * ss];
          gotBa[i] = inPlace[c * cs + i * ss];
        }
        ASSERT_TRUE(SameBits(got, ys[c])) << "channel " << c;
        ASSERT_TRUE(SameBits(
            std::vector<double>(z.begin() + static_cast<std::ptrdiff_t>(c * zi.size()),
                                z.begin() + static_cast<std::ptrdiff_t>((c + 1) * zi.size())),
            zs[c]));
        ASSERT_TRUE(SameBits(gotBa, yb[c])) << "channel " << c;
      }
      // Elements outside the view are untouched.
      if (layout == 2) {
        // Element 1 lies between the first two samples of channel 0 at stride 2, and channel 1
        // starts only at 517, so the fill value must survive.
        EXPECT_EQ(out[1], -7.0);
      }
    }
  }
}

// The serial recursion of direct form II transposed in extended precision, from the state z.
std::vector<long double> ExtendedSosfilt(const std::vector<Section>& sos,
                                         const std::vector<double>& x,
                                         std::vector<long double>& z) {
  std::vector<long double> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    long double cur = x[i];
    for (std::size_t s = 0; s < sos.size(); ++s) {
      // The recursion never reads a0, so it holds only for sections with a0 = 1.
      const long double out = sos[s][0] * cur + z[2 * s];
      // The first state value must be updated before the second, because it needs the second one
      // as left by the previous sample. Both use the output just computed, and z is changed in
      // place, so on return the caller holds the final state.
      z[2 * s] = sos[s][1] * cur - sos[s][4] * out + z[2 * s + 1];
      z[2 * s + 1] = sos[s][2] * cur - sos[s][5] * out;
      cur = out;
    }
    y[i] = cur;
  }
  return y;
}

// Every section count (one to nine, in chunks of up to four) and every short length around the
// start-up and wind-down of the cascade, from a non-zero state: output and final state follow
// the recursion, through the single-channel call and through a block of one channel in place.
TEST(FilteringCascades, EverySectionCountAndLengthFollowsTheRecursion) {
  for (int order = 1; order <= 18; ++order) {
    const auto sos = zel::signal::butter_sos(order, std::vector<double>{0.15, 0.45},
                                             zel::signal::BandType::bandpass);
    // A band-pass of this order has as many sections as its order, and the first half, rounded up,
    // is kept: order 1 gives 1, order 2 gives 1, order 3 gives 2, order 18 gives 9. Each count
    // from one to nine is therefore tried with two different designs.
    const auto cascade = std::vector<Section>(sos.begin(), sos.begin() + (order + 1) / 2);
    for (const std::size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 13u, 64u, 1001u}) {
      SCOPED_TRACE(std::to_string(cascade.size()) + " sections, " + std::to_string(n) + " samples");
      const auto x = Noise(n, static_cast<unsigned>(order * 100 + n));
      std::vector<double> zi(2 * cascade.size());
      // The sine of a non-zero integer is never zero, so every state value takes part, with
      // changing sign.
      for (std::size_t k = 0; k < zi.size(); ++k)
        zi[k] = 0.25 * std::sin(static_cast<double>(k + 1));
      // This copy is advanced by the reference recursion and afterwards holds the expected final
      // state, while zi keeps the initial one for the two calls under test.
      std::vector<long double> z(zi.begin(), zi.end());
      const auto ref = ExtendedSosfilt(cascade, x, z);
      const auto r = zel::signal::sosfilt(cascade, x, zi);
      std::vector<double> inPlace = x;
      std::vector<double> zb = zi;
      zel::signal::sosfilt(cascade, Block<const double>::single(inPlace),
                           Block<double>::single(inPlace), zb);
      // Starting from 1 keeps the tolerance usable when there is no output at all (length 0, where
      // only the states are compared) or when the output is tiny.
      long double scale = 1.0L;
      for (const long double v : ref)
        scale = std::max(scale, std::fabs(v));
      ASSERT_EQ(r.y.size(), n);
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_LE(std::fabs(r.y[i] - ref[i]), 1e-12L * scale) << "sample " << i;
        // The reference allows a tolerance, but the in-place block has to match the single-channel
        // call exactly.
        ASSERT_EQ(inPlace[i], r.y[i]) << "sample " << i;
      }
      for (std::size_t k = 0; k < z.size(); ++k) {
        ASSERT_LE(std::fabs(r.zf[k] - z[k]), 1e-12L * scale) << "state " << k;
        ASSERT_EQ(zb[k], r.zf[k]) << "state " << k;
      }
    }
  }
}

// Where b2 - a2 b0 overflows, the sections are stepped through y, and the result stays that of
// the recursion (finite here), in one channel and in channel lanes.
TEST(FilteringCascades, CoefficientsWhoseProductsOverflowStillFollowTheRecursion) {
  // In the first section a2 * b0 is -1e9 * 1e300 = -1e309, beyond the largest double of about
  // 1.8e308. The recursion itself never forms that product: it multiplies a2 by an output, and
  // with inputs near 1e-300 the first output is 1e300 * 1e-300 = 1.
  const std::vector<Section> sos = {{1e300, 2e299, 0.0, 1.0, 0.5, -1e9},
                                    {0.2, 0.4, 0.2, 1.0, -0.5, 0.25}};
  std::vector<double> x(40);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = 1e-300 * std::cos(static_cast<double>(i));
  std::vector<long double> z(4, 0.0L);
  const auto ref = ExtendedSosfilt(sos, std::vector<double>(x.begin(), x.begin() + 12), z);
  // Only 12 samples are filtered because the first section is unstable: with a2 = -1e9 the output
  // grows by roughly 1e9 every two samples.
  const auto r = zel::signal::sosfilt(sos, std::span<const double>(x.data(), 12));
  long double scale = 0.0L;
  for (const long double v : ref)
    scale = std::max(scale, std::fabs(v));
  // The scale starts at 0 here, not at 1, so this makes sure the reference has a non-zero output
  // to set the tolerance.
  ASSERT_GT(scale, 0.0L);
  for (std::size_t i = 0; i < ref.size(); ++i) {
    ASSERT_TRUE(std::isfinite(r.y[i])) << "sample " << i;
    ASSERT_LE(std::fabs(r.y[i] - ref[i]), 1e-12L * scale) << "sample " << i;
  }
  // Three channels (a lane pair and a single lane) of 12 samples each.
  const std::size_t C = 3, L = 12;
  std::vector<double> rows(C * L);
  for (std::size_t c = 0; c < C; ++c)
    for (std::size_t i = 0; i < L; ++i)
      rows[c * L + i] = x[c + i];
  std::vector<double> zb(C * 4, 0.0);
  zel::signal::sosfilt(sos, Block<const double>::rows(rows, C, L), Block<double>::rows(rows, C, L),
                       zb);
  for (std::size_t c = 0; c < C; ++c) {
    const auto one = zel::signal::sosfilt(sos, std::span<const double>(x.data() + c, L));
    ASSERT_TRUE(
        SameBits(std::vector<double>(rows.begin() + static_cast<std::ptrdiff_t>(c * L),
                                     rows.begin() + static_cast<std::ptrdiff_t>((c + 1) * L)),
                 one.y))
        << "channel " << c;
  }
}

// Poles near the unit circle (a narrow band-stop, a low corner at high order, high-pass and
// low-pass, a rippled low-pass): over a long signal with a dc offset, where the resonances are
// excited hardest, the output stays within 1e-12 of its scale of the exact recursion.
TEST(FilteringCascades, PolesNearTheUnitCircleStayAccurateOverLongSignals) {
  using zel::signal::BandType;
  // Corners are fractions of half the sampling rate: at 1 kHz, 45 and 55 Hz become 45 / 500 = 0.09
  // and 55 / 500 = 0.11, and 10 Hz becomes 0.02.
  const std::vector<std::pair<std::string, std::vector<Section>>> designs = {
      {"bandstop 45-55 Hz at 1 kHz, order 12",
       zel::signal::butter_sos(12, std::vector<double>{0.09, 0.11}, BandType::bandstop)},
      {"low-pass 10 Hz at 1 kHz, order 16", zel::signal::butter_sos(16, std::vector<double>{0.02})},
      {"high-pass 10 Hz at 1 kHz, order 16",
       zel::signal::butter_sos(16, std::vector<double>{0.02}, BandType::highpass)},
      {"Chebyshev low-pass 1 dB at 0.05, order 10",
       zel::signal::cheby1_sos(10, 1.0, std::vector<double>{0.05})},
  };
  std::mt19937_64 rng(29);
  std::normal_distribution<double> g;
  // Poles near the unit circle forget slowly, so rounding errors have time to build up; a short
  // signal would not show this.
  std::vector<double> x(200000);
  for (auto& v : x)
    v = 1.0 + 0.1 * g(rng);
  for (const auto& [name, sos] : designs) {
    SCOPED_TRACE(name);
    std::vector<long double> z(2 * sos.size(), 0.0L);
    const auto ref = ExtendedSosfilt(sos, x, z);
    const auto y = zel::signal::sosfilt(sos, x).y;
    // Both maxima run over the whole signal, so the error is judged against the largest output and
    // not sample by sample, which would fail wherever the output passes close to zero.
    long double scale = 0.0L, err = 0.0L;
    for (std::size_t i = 0; i < x.size(); ++i) {
      scale = std::max(scale, std::fabs(ref[i]));
      err = std::max(err, std::fabs(y[i] - ref[i]));
    }
    EXPECT_LE(err, 1e-12L * scale);
  }
}

TEST(FilteringBlocks, Float32FollowsTheDoubleResultToSinglePrecision) {
  const auto sos = TestSections();
  const auto x = Noise(1000, 3);
  const std::vector<float> xf(x.begin(), x.end());
  const auto yd = zel::signal::sosfilt(sos, x).y;
  const auto yf = zel::signal::sosfilt(sos, std::span<const float>(xf)).y;
  const auto ba = zel::signal::butter_ba(3, std::vector<double>{0.3});
  const auto ld = zel::signal::lfilter(ba.b, ba.a, x).y;
  const auto lf = zel::signal::lfilter(ba.b, ba.a, std::span<const float>(xf)).y;
  double scale = 0, scaleL = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    // The scales have to be complete before the first comparison, hence the separate loop. The
    // tolerance of 1e-5 is about 84 times the float spacing at 1 (1.19e-7), room for the input
    // rounding and the recursion.
    scale = std::max(scale, std::abs(yd[i]));
    scaleL = std::max(scaleL, std::abs(ld[i]));
  }
  for (std::size_t i = 0; i < x.size(); ++i) {
    ASSERT_NEAR(yf[i], yd[i], 1e-5 * scale);
    ASSERT_NEAR(lf[i], ld[i], 1e-5 * scaleL);
  }
}

// Started from zi times a constant input, the output is that constant times the dc gain from
// the very first sample.
TEST(SteadyState, ConstantInputGivesConstantOutputFromTheFirstSample) {
  const std::vector<double> x(200, 3.7);
  const std::vector<std::vector<Section>> designs = {
      zel::signal::butter_sos(8, std::vector<double>{0.05}),
      zel::signal::cheby1_sos(5, 2.0, std::vector<double>{0.3, 0.6},
                              zel::signal::BandType::bandstop),
      zel::signal::bessel_sos(7, std::vector<double>{0.4}, zel::signal::BandType::highpass),
      zel::signal::butter_sos(12, std::vector<double>{10.0}, zel::signal::BandType::lowpass,
                              1000.0),
  };
  for (std::size_t d = 0; d < designs.size(); ++d) {
    SCOPED_TRACE(d);
    const auto& sos = designs[d];
    // The dc gain of a section is its transfer function at z = 1, the sum of b over the sum of a,
    // and a cascade multiplies these.
    double gain = 1;
    for (const auto& s : sos)
      gain *= (s[0] + s[1] + s[2]) / (s[3] + s[4] + s[5]);
    const auto y = zel::signal::sosfilt(sos, x, Scaled(zel::signal::sosfilt_zi(sos), x[0])).y;
    // The tolerance is tied to the input level and not to the output, because the high-pass design
    // has a dc gain of zero and a relative bound would leave no room at all.
    for (const double v : y)
      ASSERT_NEAR(v, 3.7 * gain, 1e-12 * 3.7);
  }
  const auto ba = zel::signal::butter_ba(4, std::vector<double>{0.2});
  const auto y =
      zel::signal::lfilter(ba.b, ba.a, x, Scaled(zel::signal::lfilter_zi(ba.b, ba.a), 3.7)).y;
  // A Butterworth low-pass passes dc with gain 1, so the input level itself is expected.
  for (const double v : y)
    ASSERT_NEAR(v, 3.7, 1e-12 * 3.7);
}

TEST(FilteringArguments, BadArgumentsAreRejectedBeforeAnyWrite) {
  const auto sos = TestSections();
  auto bad = sos;
  // Index 3 is a0 of the second section, which the message counts from zero as section 1.
  bad[1][3] = 2.0;
  auto nan = sos;
  nan[0][4] = NAN;
  const std::vector<double> x(50, 1.0);
  std::vector<double> buf(10, 0.0);
  std::vector<double> z2(2 * sos.size());
  struct Case {
    std::function<void()> call;
    std::string message;
  };
  const std::vector<Case> cases = {
      {[&] { zel::signal::sosfilt(bad, x); }, "sosfilt: sos[:, 3] must be 1, got 2 in section 1"},
      {[&] { zel::signal::sosfilt(nan, x); }, "sosfilt: sos must be finite, got nan in section 0"},
      {[&] { zel::signal::sosfilt(std::vector<Section>{}, x); },
       "sosfilt: sos must hold at least one section, got 0"},
      {[&] { zel::signal::sosfilt(sos, x, std::vector<double>(3)); },
       "sosfilt: zi must hold 2 * sections = 12 values, got 3"},
      {[&] {
         zel::signal::lfilter(std::vector<double>{1}, std::vector<double>{0, 1}, x);
       },
       "lfilter: a[0] must not be 0"},
      {[&] { zel::signal::lfilter(std::vector<double>{}, std::vector<double>{1}, x); },
       "lfilter: b must not be empty"},
      {[&] {
         // max(1, 2) - 1 = 1 state value is needed, so two are one too many: the size must match
         // exactly, not merely suffice.
         zel::signal::lfilter(std::vector<double>{1, 2}, std::vector<double>{1}, x,
                              std::vector<double>(2));
       },
       "lfilter: zi must hold max(len(a), len(b)) - 1 = 1 values, got 2"},
      {[&] {
         // The last sample of the second channel is at 1 * 5 + 5 * 1 = 10, one past the last
         // index, 9.
         zel::signal::sosfilt(sos, Block<const double>{buf, 6, 2, 1, 5},
                              Block<double>{buf, 6, 2, 1, 5}, z2);
       },
       "sosfilt: x reaches index 10 of a buffer of 10"},
      {[&] {
         // The state has the right size for two channels of six sections, 24 values, so the
         // strides of y are the only thing wrong. With a channel stride of 2, sample 2 of channel
         // 0 and sample 0 of channel 1 both fall on element 2.
         std::vector<double> zz(4 * sos.size());
         zel::signal::sosfilt(sos, Block<const double>{buf, 5, 2, 1, 5},
                              Block<double>{buf, 5, 2, 1, 2}, zz);
       },
       "sosfilt: y has strides (sample 1, channel 2) under which two samples share an element"},
      {[&] {
         std::vector<double> zz(2 * sos.size());
         // The views cover elements 0 to 5 and 2 to 7 of one buffer, so they share 2 to 5 without
         // being the same view.
         zel::signal::sosfilt(sos, Block<const double>{std::span(buf).subspan(0, 6), 6, 1, 1, 0},
                              Block<double>{std::span(buf).subspan(2, 6), 6, 1, 1, 0}, zz);
       },
       "sosfilt: y overlaps x without being the same view of it"},
      {[&] { zel::signal::sosfiltfilt(sos, std::vector<double>(39, 1.0)); },
       "sosfiltfilt: the length of x must be greater than padlen, which is 39, got 39"},
      {[&] {
         // The length equals padlen here, the boundary case: the signal must be strictly longer.
         zel::signal::filtfilt(std::vector<double>{1, 1}, std::vector<double>{1}, x, PadType::even,
                               50);
       },
       "filtfilt: the length of x must be greater than padlen, which is 50, got 50"},
      {[&] {
         zel::signal::lfilter_zi(std::vector<double>{1}, std::vector<double>{0, 0});
       },
       "lfilter_zi: a must hold at least one non-zero coefficient"},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no exception, expected " << c.message;
    } catch (const std::invalid_argument& e) {
      // Only the start of the message is compared, so text may follow it. An exception of another
      // type is not caught here and fails the test.
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
    }
  }
  EXPECT_EQ(buf, std::vector<double>(10, 0.0));
  // An integrator has no steady state.
  EXPECT_THROW(zel::signal::lfilter_zi(std::vector<double>{1}, std::vector<double>{1, -1}),
               zel::numeric_error);
  // The coefficients a = 1, -1 sum to 0, a pole at z = 1, so the dc gain would divide by zero. The
  // input is well formed, hence numeric_error and not invalid_argument.
  EXPECT_THROW(zel::signal::sosfilt_zi(std::vector<Section>{{1, 0, 0, 1, -1, 0}}),
               zel::numeric_error);
}

}  // namespace

// NaN or infinity anywhere in the data or the initial state leaves the final state non-finite,
// for every form the kernels step (FIR, zero coefficients, sections in one and several lanes,
// float32): the Python package checks whole signals by their final state.
TEST(FilteringNonFinite, ANonFiniteSampleOrStateLeavesTheFinalStateNonFinite) {
  const std::size_t L = 40;
  const auto sos = TestSections();
  // Pure gains leave the state at zero for finite input. A NaN still stays in it, because 0 * NaN
  // is NaN and an infinity times 0 is NaN too, provided the products with zero coefficients are
  // really computed.
  const std::vector<Section> gains = {{2.0, 0.0, 0.0, 1.0, 0.0, 0.0},
                                      {1.0, 0.0, 0.0, 1.0, 0.0, 0.0}};
  // With no feedback term, a bad value at sample 17 would have left the two-value state by sample
  // 19 of 40. The check at the end therefore needs the feedback products carried out even though a
  // has only its leading 1; a shortcut that drops them breaks this test.
  const std::vector<double> fir_b = {0.5, 0.0, 0.25}, fir_a = {1.0};
  const std::vector<double> iir_b = {1.0, 0.5}, iir_a = {1.0, -0.5, 0.1};
  const auto all_finite = [](const auto& v) {
    return std::all_of(v.begin(), v.end(), [](auto e) { return std::isfinite(e); });
  };
  for (const double bad : {NAN, INFINITY, -INFINITY}) {
    // The first sample, one well before the end and the last one: the early positions ask that the
    // trace survives to the end, the last that a single step is enough to leave it.
    for (const std::size_t at : {std::size_t{0}, std::size_t{17}, L - 1}) {
      SCOPED_TRACE("value " + std::to_string(bad) + " at sample " + std::to_string(at));
      std::vector<double> x = Noise(L, 5);
      x[at] = bad;
      EXPECT_FALSE(all_finite(zel::signal::sosfilt(sos, x).zf));
      EXPECT_FALSE(all_finite(zel::signal::sosfilt(gains, x).zf));
      EXPECT_FALSE(all_finite(zel::signal::lfilter(fir_b, fir_a, x).zf));
      EXPECT_FALSE(all_finite(zel::signal::lfilter(iir_b, iir_a, x).zf));
      const std::vector<float> xf(x.begin(), x.end());
      EXPECT_FALSE(all_finite(zel::signal::sosfilt(sos, xf).zf));
      // Three channels in lanes, the bad value in the middle one.
      std::vector<double> block(3 * L, 0.25), y(3 * L);
      // Rows are L long, so L + at is sample `at` of the second channel; the other two stay at
      // 0.25.
      block[L + at] = bad;
      std::vector<double> z(3 * 2 * sos.size(), 0.0);
      zel::signal::sosfilt(sos, Block<const double>::rows(block, 3, L),
                           Block<double>::rows(y, 3, L), z);
      // Each channel owns 2 * 6 = 12 state values, so the middle one has indices 12 to 23. Looking
      // at that slice alone shows that the trace lands in the state of the channel that had the
      // bad value.
      EXPECT_FALSE(
          all_finite(std::vector<double>(z.begin() + 2 * sos.size(), z.begin() + 4 * sos.size())));
      std::vector<double> zl(3 * 2, 0.0);
      zel::signal::lfilter(fir_b, fir_a, Block<const double>::rows(block, 3, L),
                           Block<double>::rows(y, 3, L), zl);
      EXPECT_FALSE(all_finite(std::vector<double>(zl.begin() + 2, zl.begin() + 4)));
    }
    // A non-finite initial state value, at the end of the state too.
    std::vector<double> zi(2 * sos.size(), 0.0);
    // The last value belongs to the second delay of the last section. It moves into the first
    // delay with the first sample and reaches the output with the next, so it has to persist from
    // there.
    zi.back() = bad;
    EXPECT_FALSE(all_finite(zel::signal::sosfilt(sos, Noise(L, 6), zi).zf));
    EXPECT_FALSE(all_finite(
        zel::signal::lfilter(fir_b, fir_a, Noise(L, 6), std::vector<double>{0.0, bad}).zf));
  }
}
