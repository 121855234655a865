// This machine's limits, for reading the kernels' figures against: the latency and throughput of
// vector add, multiply and FMA (xmm, ymm, zmm; double), of adds and multiplies issued together,
// and the read bandwidth from L1, L3 and memory. Cycles come from a chain of dependent integer
// additions (one cycle each), timed in the same process. x86-64 only; a width the processor
// lacks is skipped.
//
// Counters: cycles_per_op for latencies (one dependent chain), ops_per_cycle for throughputs
// (vector instructions a cycle, many independent chains), GB_per_s for bandwidth.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

namespace {

constexpr long kReps = 1 << 16;

// Nanoseconds a cycle: 64 dependent one-cycle additions a round.
double NsPerCycle() {
  static const double ns = [] {
    double best = 1e9;
    for (int trial = 0; trial < 5; ++trial) {
      long n = 1 << 18;
      std::uint64_t v = 1;
      const auto t0 = std::chrono::steady_clock::now();
      asm volatile(
          "1:\n"
          ".rept 64\n"
          "add %1, %1\n"
          ".endr\n"
          "dec %0\n"
          "jnz 1b\n"
          : "+r"(n), "+r"(v)
          :
          : "cc");
      const auto t1 = std::chrono::steady_clock::now();
      const double t = std::chrono::duration<double, std::nano>(t1 - t0).count();
      best = std::min(best, t / (64.0 * (1 << 18)));
    }
    return best;
  }();
  return ns;
}

const double kOnes[8] = {1, 1, 1, 1, 1, 1, 1, 1};
const double kZeros[8] = {0, 0, 0, 0, 0, 0, 0, 0};

bool Has(int width) {
  if (width == 512) return __builtin_cpu_supports("avx512f");
  if (width == 256) return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return true;
}

template <class F>
void Run(benchmark::State& state, int width, double opsPerRound, bool latency, F round) {
  if (!Has(width)) {
    state.SkipWithError("the processor lacks this width");
    return;
  }
  const double nsCycle = NsPerCycle();
  for (auto _ : state)
    round();
  state.counters["ns_per_cycle"] = nsCycle;
  // Rate counters divide by the measured time: ops a second times seconds a cycle.
  const double ops = opsPerRound * static_cast<double>(state.iterations());
  if (latency)
    state.counters["cycles_per_op"] = benchmark::Counter(
        ops * nsCycle * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  else
    state.counters["ops_per_cycle"] =
        benchmark::Counter(ops * nsCycle * 1e-9, benchmark::Counter::kIsRate);
}

// One chain: r0 = op(r0, c), 32 a round, kReps rounds.
#define ZEL_CHAIN(name, reg, op, width, constant)                    \
  void BM_floor_latency_##name(benchmark::State& state) {            \
    Run(state, width, 32.0 * kReps, true, [] {                       \
      long n = kReps;                                                \
      asm volatile("vmovupd (%1), %%" reg                            \
                   "0\n"                                             \
                   "vmovupd (%2), %%" reg                            \
                   "1\n"                                             \
                   "1:\n"                                            \
                   ".rept 32\n" op " %%" reg "1, %%" reg "0, %%" reg \
                   "0\n"                                             \
                   ".endr\n"                                         \
                   "dec %0\n"                                        \
                   "jnz 1b\n"                                        \
                   : "+r"(n)                                         \
                   : "r"(kOnes), "r"(constant)                       \
                   : "xmm0", "xmm1", "cc", "memory");                \
    });                                                              \
  }                                                                  \
  BENCHMARK(BM_floor_latency_##name);

// Twelve independent chains r_i = op(r_i, c), twelve ops a round, 8 rounds an iteration.
#define ZEL_OP12(op, reg)                                                                    \
  op " %%" reg "15, %%" reg "0, %%" reg "0\n" op " %%" reg "15, %%" reg "1, %%" reg "1\n" op \
     " %%" reg "15, %%" reg "2, %%" reg "2\n" op " %%" reg "15, %%" reg "3, %%" reg "3\n" op \
     " %%" reg "15, %%" reg "4, %%" reg "4\n" op " %%" reg "15, %%" reg "5, %%" reg "5\n" op \
     " %%" reg "15, %%" reg "6, %%" reg "6\n" op " %%" reg "15, %%" reg "7, %%" reg "7\n" op \
     " %%" reg "15, %%" reg "8, %%" reg "8\n" op " %%" reg "15, %%" reg "9, %%" reg "9\n" op \
     " %%" reg "15, %%" reg "10, %%" reg "10\n" op " %%" reg "15, %%" reg "11, %%" reg "11\n"
#define ZEL_LOAD12(reg)                                                            \
  "vmovupd (%1), %%" reg "0\n vmovupd (%1), %%" reg "1\n vmovupd (%1), %%" reg     \
  "2\n vmovupd (%1), %%" reg "3\n vmovupd (%1), %%" reg "4\n vmovupd (%1), %%" reg \
  "5\n vmovupd (%1), %%" reg "6\n vmovupd (%1), %%" reg "7\n vmovupd (%1), %%" reg \
  "8\n vmovupd (%1), %%" reg "9\n vmovupd (%1), %%" reg "10\n vmovupd (%1), %%" reg "11\n"
#define ZEL_CLOBBER12                                                                      \
  "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", \
      "xmm11", "xmm14", "xmm15", "cc", "memory"

#define ZEL_THROUGHPUT(name, reg, op, width, constant)                                      \
  void BM_floor_throughput_##name(benchmark::State& state) {                                \
    Run(state, width, 12.0 * 8 * kReps, false, [] {                                         \
      long n = kReps;                                                                       \
      asm volatile(ZEL_LOAD12(reg) "vmovupd (%2), %%" reg "15\n"                          \
                                   "1:\n"                                                 \
                                   ".rept 8\n" ZEL_OP12(op, reg) ".endr\n"                \
                                   "dec %0\n"                                             \
                                   "jnz 1b\n"                                             \
                   : "+r"(n)                                                              \
                   : "r"(kOnes), "r"(constant)                                            \
                   : ZEL_CLOBBER12); \
    });                                                                                     \
  }                                                                                         \
  BENCHMARK(BM_floor_throughput_##name);

// Six add chains and six multiply chains interleaved: whether adds and multiplies issue to
// separate units (about twice the single-kind rate) or share them.
#define ZEL_MIXED(name, reg, width)                                                   \
  void BM_floor_throughput_##name(benchmark::State& state) {                          \
    Run(state, width, 12.0 * 8 * kReps, false, [] {                                   \
      long n = kReps;                                                                 \
      asm volatile(ZEL_LOAD12(reg) "vmovupd (%2), %%" reg "15\n vmovupd (%1), %%" reg \
                                   "14\n"                                             \
                                   "1:\n"                                             \
                                   ".rept 8\n"                                        \
                                   "vaddpd %%" reg "15, %%" reg "0, %%" reg           \
                                   "0\n"                                              \
                                   "vmulpd %%" reg "14, %%" reg "1, %%" reg           \
                                   "1\n"                                              \
                                   "vaddpd %%" reg "15, %%" reg "2, %%" reg           \
                                   "2\n"                                              \
                                   "vmulpd %%" reg "14, %%" reg "3, %%" reg           \
                                   "3\n"                                              \
                                   "vaddpd %%" reg "15, %%" reg "4, %%" reg           \
                                   "4\n"                                              \
                                   "vmulpd %%" reg "14, %%" reg "5, %%" reg           \
                                   "5\n"                                              \
                                   "vaddpd %%" reg "15, %%" reg "6, %%" reg           \
                                   "6\n"                                              \
                                   "vmulpd %%" reg "14, %%" reg "7, %%" reg           \
                                   "7\n"                                              \
                                   "vaddpd %%" reg "15, %%" reg "8, %%" reg           \
                                   "8\n"                                              \
                                   "vmulpd %%" reg "14, %%" reg "9, %%" reg           \
                                   "9\n"                                              \
                                   "vaddpd %%" reg "15, %%" reg "10, %%" reg          \
                                   "10\n"                                             \
                                   "vmulpd %%" reg "14, %%" reg "11, %%" reg          \
                                   "11\n"                                             \
                                   ".endr\n"                                          \
                                   "dec %0\n"                                         \
                                   "jnz 1b\n"                                         \
                   : "+r"(n)                                                          \
                   : "r"(kOnes), "r"(kZeros)                                          \
                   : ZEL_CLOBBER12);                                                  \
    });                                                                               \
  }                                                                                   \
  BENCHMARK(BM_floor_throughput_##name);

ZEL_CHAIN(add_xmm, "xmm", "vaddpd", 128, kZeros)
ZEL_CHAIN(mul_xmm, "xmm", "vmulpd", 128, kOnes)
ZEL_CHAIN(add_zmm, "zmm", "vaddpd", 512, kZeros)
ZEL_CHAIN(mul_zmm, "zmm", "vmulpd", 512, kOnes)
ZEL_CHAIN(fma_zmm, "zmm", "vfmadd231pd", 512, kZeros)
ZEL_THROUGHPUT(add_xmm, "xmm", "vaddpd", 128, kZeros)
ZEL_THROUGHPUT(mul_xmm, "xmm", "vmulpd", 128, kOnes)
ZEL_THROUGHPUT(add_ymm, "ymm", "vaddpd", 256, kZeros)
ZEL_THROUGHPUT(mul_ymm, "ymm", "vmulpd", 256, kOnes)
ZEL_THROUGHPUT(fma_ymm, "ymm", "vfmadd231pd", 256, kZeros)
ZEL_THROUGHPUT(add_zmm, "zmm", "vaddpd", 512, kZeros)
ZEL_THROUGHPUT(mul_zmm, "zmm", "vmulpd", 512, kOnes)
ZEL_THROUGHPUT(fma_zmm, "zmm", "vfmadd231pd", 512, kZeros)
ZEL_MIXED(add_and_mul_ymm, "ymm", 256)
ZEL_MIXED(add_and_mul_zmm, "zmm", 512)

// Read bandwidth: sums of 8-byte words with eight accumulators over a buffer of the given size
// (16 KiB: L1; 8 MiB: L3; 512 MiB: memory), repeated.
void BM_floor_read_bandwidth(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint64_t> buf(bytes / 8, 1);
  std::uint64_t sink = 0;
  for (auto _ : state) {
    std::uint64_t acc[8] = {};
    for (std::size_t i = 0; i + 8 <= buf.size(); i += 8)
      for (std::size_t k = 0; k < 8; ++k)
        acc[k] += buf[i + k];
    for (const auto a : acc)
      sink += a;
    benchmark::DoNotOptimize(sink);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_floor_read_bandwidth)->Arg(16 << 10)->Arg(8 << 20)->Arg(512 << 20)->UseRealTime();

}  // namespace

#endif
