#pragma once
/// Which vector instruction set the library's kernels run on, chosen once per process.
///
/// Every kernel has an SSE2 (the x86-64 baseline), an AVX2 and an AVX-512 version. Each version
/// performs, lane by lane, the scalar code's operations in the scalar code's order (no FMA
/// contraction), so all of them give the same bits; only the speed differs. The path is the
/// widest the processor and the operating system support, unless the environment variable
/// ZEL_SIMD (read once, at the first kernel call) names a narrower one: `sse2`, `avx2` or
/// `avx512`. A name the processor cannot run, or any other text, is ignored.

#include <string_view>

// Per-function instruction sets. A function marked with one of these must only be called on
// the path that names it (see simd_path()).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZEL_HAVE_SIMD_PATHS 1
#define ZEL_TARGET_AVX2 __attribute__((target("avx2")))
#define ZEL_TARGET_AVX512 __attribute__((target("avx2,avx512f,avx512dq,avx512vl")))
#else
#define ZEL_TARGET_AVX2
#define ZEL_TARGET_AVX512
#endif

namespace zel::detail {

enum class SimdPath : int { sse2 = 0, avx2 = 1, avx512 = 2 };

/// The path in force: the processor's widest, or the one ZEL_SIMD names if the processor has
/// it, or the one set by force_simd_path(). Thread-safe; cheap enough to call per kernel call.
SimdPath simd_path() noexcept;

/// Whether the processor (and the operating system's saved register state) supports `path`.
bool simd_supported(SimdPath path) noexcept;

/// "sse2", "avx2" or "avx512".
std::string_view simd_path_name(SimdPath path) noexcept;

/// Parses a ZEL_SIMD value; false for anything but the three names.
bool parse_simd_path(std::string_view text, SimdPath& path) noexcept;

/// For tests and benchmarks: makes `path` the path in force if the processor supports it
/// (returns true), else changes nothing (returns false). Kernels already running finish on the
/// path they started with.
bool force_simd_path(SimdPath path) noexcept;

}  // namespace zel::detail
