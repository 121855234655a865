#include "zel/harmonic/basis_functions.hpp"

#include <stdexcept>

#include "zel/harmonic/internal/trigonometric_expansion.hpp"

namespace zel::harmonic {

void SimpleTrigonometricBasisFunctions::GenerateTrigonometricExpansion(
    const double X, ZELVec<double>& BasisFunctionValues) {
  // Three values are written whatever the vector's length: a shorter one would be overrun.
  if (BasisFunctionValues.size() < 3)
    throw std::out_of_range(
        "GenerateTrigonometricExpansion: the basis vector holds fewer than 3 values");
  detail::expand_trigonometric(X, CyclePeriod, BasisFunctionValues);
}

}  // namespace zel::harmonic
