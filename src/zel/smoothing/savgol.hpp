#pragma once
/// Savitzky-Golay smoothing and derivative coefficients.

#include "zel/core/zel_vec.hpp"

namespace zel::smoothing {

/// Weights of the least-squares polynomial of degree m through the window of offsets
/// -nl ... nr (in samples) around a centre sample: sum_k w_k f[i+k] is the coefficient of k^ld
/// of that polynomial (ld = 0: the smoothed value; ld >= 1: the ld-th derivative / ld!).
///
/// Storage in c[0 ... np-1], wrap-around order: the weight for offset k sits at
/// c[(np - k) mod np], so c[0] is the centre, c[1 ... nl] the offsets -1 ... -nl and
/// c[np-1 ... np-nr] the offsets +1 ... +nr; slots belonging to no offset are 0. c must hold at
/// least np elements. Throws ExcZel "bad args in savgol", before allocating or touching c, when
/// np < nl + nr + 1, nl < 0, nr < 0, ld < 0, ld > m or nl + nr < m; std::bad_alloc when the
/// (m+1) x (m+1) normal matrix cannot be allocated.
void savgol(ZELVec<double>& c, int np, int nl, int nr, int ld, int m);

}  // namespace zel::smoothing

namespace ZEL {
using zel::smoothing::savgol;
}  // namespace ZEL
