#pragma once
// Bit-for-bit comparison of a fast routine's output with its reference kernel's. On a mismatch the
// failure names the case, the first differing element, both values in hexfloat and their distance
// in units in the last place.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <sstream>
#include <string>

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

}  // namespace zel_test
