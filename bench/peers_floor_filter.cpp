// Floor of the block filter: a plain loop over the same coefficients with exactly the filter
// object's grouping, acc = x·a0; acc = (a_k·in[n-k] + acc) - b_k·out[n-k] for k = 1 ... M;
// acc / b0 unless b0 is 1. One fresh output per block, the history carried between blocks.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "bench_data.hpp"
#include "zel/api/c_mk_filter_net.hpp"
#include "zel/api/mk_filter_net.hpp"
#include "zel/filter/internal/int32_conversion.hpp"

namespace {

// The design of the filter object's case: a = xcoeffs, b = ycoeffs, M + 1 of each.
void Design(const zel_bench::FilterDesign& d, std::vector<double>& a, std::vector<double>& b) {
  // Any shape other than "bandstop" is designed as a low-pass.
  const bool bandstop = std::string(d.shape) == "bandstop";
  // Corner frequencies go in as fractions of the sampling rate: 100 / 1000 = 0.1 and, for the band
  // stop, 200 / 1000 = 0.2. They must match the 100, 200 and 1000 that RunFloor gives the filter
  // object, or its comparison fails.
  const int count = Qor::ZelLib::mkFilterNet::mkfilter(
      "Bu", 0, bandstop ? "Bs" : "Lp", d.order, 100.0 / 1000, bandstop ? 200.0 / 1000 : 0, a, b);
  a.resize(static_cast<std::size_t>(count));
  b.resize(static_cast<std::size_t>(count));
}

// Inputs and outputs of one block as doubles, with the M samples before it in front.
template <typename T, int M>
class FloorFilter {
 public:
  // The zeros in the first M places are the history of the first block, so filtering starts from
  // rest. The buffers fix the largest block that Apply can take.
  FloorFilter(const std::vector<double>& a, const std::vector<double>& b, std::size_t block)
      : a_(a), b_(b), x_(M + block, 0.0), y_(M + block, 0.0) {}

  std::vector<T> Apply(const std::vector<T>& data) {
    const std::size_t n = data.size();
    std::vector<T> out(n);
    const double a0 = a_[0];
    const double b0 = b_[0];
    // x and y point at the first sample of the current block, so looking back up to M samples from
    // there lands in the history.
    double* x = x_.data() + M;
    double* y = y_.data() + M;
    // Decided once per block, so the inner loop has neither a test nor a division when b0 is 1.
    if (b0 == 1.0) {
      Run<false>(data.data(), n, a0, b0, x, y, out.data());
    } else {
      Run<true>(data.data(), n, a0, b0, x, y, out.data());
    }
    // Moves the last M inputs and outputs to the front for the next call. With M = 2 and n = 5,
    // x[3] and x[4], stored at x_[5] and x_[6], go to x_[0] and x_[1].
    for (int k = 0; k < M; ++k) {
      x_[static_cast<std::size_t>(k)] = x[n - M + static_cast<std::size_t>(k)];
      y_[static_cast<std::size_t>(k)] = y[n - M + static_cast<std::size_t>(k)];
    }
    return out;
  }

 private:
  template <bool kDivide>
  void Run(const T* in, std::size_t n, double a0, double b0, double* x, double* y, T* out) const {
    for (std::size_t i = 0; i < n; ++i) {
      const double v = static_cast<double>(in[i]);
      x[i] = v;
      double acc = v * a0;
      // Rounding makes the result depend on the order of the operations, so regrouping the sum or
      // reversing k could break the bitwise match checked in RunFloor.
      for (int k = 1; k <= M; ++k)
        acc = (a_[static_cast<std::size_t>(k)] * x[i - static_cast<std::size_t>(k)] + acc) -
              b_[static_cast<std::size_t>(k)] * y[i - static_cast<std::size_t>(k)];
      if constexpr (kDivide) acc = acc / b0;
      // The feedback keeps the full double. For integer samples only the value written to out is
      // converted, so conversion error never enters the recursion.
      y[i] = acc;
      if constexpr (std::is_same_v<T, double>) {
        out[i] = acc;
      } else {
        out[i] = zel::filter::detail::to_int32(acc);
      }
    }
  }

