// The sigmoid models in their evaluation order: range checks first, then the value and the four
// derivatives, products and quotients left to right.

#include "support/reference/fit_model_functions.hpp"

#include <cmath>

#include "zel/core/exc_zel.hpp"

namespace zel_test::reference {

void BoltzmannModel(double x, const ZELVec<double>& a, double& y, ZELVec<double>& derivs) {
  if (a.size() != 4 || derivs.size() != a.size()) return;
  const double A1 = a[0];
  const double A2 = a[1];
  const double X0 = a[2];
  const double dx = a[3];
  // 1. d = x - X0, t = d / dx.
  const double d = x - X0;
  const double t = d / dx;
  // 2.-4. The range of the exponential.
  if (t > 185) ThrowNumericError("Exponent of fit out of range");
  const double e = std::exp(-t);
  if (e > 1e80 || e < -1e80) ThrowNumericError("Fit out of range");
  // 5.-10. f = e + 1, the value and the derivatives.
  const double f = e + 1;
  y = (A2 - A1) / f + A1;
  derivs[0] = 1 - 1 / f;
  derivs[1] = 1 / f;
  derivs[2] = -((A2 - A1) * e / (f * f * dx));
  derivs[3] = -((A2 - A1) * e * d / (f * f * dx * dx));
}

void LogisticModel(double x, const ZELVec<double>& a, double& y, ZELVec<double>& derivs) {
  if (a.size() != 4 || derivs.size() != a.size()) return;
  const double A1 = a[0];
  const double A2 = a[1];
  const double X0 = a[2];
  const double p = a[3];
  // 1.-4. The range of the power, in this order.
  if (X0 == 0) ThrowNumericError("Parameter X0 is 0");
  if (p > 180) ThrowNumericError("Exponent of fit out of positive range");
  if (p < -180) ThrowNumericError("Exponent of fit out of negative range");
  const double u = x / X0;
  if (u <= 0) ThrowNumericError("Invalid argument for pow function");
  // 5.-10. e = u^p, f = e + 1, the value and the derivatives.
  const double e = std::pow(u, p);
  const double f = e + 1;
  y = (A1 - A2) / f + A2;
  derivs[0] = 1 / f;
  derivs[1] = e / f;
  derivs[2] = (A1 - A2) * p * e / (f * X0 * f);
  derivs[3] = std::log(u) * ((A2 - A1) * e) / (f * f);
}

}  // namespace zel_test::reference
