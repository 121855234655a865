#pragma once
/// Inline bodies of the sigmoid models, and the model types through which the minimiser selects
/// its inlined accumulation at compile time. A model type gives its parameter count, its point
/// kernel (value and derivatives from a parameter array) and the model function of the general
/// path.

#include <cmath>

#include "zel/core/exc_zel.hpp"
#include "zel/fit/model_functions.hpp"

namespace zel::fit::detail {

/// Boltzmann value and derivatives at x for [A1, A2, X0, dx]; d receives 4 derivatives.
///   t = (x - X0)/dx, e = exp(-t), f = e + 1, y = (A2 - A1)/f + A1,
///   d = [1 - 1/f, 1/f, -((A2 - A1) e/(f f dx)), -((A2 - A1) e (x - X0)/(f f dx dx))].
inline void boltzmann_point(double x, double A1, double A2, double X0, double dx, double& y,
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
///   u = x/X0, e = u^p, f = e + 1, y = (A1 - A2)/f + A2,
///   d = [1/f, e/f, (A1 - A2) p e/(f X0 f), ln(u) ((A2 - A1) e)/(f f)].
inline void logistic_point(double x, double A1, double A2, double X0, double p, double& y,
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

/// The Boltzmann model as a type: [A1, A2, X0, dx].
struct BoltzmannKernel {
  static constexpr int kParameterCount = 4;
  static constexpr ModelFunction kFunction = &BoltzmannModel;
  static void point(double x, const double* a, double& y, double* d) {
    boltzmann_point(x, a[0], a[1], a[2], a[3], y, d);
  }
};

/// The logistic model as a type: [A1, A2, X0, p].
struct LogisticKernel {
  static constexpr int kParameterCount = 4;
  static constexpr ModelFunction kFunction = &LogisticModel;
  static void point(double x, const double* a, double& y, double* d) {
    logistic_point(x, a[0], a[1], a[2], a[3], y, d);
  }
};

}  // namespace zel::fit::detail
