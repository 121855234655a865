// One recorded hash of the plain straight-line reference, so that a change of the compiler or of
// the platform's arithmetic shows even where the library and the reference would move together.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "support/bit_hash.hpp"
#include "support/reference/regression_line_fit.hpp"

namespace {

namespace reference = zel_test::reference;

void AddRecord(zel_test::BitHash& hash, const CFitResult& r) {
  hash.Add(static_cast<std::uint64_t>(r.Valid));
  // Every NaN hashes as one: which NaN an operation passes on differs between processors.
  for (const double v : {r.Ordinate, r.Slope, r.SigmaOrdinate, r.SigmaSlope, r.chi2})
    hash.Add(std::isnan(v) ? std::numeric_limits<double>::quiet_NaN() : v);
}

// n = 0 ... 40 points of x_i = 0.37 i - 1.3 (i mod 5), y_i = 1.5 + 0.25 x_i + ((7919 i mod 13) -
// 6)/8 and deviations 0.5 + 0.25 (i mod 4), every seventh one 0 (taken as 0.1): formed by exact
// integer arithmetic and basic operations only, so the inputs are the same everywhere. Each size
// adds the weighted, unweighted and unit-deviation fits and the evenly spaced fit (dx = 0.37,
// offset x0 = -1.3) with its statistics. Recorded from the reference, which the differential
// tests hold equal to the library and the worked cases of line_fit_test to the hand-computed
// values.
TEST(LineFitRecordedBits, ReferenceOverAFixedFamilyOfSizes) {
  zel_test::BitHash hash;
  for (int n = 0; n <= 40; ++n) {
    std::vector<double> x, y, w;
    for (int i = 0; i < n; ++i) {
      x.push_back(0.37 * i - 1.3 * (i % 5));
      y.push_back(1.5 + 0.25 * x.back() + ((7919 * i) % 13 - 6) / 8.0);
      w.push_back(i % 7 == 6 ? 0.0 : 0.5 + 0.25 * (i % 4));
    }
    AddRecord(hash, reference::WeightedLinearRegressionFit(x, y, w));
    AddRecord(hash, reference::WeightedLinearRegressionFit(x, y, {}));
    AddRecord(hash, reference::LinearRegressionFit(x, y));
    AddRecord(hash, reference::EqualDistanceLinearRegressionFitOffset(y, -1.3, 0.37, true));
  }
  EXPECT_EQ(hash.Value(), 0xc961a290183bd118ULL) << std::hex << hash.Value();
}

}  // namespace
