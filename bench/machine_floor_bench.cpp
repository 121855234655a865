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

// Times fixed blocks of inline assembly by wall clock and turns the elapsed nanoseconds into
// cycles. The macros generate and register one benchmark per instruction and width; its lambda
// goes to Run, which checks the width through Has, takes the cycle length from NsPerCycle and
// stores the counters. The operation count passed to Run must match what the assembly executes,
// because nothing measures it. Bandwidth takes another path: compiled code sums a buffer and the
// benchmark library works out the rate. kReps, 65536, is the loop count of the assembly blocks
// handed to Run.
constexpr long kReps = 1 << 16;

// Nanoseconds a cycle: 64 dependent one-cycle additions a round.
double NsPerCycle() {
  // The static initialiser runs the calibration once, on the first call; later calls return the
  // stored value, so all the counters in a process rest on the same cycle length.
  static const double ns = [] {
    double best = 1e9;
    // The shortest of five trials is kept, since an interruption or a clock still ramping up can
    // only lengthen a trial.
    for (int trial = 0; trial < 5; ++trial) {
      long n = 1 << 18;
      std::uint64_t v = 1;
      const auto t0 = std::chrono::steady_clock::now();
      // Each add reads the register it has just written, so no two of them can overlap, while dec
      // and jnz form a chain of their own beside them. The value of v is irrelevant: 64 doublings
      // shift the starting 1 out, leaving 0 from the first round on. volatile keeps the block
      // although neither output is read afterwards.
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
      // The assembly has counted n down to zero, so the divisor repeats the starting count and
      // must change with it. A trial makes 64 * 262144 = 16777216 additions; if that takes 4194304
      // ns, the result is 0.25 ns a cycle, a 4 GHz clock.
      best = std::min(best, t / (64.0 * (1 << 18)));
    }
    return best;
  }();
  return ns;
}

// Eight doubles fill one 64-byte zmm load; xmm and ymm loads read only the first two or four. A
// shorter array would be read past its end at width 512.
const double kOnes[8] = {1, 1, 1, 1, 1, 1, 1, 1};
const double kZeros[8] = {0, 0, 0, 0, 0, 0, 0, 0};

// Any width other than 512 or 256 is reported as present. The 256 case asks for FMA as well,
// because the ymm benchmarks include vfmadd231pd; for zmm registers avx512f covers that
// instruction.
bool Has(int width) {
  if (width == 512) return __builtin_cpu_supports("avx512f");
  if (width == 256) return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return true;
}

// opsPerRound is the number of vector instructions in one call of round, not in one pass of its
// inner loop. With latency set they must form a single dependent chain, otherwise cycles / ops
// would not be a latency.
template <class F>
void Run(benchmark::State& state, int width, double opsPerRound, bool latency, F round) {
  // This check has to come before the first call of round: executing an instruction the processor
  // lacks would end the whole process with an illegal-instruction fault.
  if (!Has(width)) {
    state.SkipWithError("the processor lacks this width");
    return;
  }
  // Fetched before the timing loop, so that a first call, which runs the calibration, stays out of
  // the measured time.
  const double nsCycle = NsPerCycle();
  double ns = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    round();
    // Only round lies between the two clock readings. One call executes millions of instructions,
    // so the cost of reading the clock is negligible beside it.
    ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  }
  const double cycles = ns / nsCycle;
  // Worked example: a ZEL_CHAIN round has 32 * 65536 = 2097152 operations; if it takes 8388608
  // cycles, cycles_per_op is 4. A ZEL_THROUGHPUT round has 12 * 8 * 65536 = 6291456; in 3145728
  // cycles, ops_per_cycle is 2.
  const double ops = opsPerRound * static_cast<double>(state.iterations());
  state.counters["ns_per_cycle"] = nsCycle;
  if (latency)
    state.counters["cycles_per_op"] = cycles / ops;
  else
    state.counters["ops_per_cycle"] = ops / cycles;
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
// Starts each chain register at ones, read through operand 1, which must therefore point to kOnes.
// vmovupd accepts any address, so the arrays need no special alignment.
#define ZEL_LOAD12(reg)                                                            \
  "vmovupd (%1), %%" reg "0\n vmovupd (%1), %%" reg "1\n vmovupd (%1), %%" reg     \
  "2\n vmovupd (%1), %%" reg "3\n vmovupd (%1), %%" reg "4\n vmovupd (%1), %%" reg \
  "5\n vmovupd (%1), %%" reg "6\n vmovupd (%1), %%" reg "7\n vmovupd (%1), %%" reg \
  "8\n vmovupd (%1), %%" reg "9\n vmovupd (%1), %%" reg "10\n vmovupd (%1), %%" reg "11\n"
