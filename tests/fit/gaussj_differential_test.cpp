// gaussj against the plain elimination, bit for bit: both forms (allocating, and the caller's
// scratch on the upper-left block of a larger matrix) over sizes 1 to 6, one to three
// right-hand sides and every kind of matrix, singular ones and a NaN included.

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "fit/fit_differential_support.hpp"
#include "support/differential.hpp"
#include "support/generators.hpp"
#include "support/reference/fit_gaussj.hpp"
#include "zel/core/exc_zel.hpp"
#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/fit/levenberg_marquardt.hpp"

namespace {

using zel_test::MatrixFill;

// The elimination's outcome: the failure text ("" when it succeeds) and both matrices whole.
struct Outcome {
  std::string failure;
  zel_test::Snapshot values;
};

template <typename Solve>
Outcome RunSolve(const ZELMat<double>& a0, const ZELMat<double>& b0, Solve solve) {
  ZELMat<double> a(a0.rows(), a0.cols());
  ZELMat<double> b(b0.rows(), b0.cols());
  for (int i = 0; i < a0.rows(); ++i) {
    for (int j = 0; j < a0.cols(); ++j)
      a[i][j] = a0[i][j];
    for (int j = 0; j < b0.cols(); ++j)
      b[i][j] = b0[i][j];
  }
  Outcome out;
  try {
    solve(a, b);
  } catch (const ExcZel& e) {
    out.failure = e.GetMessage();
  }
  out.values.Add(a);
  out.values.Add(b);
  return out;
}

TEST(GaussjDifferential, EverySizeFillAndForm) {
  int failures = 0;
  int singular = 0;  // the table reaches the singular exit
  for (const bool workspace : {false, true}) {
    std::mt19937_64 gen(13);
    for (int n = 1; n <= 6; ++n)
      for (int m = 1; m <= 3; ++m)
        for (const MatrixFill fill : zel_test::kMatrixFills)
          for (int rep = 0; rep < 40; ++rep) {
            const int size = workspace ? n + rep % 3 : n;
            ZELMat<double> a(size, size);
            ZELMat<double> b(size, m);
            for (int i = 0; i < size; ++i) {
              for (int j = 0; j < size; ++j)
                a[i][j] = zel_test::MatrixEntry(fill, i, j, gen);
              for (int j = 0; j < m; ++j)
                b[i][j] = zel_test::MatrixEntry(MatrixFill::kUniform, i, j, gen);
            }
            if (fill == MatrixFill::kSymmetric)
              for (int i = 0; i < size; ++i)
                for (int j = 0; j < i; ++j)
                  a[i][j] = a[j][i];
            const Outcome fast = RunSolve(a, b, [&](ZELMat<double>& p, ZELMat<double>& q) {
              if (workspace) {
                ZELVec<int> columns(size), rows(size), uses(size);
                ZEL::gaussj(p, q, n, columns, rows, uses);
              } else {
                ZEL::gaussj(p, q);
              }
            });
            const Outcome plain = RunSolve(a, b, [&](ZELMat<double>& p, ZELMat<double>& q) {
              zel_test::reference::gaussj(p, q, n);
            });
            std::ostringstream what;
            what << (workspace ? "scratch form" : "allocating form") << ", n = " << n << " in "
                 << size << ", m = " << m << ", fill " << static_cast<int>(fill) << ", rep " << rep;
            EXPECT_EQ(fast.failure, plain.failure) << what.str();
            const bool same =
                zel_test::SameBitsAs(fast.values.values(), plain.values.values(), what.str());
            EXPECT_TRUE(same);
            if (!same && ++failures > 5) return;
            if (!fast.failure.empty()) ++singular;
          }
  }
  EXPECT_GT(singular, 0);
}

}  // namespace
