#pragma once
// Plain Gauss-Jordan elimination with full pivoting, the oracle of the library's gaussj.

#include "zel/core/zel_mat.hpp"

namespace zel_test::reference {

/// Solves a X = b in place on the upper-left n x n block of a and the first n rows of the
/// b.cols() right-hand sides: a becomes the inverse, b the solutions. Throws ExcZel
/// "gaussj: Singular Matrix" on an exactly zero pivot, leaving a and b half eliminated.
void gaussj(ZELMat<double>& a, ZELMat<double>& b, int n);

/// gaussj over the whole of a (n = a.rows()).
void gaussj(ZELMat<double>& a, ZELMat<double>& b);

}  // namespace zel_test::reference