// Naming an xmm register also covers the ymm and zmm registers that contain it, so one list serves
// all widths. Registers 15 and 14 hold the constants; 14 is used only by ZEL_MIXED. "memory" is
// needed because the assembly reads the arrays through pointers the compiler sees merely as
// register inputs.
#define ZEL_CLOBBER12                                                                      \
  "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", \
      "xmm11", "xmm14", "xmm15", "cc", "memory"

// Twelve chains cap the result at 12 / latency instructions a cycle: with a latency of 4 that is
// 3, so two units can still be kept busy. The operation count passed to Run is 12 per step times
// the .rept count of 8 times kReps; change them together.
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

// Eight add chains and eight multiply chains in zmm16..31 (AVX-512 registers): enough chains
// that neither kind waits on its own latency.
__attribute__((target("avx512f"))) void AddAndMul16Chains() {
  long n = kReps;
  // Even registers from zmm16 up add zmm0 (zeros) and odd ones multiply by zmm1 (ones), so the
  // values stay at 1. Sixteen chains plus two constants need 18 registers, more than the 16
  // available without AVX-512. At a latency of 4, eight chains of a kind allow 2 instructions a
  // cycle, where the six in ZEL_MIXED allow 1.5.
  asm volatile(
      "vmovupd (%1), %%zmm16\n"
      "vmovupd (%1), %%zmm17\n"
      "vmovupd (%1), %%zmm18\n"
      "vmovupd (%1), %%zmm19\n"
      "vmovupd (%1), %%zmm20\n"
      "vmovupd (%1), %%zmm21\n"
      "vmovupd (%1), %%zmm22\n"
      "vmovupd (%1), %%zmm23\n"
      "vmovupd (%1), %%zmm24\n"
      "vmovupd (%1), %%zmm25\n"
      "vmovupd (%1), %%zmm26\n"
      "vmovupd (%1), %%zmm27\n"
      "vmovupd (%1), %%zmm28\n"
      "vmovupd (%1), %%zmm29\n"
      "vmovupd (%1), %%zmm30\n"
      "vmovupd (%1), %%zmm31\n"
      "vmovupd (%2), %%zmm0\n vmovupd (%1), %%zmm1\n"
      "1:\n"
      ".rept 8\n"
      "vaddpd %%zmm0, %%zmm16, %%zmm16\n vmulpd %%zmm1, %%zmm17, %%zmm17\n"
      "vaddpd %%zmm0, %%zmm18, %%zmm18\n vmulpd %%zmm1, %%zmm19, %%zmm19\n"
      "vaddpd %%zmm0, %%zmm20, %%zmm20\n vmulpd %%zmm1, %%zmm21, %%zmm21\n"
      "vaddpd %%zmm0, %%zmm22, %%zmm22\n vmulpd %%zmm1, %%zmm23, %%zmm23\n"
      "vaddpd %%zmm0, %%zmm24, %%zmm24\n vmulpd %%zmm1, %%zmm25, %%zmm25\n"
      "vaddpd %%zmm0, %%zmm26, %%zmm26\n vmulpd %%zmm1, %%zmm27, %%zmm27\n"
      "vaddpd %%zmm0, %%zmm28, %%zmm28\n vmulpd %%zmm1, %%zmm29, %%zmm29\n"
      "vaddpd %%zmm0, %%zmm30, %%zmm30\n vmulpd %%zmm1, %%zmm31, %%zmm31\n"
      ".endr\n"
      "dec %0\n"
      "jnz 1b\n"
      : "+r"(n)
      : "r"(kOnes), "r"(kZeros)
      : "xmm0", "xmm1", "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23",
        "xmm24", "xmm25", "xmm26", "xmm27", "xmm28", "xmm29", "xmm30", "xmm31", "cc", "memory");
}

