// Complex filtering: the difference equation written out in complex arithmetic, the real
// coefficients' path against the real filter on each part, blocks against one call (the vector
// lanes against the scalar steps), steady states, zero-phase filtering and the argument checks.

#include <gtest/gtest.h>

#include <complex>
#include <cstddef>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "zel/core/numeric_error.hpp"
#include "zel/signal/design.hpp"
#include "zel/signal/filtering.hpp"

namespace {

using C = std::complex<double>;
using zel::signal::Block;
using zel::signal::ComplexSection;
using zel::signal::PadType;

std::vector<C> Noise(std::size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<C> v(n);
  for (auto& x : v)
    x = C(u(rng), u(rng));
  return v;
}

// Sections of a Butterworth band-pass of order 2 * pairs (pairs sections), with poles and zeros
// turned by `turn` radians: coefficient k of each polynomial times e^{j turn k}, a stable filter
// with complex coefficients (turn 0: the real sections as complex values).
std::vector<ComplexSection> Turned(int pairs, double turn) {
  const auto real = zel::signal::butter_sos(pairs, std::vector<double>{0.1, 0.35},
                                            zel::signal::BandType::bandpass);
  std::vector<ComplexSection> sos(real.size());
  for (std::size_t s = 0; s < real.size(); ++s)
    for (std::size_t j = 0; j < 6; ++j)
      sos[s][j] = real[s][j] * std::polar(1.0, turn * static_cast<double>(j % 3));
  return sos;
}

// y[n] = sum_k b[k] x[n - k] - sum_{k >= 1} a[k] y[n - k] with a[0] = 1, zero initial state.
std::vector<C> Direct(const std::vector<C>& b, const std::vector<C>& a, const std::vector<C>& x) {
  std::vector<C> y(x.size());
  for (std::size_t n = 0; n < x.size(); ++n) {
    C acc = 0.0;
    for (std::size_t k = 0; k < b.size() && k <= n; ++k)
      acc += b[k] * x[n - k];
    for (std::size_t k = 1; k < a.size() && k <= n; ++k)
      acc -= a[k] * y[n - k];
    y[n] = acc;
  }
  return y;
}

double RelativeError(const std::vector<C>& actual, const std::vector<C>& expected) {
  double big = 0.0;
  double err = 0.0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    big = std::max(big, std::abs(expected[i]));
    err = std::max(err, std::abs(actual[i] - expected[i]));
  }
  return big > 0 ? err / big : err;
}

TEST(ComplexFiltering, FollowsTheDifferenceEquation) {
  const auto x = Noise(700, 1);
  for (const int pairs : {1, 2, 3, 4, 5, 9}) {  // one to three groups of up to four sections
    SCOPED_TRACE("sections " + std::to_string(pairs));
    const auto sos = Turned(pairs, 0.3);
    std::vector<C> expected = x;
    for (const auto& s : sos)
      expected = Direct({s[0], s[1], s[2]}, {s[3], s[4], s[5]}, expected);
    EXPECT_LE(RelativeError(zel::signal::sosfilt(sos, x).y, expected), 1e-12);
  }
  const std::vector<C> b = {C(0.2, 0.1), C(0.1, -0.3), C(0.05, 0.0), C(0.0, 0.02)};
  for (const std::size_t order : {0, 1, 3, 9}) {  // fixed orders in registers and the general loop
    SCOPED_TRACE("order " + std::to_string(order));
    std::vector<C> a = {C(2.0, 0.5)};
    for (std::size_t k = 1; k <= order; ++k)
      a.push_back(std::polar(0.6 / static_cast<double>(k * k), 0.7 * static_cast<double>(k)));
    std::vector<C> bn(b), an(a);
    for (auto& v : bn)
      v /= a[0];
    for (auto& v : an)
      v /= a[0];
    EXPECT_LE(RelativeError(zel::signal::lfilter(b, a, x).y, Direct(bn, an, x)), 1e-12);
  }
}

