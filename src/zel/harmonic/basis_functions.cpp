#include "zel/harmonic/basis_functions.hpp"

#include <cmath>

void SimpleTrigonometricBasisFunctions::GenerateTrigonometricExpansion(
    const double X, ZELVec<double>& BasisFunctionValues) {
  // One argument for both terms, formed before anything is stored: the compiler can then take
  // sine and cosine of it in one call, which gives the same two values.
  const double t = X * 6.283185307179586;
  const double arg = t / CyclePeriod;
  const double s = std::sin(arg);
  const double c = std::cos(arg);
  BasisFunctionValues[0] = 1.0;
  BasisFunctionValues[1] = s;
  BasisFunctionValues[2] = c;
}
