#pragma once
// Bit-for-bit comparison of a fast routine's output with its reference kernel's. On a mismatch the
// failure names the case, the first differing element, both values in hexfloat and their distance
// in units in the last place.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "support/near.hpp"

namespace zel_test {

inline std::string HexFloat(double v) {
  std::ostringstream os;
  os << std::hexfloat << v;
  return os.str();
}

/// Same bit pattern element by element (NaN equals NaN of the same pattern; +0 differs from -0).
inline ::testing::AssertionResult SameBitsAs(std::span<const double> fast,
                                             std::span<const double> reference,
                                             const std::string& description) {
  if (fast.size() != reference.size()) {
    return ::testing::AssertionFailure() << description << ": length " << fast.size()
                                         << " against the reference's " << reference.size();
  }
  for (std::size_t i = 0; i < fast.size(); ++i) {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, &fast[i], sizeof a);
    std::memcpy(&b, &reference[i], sizeof b);
    if (a != b) {
      return ::testing::AssertionFailure()
             << description << ": first difference at element " << i << " of " << fast.size()
             << ": " << HexFloat(fast[i]) << " against the reference's " << HexFloat(reference[i])
             << ", " << UlpDistance(fast[i], reference[i]) << " ulps apart";
    }
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult SameBitsAs(double fast, double reference,
                                             const std::string& description) {
  return SameBitsAs(std::span<const double>(&fast, 1), std::span<const double>(&reference, 1),
                    description);
}

/// SameBitsAs with every NaN taken as one value. Which NaN operand an operation passes on, and
/// so the sign and payload of a NaN result, is the compiler's choice for commutative operations
/// (it differs between optimised and debug builds), so it is no part of a routine's result.
inline ::testing::AssertionResult SameBitsOrNaNAs(std::span<const double> fast,
                                                  std::span<const double> reference,
                                                  const std::string& description) {
  const auto canonical = [](std::span<const double> v) {
    std::vector<double> c(v.begin(), v.end());
    for (double& x : c)
      if (x != x) x = std::numeric_limits<double>::quiet_NaN();
    return c;
  };
  return SameBitsAs(canonical(fast), canonical(reference), description);
}

inline ::testing::AssertionResult SameBitsOrNaNAs(double fast, double reference,
                                                  const std::string& description) {
  return SameBitsOrNaNAs(std::span<const double>(&fast, 1), std::span<const double>(&reference, 1),
                         description);
}

}  // namespace zel_test
