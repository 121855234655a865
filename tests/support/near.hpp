#pragma once
// Tolerance checks shared by the suites. Failures print both values with 17 digits.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace zel_test {

inline std::string Digits17(double v) {
  std::ostringstream os;
  os << std::setprecision(17) << v;
  return os.str();
}

/// |actual - expected| <= tol * max(1, |expected|): relative for large values, absolute near 0.
inline ::testing::AssertionResult Near(double actual, double expected, double tol) {
  if (std::isnan(expected) && std::isnan(actual)) return ::testing::AssertionSuccess();
  if (actual == expected) return ::testing::AssertionSuccess();
  const double scale = std::fmax(1.0, std::fabs(expected));
  if (std::fabs(actual - expected) <= tol * scale) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "actual " << Digits17(actual) << " expected "
                                       << Digits17(expected) << " (tol " << tol << ")";
}

/// Element-wise Near with equal lengths.
inline ::testing::AssertionResult VectorNear(const std::vector<double>& actual,
                                             const std::vector<double>& expected, double tol) {
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure()
           << "size " << actual.size() << " expected " << expected.size();
  }
  for (std::size_t i = 0; i < actual.size(); ++i) {
    auto r = Near(actual[i], expected[i], tol);
    if (!r) return r << " at index " << i;
  }
  return ::testing::AssertionSuccess();
}

/// Bit-for-bit equality (NaN equals NaN of the same pattern; +0 differs from -0).
inline ::testing::AssertionResult SameBits(double actual, double expected) {
  std::uint64_t a = 0;
  std::uint64_t e = 0;
  std::memcpy(&a, &actual, sizeof a);
  std::memcpy(&e, &expected, sizeof e);
  if (a == e) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "actual " << Digits17(actual) << " expected "
                                       << Digits17(expected) << " differ in their bits";
}

/// Distance in units in the last place between two finite doubles of the same sign.
inline std::uint64_t UlpDistance(double a, double b) {
  std::int64_t ia = 0;
  std::int64_t ib = 0;
  std::memcpy(&ia, &a, sizeof a);
  std::memcpy(&ib, &b, sizeof b);
  if (ia < 0) ia = std::numeric_limits<std::int64_t>::min() - ia;
  if (ib < 0) ib = std::numeric_limits<std::int64_t>::min() - ib;
  return ia > ib ? static_cast<std::uint64_t>(ia - ib) : static_cast<std::uint64_t>(ib - ia);
}

inline ::testing::AssertionResult WithinUlps(double actual, double expected, std::uint64_t ulps) {
  const std::uint64_t d = UlpDistance(actual, expected);
  if (d <= ulps) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "actual " << Digits17(actual) << " expected "
                                       << Digits17(expected) << " are " << d << " ulps apart";
}

}  // namespace zel_test
