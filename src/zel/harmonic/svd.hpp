#pragma once
/// Singular value decomposition A = U diag(w) V^T by Householder bidiagonalisation and
/// implicitly shifted QR sweeps (Golub-Reinsch), and the least-squares solve with its factors.

#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"

namespace zel::harmonic {

/// sqrt(a^2 + b^2) without overflow or destructive underflow of the squares:
/// sqrt((q/p)^2 + 1) p with p the larger magnitude; 0 for (0, 0); NaN propagates. Throws nothing.
double safehypot(double a, double b);

/// Decomposes the m x n matrix `a` in place: on return `a` holds U (m x n), w[0..n-1] the
/// singular values (all >= 0, unsorted) and `v` the n x n matrix V (not its transpose); column k
/// of U and of V belongs to w[k]. Any m >= 1 and n >= 0 are accepted, also m < n.
/// Sizes are not checked: the caller sizes w to at least n and v to at least n x n.
/// Throws ExcZel "no convergence in 30 svdcmp iterations" when a singular value has not
/// converged within 29 QR sweeps; a NaN or an infinity in `a` ends so (except in a single
/// column, which needs no sweep and returns NaN in w[0]). a, w and v are then unusable.
/// std::bad_alloc when its n-element scratch vector cannot be allocated.
void svdcmp(ZELMat<double>& a, ZELVec<double>& w, ZELMat<double>& v);

/// x = V diag(w+) U^T b, where w+[j] = 1/w[j] for w[j] != 0 and 0 for w[j] == 0, so a zeroed
/// singular value removes its direction. m and n are the row and column counts of u; sizes are
/// not checked: b holds at least m values and x, sized by the caller, at least n. Throws only
/// std::bad_alloc, when its n-element scratch vector cannot be allocated.
void svdsolve(const ZELMat<double>& u, const ZELVec<double>& w, const ZELMat<double>& v,
              const ZELVec<double>& b, ZELVec<double>& x);

}  // namespace zel::harmonic

namespace ZEL {
using zel::harmonic::safehypot;
using zel::harmonic::svdcmp;
using zel::harmonic::svdsolve;
}  // namespace ZEL
