#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "zel/core/zel_vec.hpp"
#include "zel/smoothing/savgol.hpp"

#include "support/bit_hash.hpp"

namespace {

// FNV-1a over the bit patterns of the coefficients, so that any change of any bit of any
// coefficient changes the hash.
using zel_test::BitHash;

// Hashes every element of c.
void AddAll(BitHash& hash, const ZELVec<double>& c) {
  for (int i = 0; i < c.size(); ++i)
    hash.Add(c[i]);
}

void AddWindow(BitHash& hash, int np, int nl, int nr, int ld, int m) {
  ZELVec<double> c(np);
  ZEL::savgol(c, np, nl, nr, ld, m);
  AddAll(hash, c);
}

// Hashes recorded from the coefficients of the implementation that called std::pow for every
// power k^(i+j) of the normal matrix.

// Every window with nl, nr = 0 ... 24, m = 0 ... min(nl + nr, 10), ld = 0 ... m, np = nl + nr + 1
// (np = nl + nr + 3 when nl + nr is odd, for padded slots); powers up to 24^20, beyond 2^53.
TEST(SavgolRecordedBits, SmallWindowGrid) {
  BitHash hash;
  int windows = 0;
  for (int nl = 0; nl <= 24; ++nl)
    for (int nr = 0; nr <= 24; ++nr)
      for (int m = 0; m <= std::min(nl + nr, 10); ++m)
        for (int ld = 0; ld <= m; ++ld) {
          const int np = nl + nr + ((nl + nr) % 2 == 1 ? 3 : 1);
          AddWindow(hash, np, nl, nr, ld, m);
          ++windows;
        }
  EXPECT_EQ(windows, 39325);
  EXPECT_EQ(hash.Value(), 0x020f52a2d7fb9375ULL) << std::hex << hash.Value();
}

// Wide windows, where most powers k^(i+j) exceed 2^53, one hash per window over every ld: up to
// thousands of offsets on one side or both; 64^j reaching 2^1000 at j = 167 with finite sums
// (64, 64, 85); 70^j overflowing from j = 167 on (70, 70, 90).
TEST(SavgolRecordedBits, WideWindows) {
  struct Case {
    int nl, nr, m;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {50, 50, 6, 0x562f49362ee9ad61ULL},     {50, 50, 12, 0x4555e85674b41f85ULL},
      {100, 0, 8, 0xfabba00ff3e4f53aULL},     {0, 100, 8, 0x71672836d4e911d6ULL},
      {3, 200, 10, 0x77f46842a782f179ULL},    {200, 200, 4, 0xba5725d4b1b54920ULL},
      {1000, 1000, 3, 0x5874b2e9c8c5f43dULL}, {300, 7, 14, 0x26233dbd288eededULL},
      {32, 32, 20, 0x232fbb4b9f73b21bULL},    {3000, 40, 5, 0xdb58c9a8f82c57f9ULL},
      {40, 3000, 5, 0x884984df0bae151fULL},   {1, 2500, 2, 0x9c0922e247f918faULL},
      {2500, 2500, 2, 0x9599c6be2b52c973ULL}, {64, 3, 66, 0x2e0eeb0fb7f5f507ULL},
      {64, 64, 85, 0xd6c2fa448fa10825ULL},    {70, 70, 90, 0x6951214b09535a90ULL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "nl " << c.nl << " nr " << c.nr << " m " << c.m);
    BitHash hash;
    for (int ld = 0; ld <= c.m; ++ld)
      AddWindow(hash, c.nl + c.nr + 1, c.nl, c.nr, ld, c.m);
    EXPECT_EQ(hash.Value(), c.hash) << std::hex << hash.Value();
  }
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
