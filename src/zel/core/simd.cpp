/*
 * Chooses the instruction-set path for vector code and keeps it in one process-wide atomic. The
 * first simd_path() call settles it from the CPU and the ZEL_SIMD environment variable, and later
 * calls read the stored value. force_simd_path() can replace it before or after that.
 */
#include "zel/core/internal/simd.hpp"

#include <atomic>
#include <cstdlib>

namespace zel::detail {

namespace {

bool cpu_has(SimdPath path) noexcept {
#if defined(ZEL_HAVE_SIMD_PATHS)
  switch (path) {
    case SimdPath::sse2:
      return true;
    case SimdPath::avx2:
      return __builtin_cpu_supports("avx2");
    case SimdPath::avx512:
      // All four features are required, so a CPU with avx2 and avx512f but no avx512vl gets avx2
      // from widest().
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
             __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
  }
  return false;
#else
  return path == SimdPath::sse2;
#endif
}

SimdPath widest() noexcept {
  if (cpu_has(SimdPath::avx512)) return SimdPath::avx512;
  if (cpu_has(SimdPath::avx2)) return SimdPath::avx2;
  return SimdPath::sse2;
}

SimdPath initial_path() noexcept {
  SimdPath path = widest();
  const char* env = std::getenv("ZEL_SIMD");
  SimdPath asked;
  // An unknown or unsupported name is ignored: ZEL_SIMD=avx512 on an AVX2-only CPU still gives
  // avx2. The order matters, as asked is unset until parsing succeeds.
  if (env != nullptr && parse_simd_path(env, asked) && cpu_has(asked)) path = asked;
  return path;
}

// -1 until the first call; then the path in force.
std::atomic<int> g_path{-1};

}  // namespace

bool simd_supported(SimdPath path) noexcept {
  return cpu_has(path);
}

SimdPath simd_path() noexcept {
  // Relaxed order suffices because no other data is published through g_path.
  int p = g_path.load(std::memory_order_relaxed);
  if (p < 0) {
    int expected = -1;
    const int initial = static_cast<int>(initial_path());
    // Another thread may have won (or forced a path): its value stands.
    if (g_path.compare_exchange_strong(expected, initial, std::memory_order_relaxed))
      p = initial;
    else
      p = expected;
  }
  return static_cast<SimdPath>(p);
}

std::string_view simd_path_name(SimdPath path) noexcept {
  switch (path) {
    case SimdPath::sse2:
      return "sse2";
    case SimdPath::avx2:
      return "avx2";
    case SimdPath::avx512:
      return "avx512";
  }
  return "sse2";
}

// The match is exact and case-sensitive; on failure path keeps its old value.
bool parse_simd_path(std::string_view text, SimdPath& path) noexcept {
  for (const SimdPath p : {SimdPath::sse2, SimdPath::avx2, SimdPath::avx512})
    if (text == simd_path_name(p)) {
      path = p;
      return true;
    }
  return false;
}

bool force_simd_path(SimdPath path) noexcept {
  // Refusing here keeps g_path to paths this CPU can run.
  if (!cpu_has(path)) return false;
  g_path.store(static_cast<int>(path), std::memory_order_relaxed);
  return true;
}

}  // namespace zel::detail
