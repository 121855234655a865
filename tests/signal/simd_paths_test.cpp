// The signal kernels under every instruction-set path the processor has: sosfilt (one channel,
// lane groups of every width, rows and interleaved layouts, float), lfilter and savgol_filter
// give the bits of the SSE2 path, on data with NaN, infinities, subnormals and huge values; and
// savgol_filter keeps the plain order of its sums.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "support/differential.hpp"
#include "support/simd_paths.hpp"
#include "support/valgrind.hpp"
#include "zel/signal/design.hpp"
#include "zel/signal/filtering.hpp"
#include "zel/signal/savgol_filter.hpp"

namespace {

using zel::signal::Block;
using zel::signal::SavgolMode;

// Noise in [-1, 1) with, in channel 3 and beyond, a few special values: NaN, infinity, a
// subnormal, a huge value, a negative zero.
std::vector<double> Signal(std::size_t channels, std::size_t length, unsigned seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> x(channels * length);
  for (auto& v : x)
    v = u(g);
  const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), DBL_TRUE_MIN, 1e300, -0.0};
  for (std::size_t c = 3; c < channels; c += 4)
    for (std::size_t k = 0; k < 5; ++k)
      x[c * length + (k * 977 + c * 31) % length] = specials[k];
  return x;
}

std::vector<double> ToDouble(const std::vector<float>& v) {
  return std::vector<double>(v.begin(), v.end());
}

// Runs `compute` under each path and checks that all give the first path's (SSE2's) bits.
template <class F>
void SameBitsOnEveryPath(const std::string& what, F compute) {
  std::vector<double> first;
  bool have = false;
  zel_test::ForEachSimdPath([&](auto) {
    const std::vector<double> y = compute();
    if (!have) {
      first = y;
      have = true;
    } else if (zel_test::UnderValgrind()) {
      // valgrind's vector emulation does not keep the sign of a NaN as the processor does.
      EXPECT_TRUE(zel_test::SameBitsOrNaNAs(y, first, what));
    } else {
      EXPECT_TRUE(zel_test::SameBitsAs(y, first, what));
    }
  });
}

// Every channel of a block, rows or interleaved, gets the bits of its own single-channel call,
// on every path: cascades of one to five sections (up to four run in one chunk), lengths around
// the blocks of eight samples and the tiles of the channel copies.
TEST(SignalSimdPaths, SosfiltGivesTheSingleChannelBitsOnEveryPath) {
  for (const int order : {1, 5, 8, 9}) {
    const auto sos = zel::signal::butter_sos(order, std::vector<double>{0.2});
    for (const std::size_t L : {7u, 16u, 17u, 263u, 1500u}) {
      for (const std::size_t C : {1u, 3u, 8u, 16u, 19u}) {
        const auto x = Signal(C, L, static_cast<unsigned>(C + L));
        std::vector<double> single;
        std::vector<double> zi(2 * sos.size());
        for (std::size_t k = 0; k < zi.size(); ++k)
          zi[k] = 0.125 * static_cast<double>(k + 1);
        for (std::size_t c = 0; c < C; ++c) {
          const auto r = zel::signal::sosfilt(sos, std::span<const double>(x.data() + c * L, L),
                                              std::span<const double>(zi));
          single.insert(single.end(), r.y.begin(), r.y.end());
          single.insert(single.end(), r.zf.begin(), r.zf.end());
        }
        for (const bool rows : {true, false}) {
          const std::string what = "order " + std::to_string(order) + ", " + std::to_string(C) +
                                   " x " + std::to_string(L) + (rows ? " rows" : " interleaved");
          zel_test::ForEachSimdPath([&](auto) {
            std::vector<double> in(x.size());
            for (std::size_t c = 0; c < C; ++c)
              for (std::size_t i = 0; i < L; ++i)
                in[rows ? c * L + i : i * C + c] = x[c * L + i];
            std::vector<double> out(in.size());
            std::vector<double> z;
            for (std::size_t c = 0; c < C; ++c)
              z.insert(z.end(), zi.begin(), zi.end());
            zel::signal::sosfilt(
                sos,
                rows ? Block<const double>::rows(in, C, L)
                     : Block<const double>::interleaved(in, C, L),
                rows ? Block<double>::rows(out, C, L) : Block<double>::interleaved(out, C, L), z);
            std::vector<double> got;
            for (std::size_t c = 0; c < C; ++c) {
              for (std::size_t i = 0; i < L; ++i)
                got.push_back(out[rows ? c * L + i : i * C + c]);
              got.insert(got.end(), z.begin() + static_cast<std::ptrdiff_t>(c * zi.size()),
                         z.begin() + static_cast<std::ptrdiff_t>((c + 1) * zi.size()));
            }
            // NaN sign and payload are no part of a result (see SameBitsOrNaNAs).
            ASSERT_TRUE(zel_test::SameBitsOrNaNAs(got, single, what));
          });
        }
      }
    }
  }
}

