#pragma once
/// CZelFilterNet: the public entry to Savitzky-Golay coefficients.

#include <vector>

namespace ZelLibNet {

/// Savitzky-Golay coefficients; no state.
class CZelFilterNet {
 public:
  /// Writes the numCoeff Savitzky-Golay weights (window of offsets -nl ... nr around the
  /// centre sample, polynomial degree m, derivative order ld) into coef[0 ... numCoeff-1] in
  /// wrap-around order: the weight for offset k at index (numCoeff - k) mod numCoeff, so coef[0]
  /// is the centre, coef[1 ... nl] the offsets -1 ... -nl and coef[numCoeff-1 ... numCoeff-nr]
  /// the offsets +1 ... +nr; slots of no offset are 0. With ld >= 1 a weighted sum gives the
  /// ld-th derivative divided by ld! (per sample spacing). coef is written in place and never
  /// resized; elements from numCoeff on are left alone. The library does not convolve.
  /// Throws ExcZel "bad args in savgol" (untranslated, coef unchanged) when numCoeff <
  /// nl + nr + 1 (so always for numCoeff = 0), nl < 0, nr < 0, ld < 0, ld > m or nl + nr < m;
  /// std::bad_alloc for a negative numCoeff or when memory runs out (coef unchanged);
  /// System::IndexOutOfRangeException when coef holds fewer than numCoeff elements, after the
  /// elements that fit have been written.
  static void savgol(std::vector<double>& coef, int numCoeff, int nl, int nr, int ld, int m);

  /// Does nothing.
  void Dummy() {}
};

}  // namespace ZelLibNet
