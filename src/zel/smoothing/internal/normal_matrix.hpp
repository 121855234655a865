#pragma once
/// The normal matrix of the Savitzky-Golay least squares, from sums of integer powers.

#include "zel/core/zel_mat.hpp"

namespace zel::smoothing::detail {

/// a[i][j] = s_(i+j), i, j = 0 ... m, for a = the (m+1) x (m+1) matrix, where
/// s_p = [p = 0] + sum_{k=1..nr} k^p + sum_{k=1..nl} (-k)^p: the sum over the window offsets
/// -nl ... nr of k^p with 0^0 = 1, its terms added in the order k = 1 ... nr, then -1 ... -nl,
/// each power the value std::pow gives. Requires 0 <= m, nl >= 0, nr >= 0 and (m+1)^2 within
/// the int range (as a ZELMat of that size guarantees). Throws std::bad_alloc when the scratch
/// of a wide window cannot be allocated.
void fill_normal_matrix(ZELMat<double>& a, int nl, int nr, int m);

}  // namespace zel::smoothing::detail
