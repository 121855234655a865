#pragma once
/// The scratch arrays of one fit's minimiser steps, sized once with its workspace.

#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"

namespace zel::fit::detail {

struct LmScratch {
  /// Allocates the scratch of M >= 1 parameters; the derivatives start at 0.
  explicit LmScratch(int M);

  ZELMat<double> damped;      ///< M x M; its upper-left F x F block is the damped system
  ZELVec<double> derivs;      ///< model derivatives at one point (M)
  ZELVec<int> pivot_columns;  ///< elimination bookkeeping (M each)
  ZELVec<int> pivot_rows;
  ZELVec<int> pivot_uses;
};

}  // namespace zel::fit::detail