TEST(SignalSimdPaths, SosfiltGivesTheSameBitsOnEveryPath) {
  const auto sos = zel::signal::butter_sos(8, std::vector<double>{0.2});  // four sections
  const std::size_t C = 16, L = 1500;
  const auto x = Signal(C, L, 16);
  SameBitsOnEveryPath("float rows", [&] {
    std::vector<float> in(x.begin(), x.end()), out(x.size());
    std::vector<float> z(C * 2 * sos.size(), 0.0f);
    zel::signal::sosfilt(sos, Block<const float>::rows(in, C, L), Block<float>::rows(out, C, L), z);
    return ToDouble(out);
  });
  SameBitsOnEveryPath("rows in place", [&] {
    std::vector<double> buf = x;
    std::vector<double> z(C * 2 * sos.size(), 0.0);
    zel::signal::sosfilt(sos, Block<const double>::rows(buf, C, L), Block<double>::rows(buf, C, L),
                         z);
    return buf;
  });
}

TEST(SignalSimdPaths, LfilterGivesTheSameBitsOnEveryPath) {
  const auto ba = zel::signal::cheby1_ba(5, 1.0, std::vector<double>{0.3});
  const std::size_t C = 13, L = 700;
  const auto x = Signal(C, L, 3);
  SameBitsOnEveryPath("lfilter rows", [&] {
    std::vector<double> out(x.size());
    std::vector<double> z(C * (ba.a.size() - 1), 0.0);
    zel::signal::lfilter(ba.b, ba.a, Block<const double>::rows(x, C, L),
                         Block<double>::rows(out, C, L), z);
    return out;
  });
}

// savgol_filter's sums in plain order: y[i] = (((0 + c0 x[i - h]) + c1 x[i - h + 1]) + ...) for
// the dot-order weights c, in every mode and on every path.
TEST(SignalSimdPaths, SavgolFilterKeepsThePlainSumOrderOnEveryPath) {
  struct Case {
    int window, order, deriv;
    SavgolMode mode;
  };
  const Case cases[] = {{25, 4, 0, SavgolMode::interp},
                        {7, 2, 1, SavgolMode::mirror},
                        {101, 6, 0, SavgolMode::nearest},
                        {5, 3, 2, SavgolMode::wrap},
                        {1, 0, 0, SavgolMode::constant}};
  for (const std::size_t n : {1003u, 64u, 9u}) {
    const auto x = Signal(1, n, static_cast<unsigned>(n));
    auto clean = x;
    for (auto& v : clean)
      if (!std::isfinite(v) || std::fabs(v) > 2.0) v = 0.5;
    for (const Case& k : cases) {
      if (k.mode == SavgolMode::interp && static_cast<std::size_t>(k.window) > n) continue;
      const std::string what =
          std::to_string(k.window) + "/" + std::to_string(k.order) + " of " + std::to_string(n);
      const auto c = zel::signal::savgol_coeffs(k.window, k.order, k.deriv, 1.0, std::nullopt,
                                                /*use_dot=*/true);
      const std::size_t L = c.size(), h = L / 2;
      const auto y = zel::signal::savgol_filter(clean, k.window, k.order, k.deriv, 1.0, k.mode);
      for (std::size_t i = h; i + h < n; ++i) {
        double acc = 0.0;
        for (std::size_t j = 0; j < L; ++j)
          acc += c[j] * clean[i - h + j];
        ASSERT_TRUE(zel_test::SameBitsAs(y[i], acc, what + " at " + std::to_string(i)));
      }
      SameBitsOnEveryPath(what, [&] {
        auto a = zel::signal::savgol_filter(x, k.window, k.order, k.deriv, 1.0, k.mode);
        const auto b = zel::signal::savgol_filter(clean, k.window, k.order, k.deriv, 1.0, k.mode);
        a.insert(a.end(), b.begin(), b.end());
        return a;
      });
    }
  }
}

}  // namespace
