#pragma once
// Plain Golub-Reinsch singular value decomposition and its least-squares solve: one loop per step
// of the algorithm, one sweep over the rows per operation, every sum from 0.0 in increasing index
// order. The oracle of the differential tests of ZEL::svdcmp and ZEL::svdsolve.

#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"

namespace zel_test::reference {

/// sqrt(a^2 + b^2) as sqrt((q/p)^2 + 1) p with p the larger magnitude; 0 for (0, 0).
double safehypot(double a, double b);

/// A = U diag(w) V^T of the m x n matrix a, in place: a becomes U, w[0..n-1] the singular values
/// (unsorted, non-negative), v the n x n matrix V. Throws ExcZel
/// "no convergence in 30 svdcmp iterations" after 29 QR sweeps without convergence.
void svdcmp(ZELMat<double>& a, ZELVec<double>& w, ZELMat<double>& v);

/// x = V diag(w+) U^T b, w+[j] = 1/w[j] for w[j] != 0 and 0 otherwise.
void svdsolve(const ZELMat<double>& u, const ZELVec<double>& w, const ZELMat<double>& v,
              const ZELVec<double>& b, ZELVec<double>& x);

}  // namespace zel_test::reference
