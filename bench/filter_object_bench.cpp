#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "zel/api/c_mk_filter_net.hpp"

namespace {

using Qor::ZelLib::CMkFilterNet;
using Qor::ZelLib::EnFilterTypeNet;

constexpr std::size_t kBlock = 1000000;

// Butterworth designs at a 1 kHz sample rate; M is the recursion length of each.
struct Design {
  const char* shape;
  int order;
  int m;
};
constexpr Design kDesigns[] = {
    {"lowpass", 2, 2},
    {"lowpass", 4, 4},
    {"lowpass", 8, 8},
    {"bandstop", 4, 8},
};

void SetUp(CMkFilterNet& filter, const Design& d) {
  if (std::string(d.shape) == "bandstop") {
    filter.SetBandstop(EnFilterTypeNet::Butterworth, d.order, 0, 100, 200, 1000);
  } else {
    filter.SetLowPass(EnFilterTypeNet::Butterworth, d.order, 0, 100, 1000);
  }
}

// Noise, so that no output decays into subnormal numbers.
template <typename T>
std::vector<T> Noise() {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> u(-1000.0, 1000.0);
  std::vector<T> x(kBlock);
  for (auto& v : x)
    v = static_cast<T>(u(rng));
  return x;
}

// One Apply of a block of 1000000 samples per iteration; the history carries over.
template <typename T>
void BM_CMkFilterNet_Apply(benchmark::State& state, Design d) {
  CMkFilterNet filter;
  SetUp(filter, d);
  const auto x = Noise<T>();
  for (auto _ : state)
    benchmark::DoNotOptimize(filter.Apply(x));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBlock));
}

const bool kRegistered = [] {
  for (const auto& d : kDesigns) {
    const std::string suffix = "/" + std::to_string(d.m) + "/" + d.shape;
    benchmark::RegisterBenchmark(("BM_CMkFilterNet_Apply/double" + suffix).c_str(),
                                 BM_CMkFilterNet_Apply<double>, d)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_CMkFilterNet_Apply/int" + suffix).c_str(),
                                 BM_CMkFilterNet_Apply<std::int32_t>, d)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
