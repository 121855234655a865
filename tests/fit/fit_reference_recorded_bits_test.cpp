// Recorded bits of the plain fit kernels, which the differential tests hold the library's fast
// routines to: the elimination over its size and fill table, and the step sequences of the
// Lorentzian, which needs no libm, so these hashes hold on every platform. Every output is
// hashed, the whole matrices and the exception texts included; all NaNs count as one.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "support/bit_hash.hpp"
#include "support/generators.hpp"
#include "support/reference/fit_gaussj.hpp"
#include "support/reference/fit_lm_step.hpp"
#include "zel/core/exc_zel.hpp"
#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"

namespace {

using zel_test::BitHash;
using zel_test::MatrixFill;

// Replaces a NaN with one fixed quiet NaN before hashing, because the sign and payload of a NaN
// made by arithmetic can differ between processors.
void AddValue(BitHash& hash, double v) {
  hash.Add(std::isnan(v) ? std::numeric_limits<double>::quiet_NaN() : v);
}

// Hashes the length before the characters, so that a text's end cannot blend with what is hashed
// next. The cast to unsigned char keeps bytes above 127 from sign-extending where char is signed.
void AddText(BitHash& hash, const std::string& text) {
  hash.Add(static_cast<std::uint64_t>(text.size()));
  for (const char c : text)
    hash.Add(static_cast<std::uint64_t>(static_cast<unsigned char>(c)));
}

// Draws a and b row by row from one generator, so the seed, the loop order and the number of draws
// are all part of the recorded value.
TEST(FitReferenceRecordedBits, GaussjOverEverySizeAndFill) {
  std::mt19937_64 gen(13);
  BitHash hash;
  for (int n = 1; n <= 6; ++n)
    for (int m = 1; m <= 3; ++m)
      for (const MatrixFill fill : zel_test::kMatrixFills)
        for (int rep = 0; rep < 40; ++rep) {
          ZELMat<double> a(n, n);
          ZELMat<double> b(n, m);
          for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j)
              a[i][j] = zel_test::MatrixEntry(fill, i, j, gen);
            for (int j = 0; j < m; ++j)
              b[i][j] = zel_test::MatrixEntry(MatrixFill::kUniform, i, j, gen);
          }
          // Mirroring the upper triangle after all draws makes the matrix exactly symmetric and
          // leaves the random stream where it was.
          if (fill == MatrixFill::kSymmetric)
            for (int i = 0; i < n; ++i)
              for (int j = 0; j < i; ++j)
                a[i][j] = a[j][i];
          try {
            zel_test::reference::gaussj(a, b);
          } catch (const ExcZel&) {
            // The marker separates a failed solve from a completed one. The matrices are hashed
            // either way, so the state a failure leaves behind is held as well.
            hash.Add(std::uint64_t{0xdead});
          }
          for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j)
              hash.Add(a[i][j]);
            for (int j = 0; j < m; ++j)
              hash.Add(b[i][j]);
          }
        }
  EXPECT_EQ(hash.Value(), 0xaae27d952a8ef4ccULL) << std::hex << hash.Value();
}

// One fit's sequence: the initialising call, 13 steps and, unless one threw, the final call.
void AddSequence(BitHash& hash, const zel_test::FitProblem& p, unsigned mask, bool setLambdas,
                 std::mt19937_64& gen) {
  const int n = static_cast<int>(p.x.size());
  const int M = 4;
  ZELVec<double> x(n), y(n), sigma(n), params(M);
  ZELVec<bool> freeMask(M);
  for (int i = 0; i < n; ++i) {
    x[i] = p.x[static_cast<std::size_t>(i)];
    y[i] = p.y[static_cast<std::size_t>(i)];
    sigma[i] = p.sigma[static_cast<std::size_t>(i)];
  }
  for (int l = 0; l < M; ++l) {
    params[l] = p.start[static_cast<std::size_t>(l)];
    // Bit l of the mask frees parameter l: mask 5, binary 0101, frees parameters 0 and 2.
    freeMask[l] = ((mask >> l) & 1U) != 0;
  }
  // One row and column larger than the M parameters need, and filled with random values, so that a
  // write outside the M x M block or a use of stale contents changes the hash.
  ZELMat<double> covariance(M + 1, M + 1), curvature(M + 1, M + 1);
  for (int i = 0; i <= M; ++i)
    for (int j = 0; j <= M; ++j) {
      covariance[i][j] = zel_test::UnitBits(gen);
      curvature[i][j] = zel_test::UnitBits(gen);
    }
  zel_test::reference::LmWorkspace workspace(M);
  double chisq = zel_test::UnitBits(gen);
  // A negative lambda requests the initialising call.
  double lambda = -1;
  const auto addState = [&] {
    for (int l = 0; l < M; ++l)
      AddValue(hash, params[l]);
    for (int i = 0; i <= M; ++i)
      for (int j = 0; j <= M; ++j) {
        AddValue(hash, covariance[i][j]);
        AddValue(hash, curvature[i][j]);
      }
    AddValue(hash, chisq);
    AddValue(hash, lambda);
  };
  for (int call = 0; call <= 14; ++call) {
    if (call == 14) lambda = 0;
    // Steps 1 to 10 take table entries 1 to 10, and steps 11, 12 and 13 take entries 0, 1 and 2,
    // so the 11 entries are all used. Without setLambdas the step keeps the lambda the previous
    // call left.
    if (setLambdas && call > 0 && call < 14) lambda = zel_test::kLambdaTable[call % 11];
    try {
      zel_test::reference::LevenbergMarquardtStep(x, y, sigma, params, freeMask, covariance,
                                                  curvature, chisq, &zel_test::LorentzianModel,
                                                  lambda, workspace);
    } catch (const ExcZel& e) {
      // A failure ends the sequence after its text and state are hashed. The generator is used
      // only before the loop, so stopping early does not shift the inputs of later sequences.
      AddText(hash, e.GetMessage());
      addState();
      return;
    }
    addState();
  }
}

TEST(FitReferenceRecordedBits, LorentzianStepSequences) {
  const int sizes[9] = {1, 2, 3, 4, 5, 8, 21, 64, 300};
  const std::uint64_t recorded[9] = {
      0x5b6ba72655024d54ULL, 0xf6541177be052cc0ULL, 0x903b8df34aed0b64ULL,
      0xd85161e15f7b1f17ULL, 0x8013be642d365458ULL, 0xb01b9802db8c140dULL,
      0xb28632dff20c579fULL, 0x6f716d46611f0e3bULL, 0xa23fefa50f968ed7ULL};
  // One generator runs on through all sizes, so the data of a size depends on those before it:
  // reordering or dropping a size changes the later hashes too.
  std::mt19937_64 gen(41 + static_cast<int>(zel_test::FitModel::kLorentzian));
  for (int s = 0; s < 9; ++s) {
    BitHash hash;
    for (const zel_test::ProblemKind kind : zel_test::kProblemKinds)
      for (const bool variedSigma : {false, true}) {
        const zel_test::FitProblem p = zel_test::MakeFitProblem(zel_test::FitModel::kLorentzian,
                                                                kind, sizes[s], variedSigma, gen);
        // Masks 1 to 15 are the non-empty subsets of the four parameters, and all of them start
        // from the same problem p.
        for (unsigned mask = 1; mask < 16; ++mask)
          AddSequence(hash, p, mask, kind == zel_test::ProblemKind::kLambdas, gen);
      }
    EXPECT_EQ(hash.Value(), recorded[s])
        << "n = " << sizes[s] << ": 0x" << std::hex << hash.Value();
  }
}

}  // namespace
