// ludcmp, lusolve and savgol against the plain reference, bit for bit: every small window, the
// wide windows where the powers leave the exact range or overflow, bad arguments, and random
// matrices with zero pivots and pivot ties.

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "support/differential.hpp"
#include "support/generators.hpp"
#include "support/reference/smoothing_savgol.hpp"
#include "zel/core/exc_zel.hpp"
#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/smoothing/lu_decomposition.hpp"
#include "zel/smoothing/savgol.hpp"

namespace {

namespace reference = zel_test::reference;
using zel_test::SameBitsAs;
using zel_test::SavgolWindow;

std::string Describe(const SavgolWindow& w) {
  return "np " + std::to_string(w.np) + " nl " + std::to_string(w.nl) + " nr " +
         std::to_string(w.nr) + " ld " + std::to_string(w.ld) + " m " + std::to_string(w.m);
}

// The span borrows the vector's storage, so v must outlive it.
std::span<const double> View(const ZELVec<double>& v) {
  return {v.data(), static_cast<std::size_t>(v.size())};
}

// Fast and reference coefficients of one window, from the same filled buffers; false on the first
// difference, which is reported.
bool SameCoefficients(const SavgolWindow& w) {
  ZELVec<double> fast(w.np);
  ZELVec<double> expected(w.np);
  // With equal fill on both sides, a slot written by just one kernel shows up as a difference.
  for (int i = 0; i < w.np; ++i)
    fast[i] = expected[i] = -7.0;
  ZEL::savgol(fast, w.np, w.nl, w.nr, w.ld, w.m);
  reference::savgol(expected, w.np, w.nl, w.nr, w.ld, w.m);
  const auto same = SameBitsAs(View(fast), View(expected), Describe(w));
  // EXPECT, since ASSERT cannot be used in a function returning bool; the caller stops on the
  // returned value instead.
  EXPECT_TRUE(same);
  return same;
}

TEST(SavgolDifferential, SmallWindows) {
  for (const SavgolWindow& w : zel_test::SmallSavgolWindows())
    if (!SameCoefficients(w)) return;
}

TEST(SavgolDifferential, WideWindows) {
  for (const SavgolWindow& w : zel_test::WideSavgolWindows())
    if (!SameCoefficients(w)) return;
}

TEST(SavgolDifferential, BadArgumentsFailAlikeAndLeaveTheOutputAlone) {
  // In the order np, nl, nr, ld, m: too few slots (4 < 2 + 2 + 1), ld > m, m > nl + nr, negative
  // nl, negative nr, negative ld, and ld > m again for a single-point window.
  const SavgolWindow bad[] = {{4, 2, 2, 0, 2},  {5, 2, 2, 3, 2},  {5, 2, 2, 0, 5}, {5, -1, 2, 0, 2},
                              {5, 2, -1, 0, 1}, {5, 2, 2, -1, 2}, {1, 0, 0, 1, 0}};
  for (const SavgolWindow& w : bad) {
    for (const bool fast : {true, false}) {
      // Eight slots exceed the np of each case, so a stray write just past np would be noticed
      // too.
      ZELVec<double> c(8);
      for (int i = 0; i < 8; ++i)
        c[i] = 9.0;
      try {
        if (fast) {
          ZEL::savgol(c, w.np, w.nl, w.nr, w.ld, w.m);
        } else {
          reference::savgol(c, w.np, w.nl, w.nr, w.ld, w.m);
        }
        ADD_FAILURE() << Describe(w) << ": no error";
      } catch (const ExcZel& e) {
        EXPECT_EQ(e.GetMessage(), "bad args in savgol") << Describe(w);
      }
      for (int i = 0; i < 8; ++i)
        EXPECT_EQ(c[i], 9.0) << Describe(w);
    }
  }
}

// A ZELMat holding a copy of the row-major n x n block.
struct Matrix {
  Matrix(const std::vector<double>& values, int n) : a(n, n) {
    // Copies by flat index, so values must hold no more than n * n elements.
    for (std::size_t i = 0; i < values.size(); ++i)
      a.data()[i] = values[i];
  }
  ZELMat<double> a;
};

TEST(LuDifferential, RandomMatricesAndRightHandSides) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    // Seeding per iteration makes a failure repeatable from the seed in its message alone.
    std::mt19937_64 gen(seed);
    // Sizes run from 1 (seed 12) to 12 (seed 11). As 12 is a multiple of 3, the flag passed below
    // is set for n = 1, 4, 7 and 10.
    const int n = 1 + static_cast<int>(seed % 12);
    const std::vector<double> values = zel_test::RandomSquareMatrix(gen, n, seed % 3 == 0);
    const std::string name = "seed " + std::to_string(seed) + " n " + std::to_string(n);
    // ludcmp overwrites its matrix with the factors, so each implementation gets its own copy.
    Matrix fast(values, n);
    Matrix expected(values, n);
    ZELVec<int> fastIndx(n);
    ZELVec<int> expectedIndx(n);
    double fastD = 0;
    double expectedD = 0;
    std::string fastError;
    std::string expectedError;
    try {
      ZEL::ludcmp(fast.a, fastIndx, fastD);
    } catch (const ExcZel& e) {
      fastError = e.GetMessage();
    }
    try {
      reference::ludcmp(expected.a, expectedIndx, expectedD);
    } catch (const ExcZel& e) {
      expectedError = e.GetMessage();
    }
    // An empty string means no exception, so this also catches the case where one side throws and
    // the other does not.
    ASSERT_EQ(fastError, expectedError) << name;
    // After a matching failure there are no factors to compare or solve with.
    if (!fastError.empty()) continue;
    const std::size_t cells = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    ASSERT_TRUE(SameBitsAs({fast.a.data(), cells}, {expected.a.data(), cells}, name + ", LU"));
    ASSERT_TRUE(SameBitsAs(fastD, expectedD, name + ", d"));
    for (int i = 0; i < n; ++i)
      ASSERT_EQ(fastIndx[i], expectedIndx[i]) << name << ", indx[" << i << "]";

    // Right-hand sides: random, a unit vector, and leading zeros before random entries.
    for (int kind = 0; kind < 3; ++kind) {
      ZELVec<double> fastB(n);
      ZELVec<double> expectedB(n);
      for (int i = 0; i < n; ++i) {
        // For n = 5, kind 1 puts 1.0 at index 2, and kind 2 has zeros at 0 and 1, then random
        // values; the zeros exercise the late start of forward substitution. With n = 1, n / 2 is
        // 0 and kind 2 has no zeros.
        const double v = kind == 1 ? (i == n / 2 ? 1.0 : 0.0)
                                   : (kind == 2 && i < n / 2 ? 0.0 : zel_test::Uniform(gen));
        // One draw feeds both sides; calling the generator once per side would give them different
        // systems.
        fastB[i] = expectedB[i] = v;
      }
      // lusolve replaces the right-hand side with the solution, hence new vectors for every kind,
      // while one decomposition serves all three.
      ZEL::lusolve(fast.a, fastIndx, fastB);
      reference::lusolve(expected.a, expectedIndx, expectedB);
      ASSERT_TRUE(
          SameBitsAs(View(fastB), View(expectedB), name + ", solve " + std::to_string(kind)));
    }
  }
}

}  // namespace
