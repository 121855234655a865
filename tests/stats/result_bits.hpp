#pragma once
// Bit patterns of the modern layer's results, so that two computations can be compared exactly.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zel/fit/sigmoid_fit.hpp"

namespace zel_test {

using Bits = std::vector<std::uint64_t>;

inline void Append(Bits& out, const double* v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v[i], sizeof b);
    out.push_back(b);
  }
}

/// Parameters, covariance, chi-square, residuals and status of a sigmoid fit.
inline Bits Of(const zel::fit::FitResult& r) {
  Bits b;
  Append(b, r.parameters.data(), 4);
  Append(b, r.covariance.data(), 16);
  Append(b, &r.chi_square, 1);
  Append(b, r.residuals.data(), r.residuals.size());
  b.push_back(static_cast<std::uint64_t>(r.status));
  return b;
}

}  // namespace zel_test
