#pragma once
// Plain sigmoid model functions with their parameter derivatives, the oracle of the library's
// BoltzmannModel and LogisticModel and of the minimiser's inlined sigmoid accumulation.

#include "zel/core/zel_vec.hpp"

namespace zel_test::reference {

/// y = A1 + (A2 - A1) / (1 + exp(-(x - X0)/dx)) and its derivatives, a = [A1, A2, X0, dx].
/// Writes nothing unless a has 4 elements and derivs as many; throws ExcZel outside the range of
/// the exponential.
void BoltzmannModel(double x, const ZELVec<double>& a, double& y, ZELVec<double>& derivs);

/// y = A2 + (A1 - A2) / (1 + (x/X0)^p) and its derivatives, a = [A1, A2, X0, p]. Writes nothing
/// unless a has 4 elements and derivs as many; throws ExcZel outside the range of the power.
void LogisticModel(double x, const ZELVec<double>& a, double& y, ZELVec<double>& derivs);

}  // namespace zel_test::reference
