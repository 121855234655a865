#pragma once
/// CZelFilterNet: the public entry to Savitzky-Golay coefficients.

#include <vector>

namespace ZelLibNet {

class CZelFilterNet {
 public:
  /// Writes the numCoeff Savitzky-Golay weights (window -nl ... nr, polynomial degree m,
  /// derivative order ld) into coef[0 ... numCoeff-1] in wrap-around order: the weight for
  /// offset k at index (numCoeff - k) mod numCoeff. coef is written in place and never resized.
  /// Throws ExcZel "bad args in savgol" for invalid arguments (coef unchanged), std::bad_alloc
  /// for a negative numCoeff, and System::IndexOutOfRangeException when coef holds fewer than
  /// numCoeff elements, after the elements that fit have been written.
  static void savgol(std::vector<double>& coef, int numCoeff, int nl, int nr, int ld, int m);

  /// Does nothing.
  void Dummy() {}
};

}  // namespace ZelLibNet
