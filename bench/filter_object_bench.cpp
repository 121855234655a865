#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_data.hpp"
#include "zel/api/c_mk_filter_net.hpp"

namespace {

using Qor::ZelLib::CMkFilterNet;
using Qor::ZelLib::EnFilterTypeNet;

using zel_bench::FilterDesign;
constexpr std::size_t kBlock = zel_bench::kFilterBlock;

void SetUp(CMkFilterNet& filter, const FilterDesign& d) {
  if (std::string(d.shape) == "bandstop") {
    filter.SetBandstop(EnFilterTypeNet::Butterworth, d.order, 0, 100, 200, 1000);
  } else {
    filter.SetLowPass(EnFilterTypeNet::Butterworth, d.order, 0, 100, 1000);
  }
}

// One Apply of a block of 1000000 samples per iteration; the history carries over.
template <typename T>
void BM_CMkFilterNet_Apply(benchmark::State& state, FilterDesign d) {
  CMkFilterNet filter;
  SetUp(filter, d);
  const auto x = zel_bench::FilterNoise<T>();
  for (auto _ : state)
    benchmark::DoNotOptimize(filter.Apply(x));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBlock));
}

const bool kRegistered = [] {
  for (const auto& d : zel_bench::kFilterDesigns) {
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