// Real coefficients filter the real and imaginary parts as two real signals: the bits of the
// real functions on each part.
TEST(ComplexFiltering, RealCoefficientsGiveTheRealFilterOfEachPart) {
  const auto x = Noise(300, 2);
  std::vector<double> re(x.size()), im(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    re[i] = x[i].real();
    im[i] = x[i].imag();
  }
  const auto sos = Turned(3, 0.0);
  const std::vector<double> b = {0.3, 0.2, 0.1}, a = {1.0, -0.5, 0.25};
  const std::vector<C> bc(b.begin(), b.end()), ac(a.begin(), a.end());
  const auto realsos =
      zel::signal::butter_sos(3, std::vector<double>{0.1, 0.35}, zel::signal::BandType::bandpass);
  using Pair = std::pair<std::vector<double>, std::vector<double>>;
  const std::vector<std::tuple<std::string, std::vector<C>, Pair>> cases = {
      {"sosfilt",
       zel::signal::sosfilt(sos, x).y,
       {zel::signal::sosfilt(realsos, re).y, zel::signal::sosfilt(realsos, im).y}},
      {"lfilter",
       zel::signal::lfilter(bc, ac, x).y,
       {zel::signal::lfilter(b, a, re).y, zel::signal::lfilter(b, a, im).y}},
      {"sosfiltfilt",
       zel::signal::sosfiltfilt(sos, x),
       {zel::signal::sosfiltfilt(realsos, re), zel::signal::sosfiltfilt(realsos, im)}},
      {"filtfilt",
       zel::signal::filtfilt(bc, ac, x, PadType::even),
       {zel::signal::filtfilt(b, a, re, PadType::even),
        zel::signal::filtfilt(b, a, im, PadType::even)}},
  };
  for (const auto& [name, y, parts] : cases) {
    SCOPED_TRACE(name);
    ASSERT_EQ(y.size(), parts.first.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
      ASSERT_EQ(y[i].real(), parts.first[i]) << "sample " << i;
      ASSERT_EQ(y[i].imag(), parts.second[i]) << "sample " << i;
    }
  }
}

// Blocks of every length from 1 (the scalar steps only) up give the bits of one call (the vector
// lanes in the middle), and the final state carries over.
TEST(ComplexFiltering, BlocksGiveTheBitsOfOneCall) {
  const auto x = Noise(257, 3);
  const auto sos = Turned(4, 0.45);
  const std::vector<C> b = {C(0.1, 0.2), C(0.3, 0.0), C(0.0, -0.1)};
  const std::vector<C> a = {C(1.0, 0.0), C(-0.4, 0.3), C(0.1, -0.05)};
  using Run = std::function<zel::signal::FilterResult<C>(std::span<const C>, std::span<const C>)>;
  const std::vector<std::pair<std::string, Run>> filters = {
      {"sosfilt", [&](auto xs, auto zi) { return zel::signal::sosfilt(sos, xs, zi); }},
      {"lfilter", [&](auto xs, auto zi) { return zel::signal::lfilter(b, a, xs, zi); }},
  };
  for (const auto& [name, run] : filters) {
    const auto whole = run(x, {});
    for (const std::size_t block : {1, 2, 3, 5, 16, 100}) {
      SCOPED_TRACE(name + " in blocks of " + std::to_string(block));
      std::vector<C> y;
      std::vector<C> z;
      for (std::size_t at = 0; at < x.size(); at += block) {
        const std::size_t n = std::min(block, x.size() - at);
        auto r = run(std::span<const C>(x).subspan(at, n), z);
        y.insert(y.end(), r.y.begin(), r.y.end());
        z = r.zf;
      }
      ASSERT_EQ(y, whole.y);
      ASSERT_EQ(z, whole.zf);
    }
  }
}

