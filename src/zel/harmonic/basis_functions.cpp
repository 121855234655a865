#include "zel/harmonic/basis_functions.hpp"

#include <cmath>

void SimpleTrigonometricBasisFunctions::GenerateTrigonometricExpansion(
    const double X, ZELVec<double>& BasisFunctionValues) {
  const double t = X * 6.283185307179586;
  BasisFunctionValues[0] = 1.0;
  BasisFunctionValues[1] = std::sin(t / CyclePeriod);
  BasisFunctionValues[2] = std::cos(t / CyclePeriod);
}
