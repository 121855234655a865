#pragma once
/// Inline bodies of the sigmoid model functions, shared by the model functions and by the
/// curvature accumulation, which evaluates them without a call through the model pointer.

#include <cmath>

#include "zel/core/exc_zel.hpp"

namespace zel::detail {

/// Boltzmann value and derivatives at x for [A1, A2, X0, dx]; d receives 4 derivatives.
inline void BoltzmannPoint(double x, double A1, double A2, double X0, double dx, double& y,
                           double* d) {
  const double dev = x - X0;
  const double t = dev / dx;
  // Ordered comparisons: NaN passes both checks and flows into the results.
  if (t > 185) ThrowNumericError("Exponent of fit out of range");
  const double e = std::exp(-t);
  // exp(-t) > 1e80 exactly when t < -184.20680743952366.
  if (e > 1e80 || e < -1e80) ThrowNumericError("Fit out of range");
  const double f = e + 1;

  y = (A2 - A1) / f + A1;
  d[0] = 1 - 1 / f;
  d[1] = 1 / f;
  d[2] = -((A2 - A1) * e / (f * f * dx));
  d[3] = -((A2 - A1) * e * dev / (f * f * dx * dx));
}

/// Logistic value and derivatives at x for [A1, A2, X0, p]; d receives 4 derivatives.
inline void LogisticPoint(double x, double A1, double A2, double X0, double p, double& y,
                          double* d) {
  if (X0 == 0) ThrowNumericError("Parameter X0 is 0");
  if (p > 180) ThrowNumericError("Exponent of fit out of positive range");
  if (p < -180) ThrowNumericError("Exponent of fit out of negative range");
  const double u = x / X0;
  if (u <= 0) ThrowNumericError("Invalid argument for pow function");
  const double e = std::pow(u, p);
  const double f = e + 1;

  y = (A1 - A2) / f + A2;
  d[0] = 1 / f;
  d[1] = e / f;
  d[2] = (A1 - A2) * p * e / (f * X0 * f);
  d[3] = std::log(u) * ((A2 - A1) * e) / (f * f);
}

}  // namespace zel::detail