// Channels of a block, in any layout, give the bits of single-channel calls.
TEST(ComplexFiltering, EveryChannelOfABlockIsTheSingleChannelCall) {
  const std::size_t L = 50, channels = 3;
  const auto data = Noise(L * channels, 4);
  const auto sos = Turned(2, 0.2);
  std::vector<C> y(data.size());
  std::vector<C> z(channels * 2 * sos.size());
  zel::signal::sosfilt(sos, Block<const C>::interleaved(data, channels, L),
                       Block<C>::interleaved(y, channels, L), z);
  for (std::size_t c = 0; c < channels; ++c) {
    std::vector<C> one(L);
    for (std::size_t i = 0; i < L; ++i)
      one[i] = data[i * channels + c];
    const auto r = zel::signal::sosfilt(sos, one);
    for (std::size_t i = 0; i < L; ++i)
      ASSERT_EQ(y[i * channels + c], r.y[i]) << "channel " << c << " sample " << i;
  }
}

// From the steady state times a constant input, the output is that input times the dc gain from
// the first sample.
TEST(ComplexFiltering, SteadyStatesHoldAConstantInput) {
  const C level(0.7, -1.3);
  const std::vector<C> x(40, level);
  const auto sos = Turned(3, 0.25);
  C gain = 1.0;
  for (const auto& s : sos)
    gain *= (s[0] + s[1] + s[2]) / (s[3] + s[4] + s[5]);
  auto zi = zel::signal::sosfilt_zi(sos);
  for (auto& v : zi)
    v *= level;
  for (const C v : zel::signal::sosfilt(sos, x, zi).y)
    EXPECT_LE(std::abs(v - gain * level), 1e-12 * std::abs(gain * level));
  const std::vector<C> b = {C(0.5, 0.1), C(0.25, 0.0)}, a = {C(2.0, 0.0), C(-0.5, 0.5)};
  auto zl = zel::signal::lfilter_zi(b, a);
  for (auto& v : zl)
    v *= level;
  const C dc = (b[0] + b[1]) / (a[0] + a[1]);
  for (const C v : zel::signal::lfilter(b, a, x, zl).y)
    EXPECT_LE(std::abs(v - dc * level), 1e-12 * std::abs(dc * level));
}

TEST(ComplexFiltering, BadArgumentsAreRejected) {
  const std::vector<C> x = {C(1.0), C(2.0, 1.0)};
  const std::vector<C> one = {C(1.0)};
  const std::vector<C> nan = {C(1.0), C(0.0, std::nan(""))};
  auto sos = Turned(1, 0.1);
  auto bad_a0 = sos;
  bad_a0[0][3] = C(1.0, 0.5);
  const std::vector<std::pair<std::function<void()>, std::string>> invalid = {
      {[&] { zel::signal::lfilter(one, std::vector<C>{C(0.0)}, x); },
       "lfilter: a[0] must not be 0"},
      {[&] { zel::signal::lfilter(one, one, nan); }, "lfilter: x must be finite, got (0+nanj)"},
      {[&] { zel::signal::lfilter(nan, one, x); }, "lfilter: b must be finite"},
      {[&] { zel::signal::lfilter(one, one, x, nan); }, "lfilter: zi must hold"},
      {[&] { zel::signal::sosfilt(bad_a0, x); }, "sosfilt: sos[:, 3] must be 1, got (1+0.5j)"},
      {[&] { zel::signal::sosfilt(std::vector<ComplexSection>{}, x); }, "sosfilt: sos must hold"},
      {[&] { zel::signal::filtfilt(one, one, nan); }, "filtfilt: x must be finite"},
      {[&] { zel::signal::sosfiltfilt(sos, x); }, "sosfiltfilt: the length of x must be greater"},
  };
  for (const auto& [call, text] : invalid) {
    SCOPED_TRACE(text);
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()).rfind(text, 0), 0u) << e.what();
    }
  }
  // A pole at z = 1 leaves no steady state.
  EXPECT_THROW(zel::signal::lfilter_zi(one, std::vector<C>{C(1.0), C(-1.0)}), zel::numeric_error);
}

}  // namespace