  // a_ weights the inputs and b_ the earlier outputs; b_[0] is the divisor.
  std::vector<double> a_, b_;
  std::vector<double> x_, y_;
};

template <typename T, int M>
void RunFloor(benchmark::State& state, const zel_bench::FilterDesign& d, std::size_t block) {
  std::vector<double> a, b;
  Design(d, a, b);
  // Run indexes both coefficient vectors up to M unchecked, so a design of another length must
  // stop here.
  if (a.size() != static_cast<std::size_t>(M + 1)) {
    state.SkipWithError("design has an unexpected length");
    return;
  }
  const auto data = zel_bench::FilterNoise<T>(block);
  {
    // Same grouping, same numbers: two blocks of the floor equal two of the object bit for bit.
    Qor::ZelLib::CMkFilterNet object;
    if (std::string(d.shape) == "bandstop") {
      object.SetBandstop(Qor::ZelLib::EnFilterTypeNet::Butterworth, d.order, 0, 100, 200, 1000);
    } else {
      object.SetLowPass(Qor::ZelLib::EnFilterTypeNet::Butterworth, d.order, 0, 100, 1000);
    }
    FloorFilter<T, M> check(a, b, block);
    // The first pass starts from zero history; the second also proves that the history is carried
    // over correctly between blocks.
    for (int pass = 0; pass < 2; ++pass) {
      const std::vector<T> expected = object.Apply(data);
      const std::vector<T> got = check.Apply(data);
      if (std::memcmp(expected.data(), got.data(), got.size() * sizeof(T)) != 0) {
        state.SkipWithError("floor loop differs from the filter object");
        return;
      }
    }
  }
  // A new object, because check has already advanced its history by two blocks.
  FloorFilter<T, M> filter(a, b, block);
  // The history runs on from one iteration to the next, and the allocation and release of each
  // output vector are timed too.
  for (auto _ : state)
    benchmark::DoNotOptimize(filter.Apply(data));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(block));
}

// Turns the run-time d.m into the template argument M, so each inner loop is compiled with a fixed
// length.
template <typename T>
void BM_Floor_Apply(benchmark::State& state, zel_bench::FilterDesign d, std::size_t block) {
  switch (d.m) {
    case 2:
      return RunFloor<T, 2>(state, d, block);
    case 4:
      return RunFloor<T, 4>(state, d, block);
    case 8:
      return RunFloor<T, 8>(state, d, block);
    default:
      state.SkipWithError("no floor loop for this M");
  }
}

// The initialiser runs the lambda during static initialisation, which registers the cases under
// names built at run time, such as BM_Floor_Apply/double/2/lowpass.
const bool kRegistered = [] {
  for (const auto& d : zel_bench::kFilterDesigns) {
    const std::string suffix = "/" + std::to_string(d.m) + "/" + d.shape;
    benchmark::RegisterBenchmark(("BM_Floor_Apply/double" + suffix).c_str(), BM_Floor_Apply<double>,
                                 d, zel_bench::kFilterBlock)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_Floor_Apply/int" + suffix).c_str(),
                                 BM_Floor_Apply<std::int32_t>, d, zel_bench::kFilterBlock)
        ->Unit(benchmark::kMillisecond);
  }
  for (const auto& d : zel_bench::kFilterDesigns) {
    // The long block is run only for low-pass designs whose M is not 4, and only in double.
    if (std::string(d.shape) != "lowpass" || d.m == 4) continue;
    const std::string name = "BM_Floor_Apply/double/" + std::to_string(d.m) + "/lowpass/" +
                             std::to_string(zel_bench::kLongFilterBlock);
    benchmark::RegisterBenchmark(name.c_str(), BM_Floor_Apply<double>, d,
                                 zel_bench::kLongFilterBlock)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
