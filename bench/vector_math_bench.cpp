// zel's exp, sin, cos and sincos over 10^6 doubles: the span forms under each instruction set
// (forced; a path the processor lacks is skipped), the scalar functions in a loop, and the C
// library's in a loop for scale. Arguments: exp uniform in [-700, 700]; sin and cos uniform in
// [-100, 100] (the medium reduction) and log-uniform over 2^[20, 1000) (the exact reduction).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "zel/core/internal/simd.hpp"
#include "zel/core/internal/vector_math.hpp"

namespace {

namespace vm = zel::detail::vmath;
using zel::detail::SimdPath;

constexpr std::size_t kN = 1000000;

std::vector<double> Args(int kind) {
  std::mt19937_64 g(42);
  std::vector<double> x(kN);
  if (kind == 0) {
    std::uniform_real_distribution<double> u(-700.0, 700.0);
    for (auto& v : x)
      v = u(g);
  } else if (kind == 1) {
    std::uniform_real_distribution<double> u(-100.0, 100.0);
    for (auto& v : x)
      v = u(g);
  } else {
    std::uniform_real_distribution<double> m(1.0, 2.0);
    for (auto& v : x)
      v = std::ldexp(m(g), 20 + static_cast<int>(g() % 980));
  }
  return x;
}

// range(0): 0 exp, 1 sin, 2 cos, 3 sincos; range(1): argument kind; range(2): 0 sse2, 1 avx2,
// 2 avx512, 3 the scalar function in a loop, 4 the C library in a loop.
void BM_vector_math(benchmark::State& state) {
  const int op = static_cast<int>(state.range(0));
  const auto x = Args(static_cast<int>(state.range(1)));
  const int how = static_cast<int>(state.range(2));
  std::vector<double> y(kN), c(kN);
  const SimdPath before = zel::detail::simd_path();
  if (how <= 2 && !zel::detail::force_simd_path(static_cast<SimdPath>(how))) {
    state.SkipWithError("the processor lacks this instruction set");
    return;
  }
  for (auto _ : state) {
    if (how <= 2) {
      switch (op) {
        case 0:
          vm::exp(x, y);
          break;
        case 1:
          vm::sin(x, y);
          break;
        case 2:
          vm::cos(x, y);
          break;
        default:
          vm::sincos(x, y, c);
      }
    } else if (how == 3) {
      for (std::size_t i = 0; i < kN; ++i) {
        switch (op) {
          case 0:
            y[i] = vm::exp(x[i]);
            break;
          case 1:
            y[i] = vm::sin(x[i]);
            break;
          case 2:
            y[i] = vm::cos(x[i]);
            break;
          default:
            vm::sincos(x[i], y[i], c[i]);
        }
      }
    } else {
      for (std::size_t i = 0; i < kN; ++i) {
        switch (op) {
          case 0:
            y[i] = std::exp(x[i]);
            break;
          case 1:
            y[i] = std::sin(x[i]);
            break;
          case 2:
            y[i] = std::cos(x[i]);
            break;
          default:
            y[i] = std::sin(x[i]);
            c[i] = std::cos(x[i]);
        }
      }
    }
    benchmark::DoNotOptimize(y.data());
    benchmark::DoNotOptimize(c.data());
  }
  zel::detail::force_simd_path(before);
  static const char* const kOps[] = {"exp", "sin", "cos", "sincos"};
  static const char* const kHow[] = {"sse2", "avx2", "avx512", "scalar loop", "libm loop"};
  state.SetLabel(std::string(kOps[op]) + " " + kHow[how]);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kN));
}

void Cases(benchmark::internal::Benchmark* b) {
  for (int how = 0; how <= 4; ++how) {
    b->Args({0, 0, how});
    b->Args({1, 1, how});
    b->Args({2, 1, how});
    b->Args({3, 1, how});
    b->Args({3, 2, how});
  }
}
BENCHMARK(BM_vector_math)->Apply(Cases)->Unit(benchmark::kMillisecond);

}  // namespace
