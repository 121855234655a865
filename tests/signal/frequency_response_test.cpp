// freqz, sosfreqz and group_delay against SciPy (tests/signal/reference/scipy_filtering.txt),
// and the singular group delay at a zero on the unit circle.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "reference_data.hpp"
#include "zel/core/numeric_error.hpp"
#include "zel/signal/frequency_response.hpp"

namespace {

using zel::signal::Section;

// Interleaves each value as re, im, the layout the reference records use for complex data, so
// Compare can work on plain doubles: {3-4i, 1+2i} becomes {3, -4, 1, 2}.
std::vector<double> Flat(const std::vector<std::complex<double>>& h) {
  std::vector<double> v;
  for (const auto& c : h) {
    v.push_back(c.real());
    v.push_back(c.imag());
  }
  return v;
}

TEST(FrequencyResponse, AgreesWithScipy) {
  const auto rec = zel_signal_test::FilteringRecords();
  const auto& flat = rec.at("sos");
  // The record holds six coefficients per section back to back, so flat[7] lands in sos[1][1].
  std::vector<Section> sos(flat.size() / 6);
  for (std::size_t i = 0; i < sos.size(); ++i)
    for (std::size_t j = 0; j < 6; ++j)
      sos[i][j] = flat[6 * i + j];
  const auto& b = rec.at("b");
  const auto& a = rec.at("a");
  const auto& bc = rec.at("bc");
  const auto& ac = rec.at("ac");
  const auto s = zel::signal::sosfreqz(sos, 64);
  const auto whole = zel::signal::freqz(b, a, 33, true, 1000.0);
  const auto at = zel::signal::freqz(bc, ac, std::vector<double>{0.0, 10.0, 123.0, 250.0}, 500.0);
  const auto nyq = zel::signal::freqz(b, a, 17, false, std::nullopt, true);
  const auto gd = zel::signal::group_delay(b, a, 40);
  const auto gdfs = zel::signal::group_delay(bc, ac, std::vector<double>{1.0, 50.0, 200.0}, 1000.0);
  // Each name is also the key of its expected values in rec; at() throws if the reference file
  // lacks it.
  const std::vector<std::pair<std::string, std::vector<double>>> cases = {
      {"sosfreqz_w", s.w},           {"sosfreqz_h", Flat(s.h)},
      {"freqz_whole_fs_w", whole.w}, {"freqz_whole_fs_h", Flat(whole.h)},
      {"freqz_at_h", Flat(at.h)},    {"freqz_nyquist_w", nyq.w},
      {"group_delay", gd.gd},        {"group_delay_fs", gdfs.gd},
  };
  std::cout << "largest difference from SciPy, relative to the largest |value|:\n";
  for (const auto& [name, mine] : cases) {
    SCOPED_TRACE(name);
    // Compare stops at the end of the shorter vector, so a missing tail would go unnoticed without
    // this check.
    ASSERT_EQ(mine.size(), rec.at(name).size());
    const auto d = zel_signal_test::Compare(mine, rec.at(name));
    // The scale is the largest reference value, so entries near zero are not held to 12 digits of
    // their own. A NaN difference counts as infinity and fails here.
    EXPECT_LE(d.relative, 1e-12) << "at index " << d.index;
    std::cout << "  " << name << ": " << d.relative << "\n";
  }
  // Exact on purpose: the endpoint must be the double M_PI itself, with no rounding from a step
  // multiplied up.
  EXPECT_EQ(nyq.w.back(), M_PI);
  EXPECT_TRUE(gd.singular.empty());
}

TEST(FrequencyResponse, GroupDelayAtAZeroOnTheUnitCircleIsListedNotNaN) {
  // (1 + z^-1) / 1 has its zero at z = -1: the delay is 0.5 samples except at pi itself.
  const auto g = zel::signal::group_delay(std::vector<double>{1, 1}, std::vector<double>{1},
                                          std::vector<double>{0.0, 1.0, M_PI});
  // The entry is a position in the frequency list, not a frequency. In doubles sin(M_PI) is about
  // 1.2e-16, so the response there is tiny but not exactly zero, and a plain comparison with zero
  // would miss it.
  ASSERT_EQ(g.singular, (std::vector<std::size_t>{2}));
  EXPECT_EQ(g.gd[2], 0.0);
  // The response is 2 cos(w/2) e^(-jw/2), whose phase -w/2 has the constant delay 1/2.
  EXPECT_NEAR(g.gd[0], 0.5, 1e-15);
  EXPECT_NEAR(g.gd[1], 0.5, 1e-15);
}

TEST(FrequencyResponse, BadArgumentsAreRejected) {
  const std::vector<double> one = {1.0};
  EXPECT_THROW(zel::signal::freqz(std::vector<double>{}, one), std::invalid_argument);
  EXPECT_THROW(zel::signal::freqz(one, std::vector<double>{0.0, 1.0}), std::invalid_argument);
  // 2^29 points must fail as a bad argument; std::bad_alloc from trying to allocate them would not
  // pass.
  EXPECT_THROW(zel::signal::freqz(one, one, std::size_t{1} << 29), std::invalid_argument);
  EXPECT_THROW(zel::signal::freqz(one, one, 8, false, -1.0), std::invalid_argument);
  EXPECT_THROW(zel::signal::freqz(one, one, std::vector<double>{NAN}), std::invalid_argument);
  EXPECT_THROW(zel::signal::sosfreqz(std::vector<Section>{}, 8), std::invalid_argument);
  EXPECT_THROW(zel::signal::group_delay(one, std::vector<double>{INFINITY}), std::invalid_argument);
}

// A count of 0 gives no frequencies; a pole on the unit circle at a frequency asked for is a
// numeric failure (a zero denominator there), in the real and the complex overloads.
TEST(FrequencyResponse, EmptyGridsAndPolesOnTheUnitCircle) {
  const std::vector<double> one = {1.0};
  EXPECT_TRUE(zel::signal::freqz(one, one, 0).h.empty());
  // 1 - z^-1 vanishes only at w = 0, so the throw relies on the grid including that point.
  EXPECT_THROW(zel::signal::freqz(one, std::vector<double>{1.0, -1.0}, 4), zel::numeric_error);
  using C = std::complex<double>;
  const std::vector<C> cone = {C(1.0)};
  const std::vector<C> pole = {C(0.0, 1.0), C(0.0, -1.0)};  // j (1 - z^-1): zero at w = 0
  EXPECT_THROW(zel::signal::freqz(cone, pole, std::vector<double>{0.0}), zel::numeric_error);
  // This denominator is zero at every frequency, yet the zero leading coefficient must be reported
  // first, as an argument error rather than a numeric one.
  EXPECT_THROW(zel::signal::freqz(cone, std::vector<C>{C(0.0)}), std::invalid_argument);
}

}  // namespace
