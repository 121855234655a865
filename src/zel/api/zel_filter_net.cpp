/*
 * Lets the core fill a local vector, then copies the weights out one by one.
 */
#include "zel/api/zel_filter_net.hpp"

#include <cstddef>

#include "zel/api/platform.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/smoothing/savgol.hpp"

namespace ZelLibNet {

void CZelFilterNet::savgol(std::vector<double>& coef, int numCoeff, int nl, int nr, int ld, int m) {
  ZELVec<double> c(numCoeff);
  ZEL::savgol(c, numCoeff, nl, nr, ld, m);
  for (int i = 0; i < numCoeff; ++i) {
    // Tested per element: with coef.size() 3 and numCoeff 5, coef[0] to coef[2] are written before
    // i = 3 throws.
    if (static_cast<std::size_t>(i) >= coef.size()) throw System::IndexOutOfRangeException();
    coef[static_cast<std::size_t>(i)] = c[i];
  }
}

}  // namespace ZelLibNet
