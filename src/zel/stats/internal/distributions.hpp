#pragma once
// Tail probabilities and quantiles of the sampling distributions, from Boost.Math.

#include <string>

namespace zel::stats::internal {

/// Two-sided p = 2 P(T > |t|) for Student's t with dof > 0 degrees of freedom.
double StudentTwoSided(double t, double dof);
/// Quantile of Student's t at probability q in (0, 1).
double StudentQuantile(double q, double dof);
/// Upper tail P(F > f) of the F distribution with (d1, d2) degrees of freedom; 0 for f = +inf,
/// 1 for f <= 0.
double FisherUpper(double f, double d1, double d2);
/// printf-style message text.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zel::stats::internal