void BM_floor_throughput_add_and_mul_16_chains_zmm(benchmark::State& state) {
  // The lambda only forwards, because the avx512f target belongs to the named function. Passing
  // 512 makes Run return before the call on a processor without it.
  Run(state, 512, 16.0 * 8 * kReps, false, [] { AddAndMul16Chains(); });
}
BENCHMARK(BM_floor_throughput_add_and_mul_16_chains_zmm);

// The constant must leave the chains at 1: zeros for add, ones for multiply. The FMA form computes
// r0 = r0 * c + r0, so it takes zeros; with ones it would double at every step and overflow to
// infinity after 1024 steps.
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

// Read bandwidth: sums of 64-bit words with eight vector accumulators (64-byte loads where the
// processor has AVX-512) over a buffer of the given size (16 KiB: L1; 8 MiB: L3; 512 MiB:
// memory), repeated.
typedef std::uint64_t Words __attribute__((vector_size(64)));

// Fits the xmm registers that x86-64 always has, so code using it needs no target attribute.
typedef std::uint64_t Words16 __attribute__((vector_size(16)));

// Eight accumulators of P (64 or 16 bytes) over n 64-byte blocks.
template <class P>
[[gnu::always_inline]] inline std::uint64_t SumWords(const Words* p, std::size_t n) {
  // Parts of type P in a 64-byte block: 1 for Words, 4 for Words16.
  constexpr std::size_t kParts = 64 / sizeof(P);
  // Separate accumulators keep the loads from queuing behind one chain of additions.
  P acc[8] = {};
  const auto* q = reinterpret_cast<const P*>(p);
  // i counts parts, not blocks, and a tail of fewer than eight parts is not read. The registered
  // sizes leave none: 16 KiB is 256 blocks, which makes 32 steps with Words or 128 with Words16.
  for (std::size_t i = 0; i + 8 <= n * kParts; i += 8)
    for (std::size_t k = 0; k < 8; ++k)
      acc[k] += q[i + k];
  std::uint64_t s = 0;
  // Folds the lanes, 8 or 2 per accumulator, into one number, so that every load contributes to
  // the result and none can be dropped as unused.
  for (std::size_t k = 0; k < 8; ++k)
    for (std::size_t l = 0; l < sizeof(P) / 8; ++l)
      s += acc[k][l];
  return s;
}
// SumWords is always inlined, so its body is compiled here with AVX-512 enabled and a Words
// addition can use a single zmm register. Call it only after checking for avx512f.
__attribute__((target("avx512f"))) std::uint64_t SumWords512(const Words* p, std::size_t n) {
  return SumWords<Words>(p, n);
}
std::uint64_t SumWords128(const Words* p, std::size_t n) {
  return SumWords<Words16>(p, n);
}

void BM_floor_read_bandwidth(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  // The size should be a multiple of 64: the division rounds down, while the full byte count is
  // reported below.
  std::vector<Words> buf(bytes / 64);
  for (auto& w : buf)
    for (std::size_t l = 0; l < 8; ++l)
      w[l] = 1;
  // Decided once, outside the timed loop; it guards the call of SumWords512 and also picks the
  // label, so the report shows which load size was measured.
  const bool wide = __builtin_cpu_supports("avx512f");
  for (auto _ : state)
    benchmark::DoNotOptimize(wide ? SumWords512(buf.data(), buf.size())
                                  : SumWords128(buf.data(), buf.size()));
  // The library divides this total by the measured time. The product is formed in 64 bits, since
  // eight passes over 512 MiB already reach 2^32 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
  state.SetLabel(wide ? "64-byte loads" : "16-byte loads");
}
// UseRealTime bases the rate on wall-clock time instead of the thread's CPU time.
BENCHMARK(BM_floor_read_bandwidth)->Arg(16 << 10)->Arg(8 << 20)->Arg(512 << 20)->UseRealTime();

}  // namespace

#endif
