/*
 * Checks the Savitzky-Golay wrapper, which writes filter coefficients into a vector that the
 * caller has already sized. The vector is never resized: spare elements keep their values, and a
 * short one is filled as far as it goes before an index error. Errors raised before any
 * coefficient is written leave it as it was, which the tests show by filling it with 9.0
 * beforehand.
 */
#include <gtest/gtest.h>

#include <climits>
#include <new>
#include <vector>

#include "support/near.hpp"
#include "zel/api/platform.hpp"
#include "zel/api/zel_filter_net.hpp"
#include "zel/core/exc_zel.hpp"

namespace {

using zel_test::Near;
using ZelLibNet::CZelFilterNet;

// Smoothing weights of a quadratic over five points in wrap-around order: the centre first, one
// side outwards, then the other side from its far end back. They sum to (17 + 12 - 3 - 3 + 12) /
// 35 = 1.
const std::vector<double> kSmooth5 = {17 / 35., 12 / 35., -3 / 35., -3 / 35., 12 / 35.};

TEST(CZelFilterNet, WritesIntoTheCallersVectorInPlace) {
  std::vector<double> coef(7, 9.0);
  const double* storage = coef.data();
  CZelFilterNet::savgol(coef, 5, 2, 2, 0, 2);
  ASSERT_EQ(coef.size(), 7u);
  EXPECT_EQ(coef.data(), storage);
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_TRUE(Near(coef[i], kSmooth5[i], 1e-15)) << "coef[" << i << "]";
  EXPECT_EQ(coef[5], 9.0);
  EXPECT_EQ(coef[6], 9.0);
}

TEST(CZelFilterNet, ShortVectorGetsWhatFitsThenIndexError) {
  std::vector<double> coef(3, 9.0);
  EXPECT_THROW(CZelFilterNet::savgol(coef, 5, 2, 2, 0, 2), System::IndexOutOfRangeException);
  ASSERT_EQ(coef.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_TRUE(Near(coef[i], kSmooth5[i], 1e-15)) << "coef[" << i << "]";

  std::vector<double> empty;
  EXPECT_THROW(CZelFilterNet::savgol(empty, 3, 1, 1, 0, 0), System::IndexOutOfRangeException);
  EXPECT_TRUE(empty.empty());
}

// Core errors pass untranslated (no ArithmeticException) and leave the vector alone.
TEST(CZelFilterNet, FailuresLeaveTheVectorUnchanged) {
  struct Case {
    int numCoeff, nl, nr, ld, m;
  };
  // The first two ask for fewer coefficients than the window nl + nr + 1 needs (4 < 5 and 0 < 1);
  // the others put ld below 0 or above m.
  const Case badArgs[] = {{4, 2, 2, 0, 2}, {0, 0, 0, 0, 0}, {5, 2, 2, -1, 2}, {5, 2, 2, 3, 2}};
  for (const Case& c : badArgs) {
    SCOPED_TRACE(c.numCoeff);
    std::vector<double> coef(6, 9.0);
    try {
      CZelFilterNet::savgol(coef, c.numCoeff, c.nl, c.nr, c.ld, c.m);
      ADD_FAILURE() << "no exception";
    } catch (const ExcZel& e) {
      EXPECT_EQ(e.GetMessage(), "bad args in savgol");
    }
    EXPECT_EQ(coef, std::vector<double>(6, 9.0));
  }

  std::vector<double> coef(6, 9.0);
  // A count of -1 is also too small for the window, yet bad_alloc is expected, not "bad args in
  // savgol": the allocation fails first.
  EXPECT_THROW(CZelFilterNet::savgol(coef, -1, 2, 2, 0, 2), std::bad_alloc);
  EXPECT_THROW(CZelFilterNet::savgol(coef, INT_MIN, 0, 0, 0, 0), std::bad_alloc);
  EXPECT_EQ(coef, std::vector<double>(6, 9.0));
}

TEST(CZelFilterNet, Dummy) {
  CZelFilterNet filter;
  filter.Dummy();
  std::vector<double> coef(3);
  filter.savgol(coef, 3, 1, 1, 0, 0);
  EXPECT_TRUE(zel_test::SameBits(coef[1], 1 / 3.));
}

}  // namespace
