// Floor of the Savitzky-Golay coefficients: the std::pow calls that the normal matrix cannot do
// without, k^j for the offsets k = 1 ... half of a centred window whose power is not a double (odd
// part of k^j at or above 2^53), j = 0 ... 2m. The powers of -k are those of k with the sign of
// (-1)^j, so one call serves both sides. Everything else savgol does comes on top.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<double, double>> InexactPowers(int half, int m) {
  std::vector<std::pair<double, double>> args;
  for (int k = 1; k <= half; ++k) {
    int odd = k;
    while (odd % 2 == 0)
      odd /= 2;
    double oddPower = 1;
    for (int j = 0; j <= 2 * m; ++j) {
      if (oddPower >= 0x1p53) args.emplace_back(k, j);
      oddPower = oddPower * odd;
    }
  }
  return args;
}

// Centred window of range(0) points, degree range(1).
void BM_Floor_savgol_pow(benchmark::State& state) {
  const auto args =
      InexactPowers(static_cast<int>((state.range(0) - 1) / 2), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    double sum = 0;
    for (const auto& [k, j] : args)
      sum += std::pow(k, j);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["pow_calls"] = static_cast<double>(args.size());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Floor_savgol_pow)->Args({5, 2})->Args({25, 4})->Args({101, 6});

}  // namespace
