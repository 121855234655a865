#pragma once
// Runs a check once under each instruction-set path the processor has (forced through the
// internal API), the path in force restored afterwards.

#include <gtest/gtest.h>

#include <string>

#include "zel/core/internal/simd.hpp"

namespace zel_test {

template <class F>
void ForEachSimdPath(F&& check) {
  using zel::detail::SimdPath;
  const SimdPath before = zel::detail::simd_path();
  for (const SimdPath p : {SimdPath::sse2, SimdPath::avx2, SimdPath::avx512}) {
    if (!zel::detail::force_simd_path(p)) continue;
    SCOPED_TRACE("path " + std::string(zel::detail::simd_path_name(p)));
    check(p);
  }
  zel::detail::force_simd_path(before);
}

}  // namespace zel_test
