#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench_data.hpp"
#include "zel/signal/design.hpp"
#include "zel/signal/filtering.hpp"
#include "zel/signal/frequency_response.hpp"
#include "zel/signal/savgol_filter.hpp"
#include "zel/signal/sos_filter.hpp"

// The modern filtering layer on 10^6 float64 samples: uniform noise in [-1, 1) from
// std::mt19937_64 seeded 18; designs Butterworth low-pass at 0.1 of Nyquist (order 8: four
// sections; order 4 for lfilter).

namespace {

namespace zs = zel::signal;

constexpr std::size_t kSamples = 1000000;

std::vector<double> Noise(std::size_t n) {
  return zel_bench::SignalNoise(n);
}

// A vector because the design functions take a list of corners; a low-pass needs just one.
const std::vector<double> kWn = {0.1};

void Items(benchmark::State& state, std::size_t n) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void BM_signal_sosfilt_order8_1ch(benchmark::State& state) {
  const auto sos = zs::butter_sos(8, kWn);
  const auto x = Noise(kSamples);
  for (auto _ : state)
    benchmark::DoNotOptimize(zs::sosfilt(sos, x));
  Items(state, kSamples);
}

// 16 channels of 62500 samples, channel after channel (a C-ordered (16, 62500) array filtered
// along its last axis).
void BM_signal_sosfilt_order8_16ch(benchmark::State& state) {
  const auto sos = zs::butter_sos(8, kWn);
  // 16 divides 1000000 exactly, giving L = 62500, so the channels cover the whole buffer.
  const std::size_t C = 16;
  const std::size_t L = kSamples / C;
  const auto x = Noise(kSamples);
  for (auto _ : state) {
    // Output and state are made anew in each iteration, so every pass starts from rest and the
    // time includes both allocations.
    std::vector<double> y(kSamples);
    // Two state values per section and channel: 16 * 2 * 4 = 128 doubles for order 8.
    std::vector<double> z(C * 2 * sos.size(), 0.0);
    zs::sosfilt(sos, zs::Block<const double>::rows(x, C, L), zs::Block<double>::rows(y, C, L), z);
    benchmark::DoNotOptimize(y.data());
  }
  Items(state, kSamples);
}

// The same 16 x 62500 samples into a caller buffer, rows (a C-ordered array, as above) or
// interleaved (shape (62500, 16)): the kernel without the allocation of the result, to read
// against the compute floor of machine_floor_bench.cpp.
void BM_signal_sosfilt_order8_16ch_into_buffer(benchmark::State& state) {
  const auto sos = zs::butter_sos(8, kWn);
  const std::size_t C = 16;
  const std::size_t L = kSamples / C;
  const bool rows = state.range(0) == 0;
  const auto x = Noise(kSamples);
  std::vector<double> y(kSamples);
  std::vector<double> z(C * 2 * sos.size(), 0.0);
  const auto bx =
      rows ? zs::Block<const double>::rows(x, C, L) : zs::Block<const double>::interleaved(x, C, L);
  const auto by = rows ? zs::Block<double>::rows(y, C, L) : zs::Block<double>::interleaved(y, C, L);
  for (auto _ : state) {
    zs::sosfilt(sos, bx, by, z);
    benchmark::DoNotOptimize(y.data());
  }
  state.SetLabel(rows ? "rows" : "interleaved");
  Items(state, kSamples);
}

// A forward and a backward pass run over the signal, yet each sample counts once as an item, so
// the rate is not directly that of a single pass.
void BM_signal_sosfiltfilt_order8(benchmark::State& state) {
  const auto sos = zs::butter_sos(8, kWn);
  const auto x = Noise(kSamples);
  for (auto _ : state)
    benchmark::DoNotOptimize(zs::sosfiltfilt(sos, x));
  Items(state, kSamples);
}

void BM_signal_lfilter_order4(benchmark::State& state) {
  const auto ba = zs::butter_ba(4, kWn);
  const auto x = Noise(kSamples);
  for (auto _ : state)
    benchmark::DoNotOptimize(zs::lfilter(ba.b, ba.a, x));
  Items(state, kSamples);
}

void BM_signal_savgol_filter_25_4_interp(benchmark::State& state) {
  const auto x = Noise(kSamples);
  for (auto _ : state)
    benchmark::DoNotOptimize(zs::savgol_filter(x, 25, 4));
  Items(state, kSamples);
}

void BM_signal_butter_sos_order8(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(zs::butter_sos(8, kWn));
}

void BM_signal_sosfreqz_8sections_4096(benchmark::State& state) {
  // Order 16 gives the 8 sections of the name, as each section covers two orders.
  const auto sos = zs::butter_sos(16, kWn);
  for (auto _ : state)
    benchmark::DoNotOptimize(zs::sosfreqz(sos, 4096));
}

// The streaming object into a caller buffer, 10^6 and 10^7 samples per call: the per-sample
// cost should not rise with the size.
void BM_signal_SosFilter_into_buffer(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto sos = zs::butter_sos(8, kWn);
  const auto x = Noise(n);
  std::vector<double> y(n);
  // Built once outside the loop: construction is not timed, and the same object serves all
  // iterations without a reset between them.
  zs::SosFilter f(sos);
  for (auto _ : state) {
    f.process(x, y);
    benchmark::DoNotOptimize(y.data());
  }
  Items(state, n);
}

// Floor: the serial recursion of the four sections in a plain loop, direct form II transposed,
// state in locals, into a caller buffer.
void BM_signal_sosfilt_floor_plain_loop(benchmark::State& state) {
  const auto sos = zs::butter_sos(8, kWn);
  const auto x = Noise(kSamples);
  std::vector<double> y(kSamples);
  for (auto _ : state) {
    // Zeroed in each iteration, so every pass filters the block from rest and does the same work.
    double z0[4] = {0, 0, 0, 0};
    double z1[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < kSamples; ++i) {
      double cur = x[i];
      // The bound 4 is the section count of the order 8 design above and must change together with
      // that order.
      for (std::size_t s = 0; s < 4; ++s) {
        // A section row holds b0, b1, b2, a0, a1, a2. Index 3 is not read, since the recursion
        // takes a0 as 1. For an input of 1 from rest, out = b0, z0 becomes b1 - a1 * b0 and z1
        // becomes b2 - a2 * b0.
        const double out = sos[s][0] * cur + z0[s];
        // z0 must be updated before z1, because it needs the z1 left by the previous sample.
        z0[s] = sos[s][1] * cur - sos[s][4] * out + z1[s];
        z1[s] = sos[s][2] * cur - sos[s][5] * out;
        // The output of one section is the input of the next; after the last one, cur is the
        // filtered sample.
        cur = out;
      }
      y[i] = cur;
    }
    benchmark::DoNotOptimize(y.data());
  }
  Items(state, kSamples);
}

}  // namespace

BENCHMARK(BM_signal_sosfilt_order8_1ch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_signal_sosfilt_order8_16ch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_signal_sosfilt_order8_16ch_into_buffer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_signal_sosfiltfilt_order8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_signal_lfilter_order4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_signal_savgol_filter_25_4_interp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_signal_butter_sos_order8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_signal_sosfreqz_8sections_4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_signal_SosFilter_into_buffer)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_signal_sosfilt_floor_plain_loop)->Unit(benchmark::kMillisecond);
