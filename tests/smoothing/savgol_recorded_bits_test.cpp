#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "support/bit_hash.hpp"
#include "support/generators.hpp"
#include "support/reference/smoothing_savgol.hpp"
#include "zel/core/zel_vec.hpp"

namespace {

// The reference kernel's coefficients over every small window, in one FNV-1a hash of their bit
// patterns. Recorded from the implementation that called std::pow for every power k^(i+j) of the
// normal matrix, as the reference does; it pins the reference (and so, through the differential
// tests, the library) against a change of std::pow or of the compiler.
TEST(SavgolRecordedBits, ReferenceOverTheSmallWindowGrid) {
  zel_test::BitHash hash;
  for (const zel_test::SavgolWindow& w : zel_test::SmallSavgolWindows()) {
    ZELVec<double> c(w.np);
    zel_test::reference::savgol(c, w.np, w.nl, w.nr, w.ld, w.m);
    for (int i = 0; i < c.size(); ++i)
      hash.Add(c[i]);
  }
  EXPECT_EQ(hash.Value(), 0x020f52a2d7fb9375ULL) << std::hex << hash.Value();
}

}  // namespace

// The normal matrix takes k^j = 2^(t j) o^j (o odd) from a running product while o^j < 2^53 and
// k^j < 2^1000; this holds only if std::pow returns exactly that double, as an error under one ulp
// forces.
TEST(SavgolRecordedBits, PowOfIntegersIsTheExactProductWhileRepresentable) {
  for (int k = 1; k <= 3000; ++k) {
    int odd = k;
    while (odd % 2 == 0)
      odd /= 2;
    double power = 1.0;
    double oddPower = 1.0;
    for (int j = 0; j <= 1100 && oddPower < 0x1p53 && power < 0x1p1000; ++j) {
      ASSERT_EQ(std::pow(static_cast<double>(k), static_cast<double>(j)), power) << k << "^" << j;
      ASSERT_EQ(std::pow(-static_cast<double>(k), static_cast<double>(j)),
                j % 2 == 1 ? -power : power)
          << "-" << k << "^" << j;
      power = power * k;
      oddPower = oddPower * odd;
    }
  }
}

// -k takes the powers of k with the sign of (-1)^j, also where they are rounded or overflow.
TEST(SavgolRecordedBits, PowOfNegatedIntegerIsSignedPowOfInteger) {
  const auto negatedIsSigned = [](int k, int j) {
    const double x = static_cast<double>(k);
    const double y = static_cast<double>(j);
    const double positive = std::pow(x, y);
    const double negative = std::pow(-x, y);
    std::uint64_t bitsPositive = 0;
    std::uint64_t bitsNegative = 0;
    std::memcpy(&bitsPositive, &positive, sizeof bitsPositive);
    std::memcpy(&bitsNegative, &negative, sizeof bitsNegative);
    const std::uint64_t sign = j % 2 == 1 ? 0x8000000000000000ULL : 0;
    return bitsNegative == (bitsPositive ^ sign);
  };
  for (int k = 1; k <= 4000; ++k)
    for (int j = 0; j <= 40; ++j)
      ASSERT_TRUE(negatedIsSigned(k, j)) << "-" << k << "^" << j;
  for (int k = 1; k <= 100; ++k)
    for (int j = 41; j <= 400; ++j)
      ASSERT_TRUE(negatedIsSigned(k, j)) << "-" << k << "^" << j;
  for (int k = 100000; k <= 10000000; k += 99991)
    for (int j = 0; j <= 60; ++j)
      ASSERT_TRUE(negatedIsSigned(k, j)) << "-" << k << "^" << j;
}
