/*
 * Checks the core's vector and matrix, the byte-count helper for array allocations, and the ExcZel
 * error type. Sizes are signed ints, and the rule throughout is that an impossible size ends in
 * std::bad_alloc and never in a small wrapped allocation. Numeric errors travel as ExcZel, outside
 * the std::exception hierarchy, so callers need a handler of their own for them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <exception>
#include <new>

#include "zel/core/exc_zel.hpp"
#include "zel/core/internal/allocation.hpp"
#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"

namespace {

TEST(ZELVec, LengthZeroIsValid) {
  ZELVec<double> v(0);
  EXPECT_EQ(v.size(), 0);
}

TEST(ZELVec, HoldsWhatIsWritten) {
  ZELVec<int> v(3);
  for (int i = 0; i < 3; ++i)
    v[i] = 10 * i;
  EXPECT_EQ(v.size(), 3);
  EXPECT_EQ(v[2], 20);
  EXPECT_EQ(v.data() + 2, &v[2]);
}

TEST(ZELVec, NegativeLengthFailsWithBadAlloc) {
  EXPECT_THROW(ZELVec<double>(-1), std::bad_alloc);
  // One-byte elements are a case apart: the multiplication cannot overflow, and the sign-extended
  // count alone must be too large to allocate.
  EXPECT_THROW(ZELVec<bool>(-1), std::bad_alloc);
  EXPECT_THROW(ZELVec<int>(INT_MIN), std::bad_alloc);
}

TEST(ArrayBytes, SignExtendsAndSaturates) {
  EXPECT_EQ(zel::detail::array_bytes(3, 8), 24u);
  // 8ull makes the product 64-bit; in int it would overflow.
  EXPECT_EQ(zel::detail::array_bytes(INT_MAX, 8), 8ull * INT_MAX);
  EXPECT_EQ(zel::detail::array_bytes(-1, 1), UINT64_MAX);  // sign-extended count itself
  EXPECT_EQ(zel::detail::array_bytes(-1, 8), UINT64_MAX);  // overflow saturates
}

TEST(ZELMat, RowsAreContiguousAndRowMajor) {
  ZELMat<double> m(3, 4);
  EXPECT_EQ(m.rows(), 3);
  EXPECT_EQ(m.cols(), 4);
  // Pointer differences count elements, so the distance between row starts is the column count.
  EXPECT_EQ(m[1] - m[0], 4);
  EXPECT_EQ(m[2] - m[1], 4);
  for (int k = 0; k < 12; ++k)
    m.data()[k] = 0.0;
  m[1][0] = 7.5;
  // Row 1, column 0 is flat element 1 * 4 + 0 = 4.
  EXPECT_EQ(m.data()[4], 7.5);
  EXPECT_EQ(m[0], m.data());
}

TEST(ZELMat, OneRowZeroColumnsIsValid) {
  ZELMat<double> m(1, 0);
  EXPECT_EQ(m.rows(), 1);
  EXPECT_EQ(m.cols(), 0);
  EXPECT_NE(m[0], nullptr);
}

TEST(ZELMat, RejectedShapesFailWithBadAlloc) {
  struct Shape {
    int n, m;
  };
  // 65536 * 65536 = 2^32 is 0 in 32 bits, so a product taken in int could pass for an empty
  // matrix.
  for (const Shape s : {Shape{0, 3}, Shape{-1, 3}, Shape{3, -1}, Shape{0, 0}, Shape{65536, 65536},
                        Shape{INT_MAX, 2}}) {
    EXPECT_THROW(ZELMat<double>(s.n, s.m), std::bad_alloc) << s.n << " x " << s.m;
  }
}

TEST(ExcZel, CopyKeepsCodeAndMessage) {
  const ExcZel original(0, "gaussj: Singular Matrix");
  const ExcZel copy(original);  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_EQ(copy.GetMessage(), original.GetMessage());
  EXPECT_EQ(copy.GetCode(), 0);
  std::string text = copy.GetMessage();
  text += " changed";
  EXPECT_EQ(copy.GetMessage(), "gaussj: Singular Matrix");
}

TEST(ThrowNumericError, IsCaughtAsExcZelNotAsStdException) {
  bool caughtByStd = false;
  bool caughtAsZel = false;
  try {
    // The inner handler gets the first chance, so it would take the exception if ExcZel derived
    // from std::exception.
    try {
      ThrowNumericError("gaussj: Singular Matrix");
    } catch (const std::exception&) {
      caughtByStd = true;
    }
  } catch (const ExcZel& e) {
    caughtAsZel = true;
    EXPECT_EQ(e.GetMessage(), "gaussj: Singular Matrix");
    EXPECT_EQ(e.GetCode(), 0);
  }
  EXPECT_FALSE(caughtByStd);
  EXPECT_TRUE(caughtAsZel);
}

}  // namespace
