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

void SetUp(CMkFilterNet& filter, const FilterDesign& d) {
  if (std::string(d.shape) == "bandstop") {
    filter.SetBandstop(EnFilterTypeNet::Butterworth, d.order, 0, 100, 200, 1000);
  } else {
    filter.SetLowPass(EnFilterTypeNet::Butterworth, d.order, 0, 100, 1000);
  }
}

// One Apply of a block of `block` samples per iteration; the history carries over. Apply returns
// a fresh vector, so a block past the allocator's mapping threshold is mapped and faulted in on
// every call.
template <typename T>
void BM_CMkFilterNet_Apply(benchmark::State& state, FilterDesign d, std::size_t block) {
  CMkFilterNet filter;
  SetUp(filter, d);
  const auto x = zel_bench::FilterNoise<T>(block);
  for (auto _ : state)
    benchmark::DoNotOptimize(filter.Apply(x));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(block));
}

const bool kRegistered = [] {
  for (const auto& d : zel_bench::kFilterDesigns) {
    const std::string suffix = "/" + std::to_string(d.m) + "/" + d.shape;
    benchmark::RegisterBenchmark(("BM_CMkFilterNet_Apply/double" + suffix).c_str(),
                                 BM_CMkFilterNet_Apply<double>, d, zel_bench::kFilterBlock)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_CMkFilterNet_Apply/int" + suffix).c_str(),
                                 BM_CMkFilterNet_Apply<std::int32_t>, d, zel_bench::kFilterBlock)
        ->Unit(benchmark::kMillisecond);
  }
  // The long block for the lowpass designs at M = 2 and M = 8.
  for (const auto& d : zel_bench::kFilterDesigns) {
    if (std::string(d.shape) != "lowpass" || d.m == 4) continue;
    const std::string name = "BM_CMkFilterNet_Apply/double/" + std::to_string(d.m) + "/lowpass/" +
                             std::to_string(zel_bench::kLongFilterBlock);
    benchmark::RegisterBenchmark(name.c_str(), BM_CMkFilterNet_Apply<double>, d,
                                 zel_bench::kLongFilterBlock)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
