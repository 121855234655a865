#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "zel/core/exc_zel.hpp"
#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/fit/levenberg_marquardt.hpp"

#include "support/bit_hash.hpp"

namespace {

using zel_test::BitHash;

enum class Fill { kUniform, kIntegers, kTies, kSingular, kSymmetric, kNaN };

// Entries from the raw bits of mt19937_64, the same on every platform.
double Entry(Fill fill, int i, int j, std::mt19937_64& gen) {
  const double u = static_cast<double>(gen() >> 11) * 0x1p-52 - 1.0;
  switch (fill) {
    case Fill::kIntegers:
      return std::floor(u * 5);
    case Fill::kTies:
      return (gen() % 2 == 0 ? 1.0 : -1.0) * static_cast<double>(1 + gen() % 2);
    case Fill::kSingular:
      return j == 0 ? 2.0 * (i + 1) : j == 1 ? (i + 1) * 1.0 : u;
    case Fill::kSymmetric:
      return 1.0 / (i + j + 1) + (i == j ? u : 0.0);
    case Fill::kNaN:
      return i == 1 && j == 1 ? std::numeric_limits<double>::quiet_NaN() : u;
    case Fill::kUniform:
      break;
  }
  return u;
}

// Hash of the inverse and the solutions, or of the failure and the state it leaves. The matrices
// are `size` square, of which gaussj uses the upper-left n x n block.
void AddSolve(BitHash& hash, int size, int n, int m, Fill fill, bool workspace,
              std::mt19937_64& gen) {
  ZELMat<double> a(size, size);
  ZELMat<double> b(size, m);
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j)
      a[i][j] = Entry(fill, i, j, gen);
    for (int j = 0; j < m; ++j)
      b[i][j] = Entry(Fill::kUniform, i, j, gen);
  }
  if (fill == Fill::kSymmetric)
    for (int i = 0; i < size; ++i)
      for (int j = 0; j < i; ++j)
        a[i][j] = a[j][i];
  try {
    if (workspace) {
      ZELVec<int> columns(size), rows(size), uses(size);
      ZEL::gaussj(a, b, n, columns, rows, uses);
    } else {
      ZEL::gaussj(a, b);
    }
  } catch (const ExcZel&) {
    hash.Add(std::uint64_t{0xdead});
  }
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j)
      hash.Add(a[i][j]);
    for (int j = 0; j < m; ++j)
      hash.Add(b[i][j]);
  }
}

// Recorded from the elimination whose loop bounds were all runtime values.
TEST(GaussjRecordedBits, EverySizeAndFill) {
  struct Case {
    bool workspace;
    std::uint64_t hash;
  };
  for (const Case c : {Case{false, 0xaae27d952a8ef4ccULL}, Case{true, 0x4654dd5288884ebbULL}}) {
    SCOPED_TRACE(c.workspace ? "workspace form" : "allocating form");
    std::mt19937_64 gen(13);
    BitHash hash;
    for (int n = 1; n <= 6; ++n)
      for (int m = 1; m <= 3; ++m)
        for (const Fill fill : {Fill::kUniform, Fill::kIntegers, Fill::kTies, Fill::kSingular,
                                Fill::kSymmetric, Fill::kNaN})
          for (int rep = 0; rep < 40; ++rep) {
            const int size = c.workspace ? n + rep % 3 : n;
            AddSolve(hash, size, n, m, fill, c.workspace, gen);
          }
    EXPECT_EQ(hash.Value(), c.hash) << std::hex << hash.Value();
  }
}

}  // namespace
