// zel_peak_memory: the most heap a call holds at once above what was allocated before it, for the
// 1,000,000-point fits and regressions and the block filter of zel_bench (inputs from
// bench_data.hpp, built before). "doubles per point" counts 8-byte words per input point.

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench_data.hpp"
#include "zel/api/c_mk_filter_net.hpp"
#include "zel/api/harmonic_regression_result_net.hpp"
#include "zel/api/zel_fit_net.hpp"
#include "zel/regression/equal_distance_fit.hpp"

namespace {

// Bytes now held through the replaced operators, and the highest value seen since the last reset.
// Both are constant-initialized, so allocations made before main are counted correctly.
std::atomic<long long> live{0};
std::atomic<long long> peak{0};

void* Allocate(std::size_t size) {
  // malloc(0) may return null, which the next line would take for exhaustion; operator new must
  // return a non-null pointer even for size 0.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  // Counts the usable size of the block, which can exceed the request. Release subtracts the same
  // measure, so the two cancel out.
  const long long now = live += static_cast<long long>(malloc_usable_size(p));
  long long seen = peak.load();
  // Raises peak to now unless it is already as high. A failed exchange reloads seen with the
  // current peak, so the loop ends once either this thread's value is stored or another thread has
  // set a higher one.
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return p;
}

void Release(void* p) {
  if (p == nullptr) return;
  // The size must be read before free, after which the pointer may no longer be queried.
  live -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}

// Runs call once and prints its peak above the starting level. With 40 MB held before and a peak
// of 64 MB, a call on 1000000 points shows 24.0 MB and 24e6 / 8 / 1e6 = 3.00 doubles per point. MB
// means 10^6 bytes.
template <typename F>
void Measure(const char* name, std::size_t n, F call) {
  const long long before = live.load();
  // Peak restarts from the present level, so neither the inputs nor an earlier, larger measurement
  // shows up in this one.
  peak = before;
  call();
  const double bytes = static_cast<double>(peak.load() - before);
  std::printf("%-44s %10.1f MB  %5.2f doubles per point\n", name, bytes / 1e6,
              bytes / 8 / static_cast<double>(n));
}

}  // namespace

// Replaces the global operators for the whole program, so the vectors inside the library calls are
// counted too. New and delete have to be replaced together, since Release expects blocks from
// malloc that were added to live.
void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  Release(p);
}
void operator delete[](void* p) noexcept {
  Release(p);
}
// The size passed in is ignored; Release takes it from the block itself.
void operator delete(void* p, std::size_t) noexcept {
  Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Release(p);
}

int main() {
  constexpr std::size_t n = 1000000;
  const auto line = zel_bench::MakeLine(n);
  Measure("LinearRegressionFit", n,
          [&] { (void)ZelLibNet::CZelFitNet::LinearRegressionFit(line.x, line.y, true); });
  Measure("WeightedLinearRegressionFitNet", n, [&] {
    (void)ZelLibNet::CZelFitNet::WeightedLinearRegressionFitNet(line.x, line.y, line.w, true);
  });
  Measure("EqualDistanceLinearRegressionFit", n,
          [&] { (void)EqualDistanceLinearRegressionFit(line.y, 0.01, true); });
  const auto y = zel_bench::NoisyHarmonic(static_cast<int>(n), zel_bench::kHarmonicPeriod);
  Measure("HarmonicRegressionForSampledSignal", n, [&] {
    (void)ZelLibNet::CZelFitNet::HarmonicRegressionForSampledSignal(y, zel_bench::kHarmonicPeriod);
  });
  // Filled before Measure, so the abscissas belong to the baseline and not to the regression's
  // figure.
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = static_cast<double>(i);
  Measure("HarmonicRegression", n, [&] {
    (void)ZelLibNet::CZelFitNet::HarmonicRegression(x, y, zel_bench::kHarmonicPeriod);
  });
  const auto fit = zel_bench::BoltzmannData(100000);
  Measure("FitIOCurve boltzmann (N = 100000)", 100000, [&] {
    // Settings and the parameter vector live inside the call, so any heap they take is part of the
    // result.
    ZelLibNet::CFitStartParametersNet settings;
    settings.NumStartEndAverage = 2;
    std::vector<double> p;
    double chisq = 0;
    (void)ZelLibNet::CZelFitNet::FitIOCurve(fit.x, fit.y, ZelLibNet::EnFitFunctionNet::boltzmann,
                                            settings, p, chisq, 50);
  });
  for (const auto& d : zel_bench::kFilterDesigns) {
    // Designed outside Measure, so the figures below cover Apply and not the design. Any shape
    // other than "bandstop" gets the low-pass.
    Qor::ZelLib::CMkFilterNet filter;
    if (std::string(d.shape) == "bandstop") {
      filter.SetBandstop(Qor::ZelLib::EnFilterTypeNet::Butterworth, d.order, 0, 100, 200, 1000);
    } else {
      filter.SetLowPass(Qor::ZelLib::EnFilterTypeNet::Butterworth, d.order, 0, 100, 1000);
    }
    const auto noise = zel_bench::FilterNoise<double>();
    const auto samples = zel_bench::FilterNoise<std::int32_t>();
    const std::string suffix = " M=" + std::to_string(d.m) + " " + d.shape;
    // The temporary string behind c_str() lives until the end of the full expression, so the name
    // stays valid while Measure prints it.
    Measure(("CMkFilterNet::Apply double" + suffix).c_str(), zel_bench::kFilterBlock,
            [&] { (void)filter.Apply(noise); });
    Measure(("CMkFilterNet::Apply int32" + suffix).c_str(), zel_bench::kFilterBlock,
            [&] { (void)filter.Apply(samples); });
  }
  return 0;
}
