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

// Wide windows, where most powers k^(i+j) exceed 2^53, one hash per window over every ld.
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
      {32, 32, 20, 0x232fbb4b9f73b21bULL},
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
