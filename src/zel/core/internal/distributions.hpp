#pragma once
/// Tail probabilities and quantiles of Student's t, F and chi-square, at full double precision
/// (Boost.Math, evaluated in extended precision). Every failure, including an overflow inside
/// Boost, throws zel::numeric_error whose message names `fn`, the calling function.

namespace zel::detail {

/// Two-sided p = 2 P(T > |t|) for Student's t with dof > 0 degrees of freedom; 1 for NaN t.
double student_t_two_sided(const char* fn, double t, double dof);
/// P(T > t) for Student's t with dof > 0 degrees of freedom.
double student_t_upper(const char* fn, double t, double dof);
/// The t with P(T > t) = p, p in (0, 1): the two-sided interval at level L uses p = (1 - L) / 2,
/// which stays exact for every L in (0, 1) where (1 + L) / 2 may round to 1.
double student_t_upper_quantile(const char* fn, double p, double dof);
/// P(F > f) for the F distribution with (d1, d2) degrees of freedom; 0 for f = +inf, 1 for
/// f <= 0 or NaN.
double fisher_f_upper(const char* fn, double f, double d1, double d2);
/// The f with P(F > f) = p, p in (0, 1).
double fisher_f_upper_quantile(const char* fn, double p, double d1, double d2);
/// P(X > x) for chi-square with k > 0 degrees of freedom; 1 for x <= 0, 0 for x = +inf.
double chi_square_upper(const char* fn, double x, double k);
/// The x with P(X > x) = p, p in (0, 1).
double chi_square_upper_quantile(const char* fn, double p, double k);

}  // namespace zel::detail
