#include "zel/harmonic/basis_functions.hpp"

#include "zel/harmonic/internal/trigonometric_expansion.hpp"

namespace zel::harmonic {

void SimpleTrigonometricBasisFunctions::GenerateTrigonometricExpansion(
    const double X, ZELVec<double>& BasisFunctionValues) {
  detail::expand_trigonometric(X, CyclePeriod, BasisFunctionValues);
}

}  // namespace zel::harmonic
