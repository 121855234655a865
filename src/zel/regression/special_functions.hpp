#pragma once
/// Log-gamma, the incomplete gamma function Q(a, x) and the incomplete beta function I_x(a, b).
///
/// Pure functions of doubles. Bad arguments and non-convergence (at most 100 terms or steps)
/// throw ExcZel with a fixed message.

namespace zel::regression {

/// ln Gamma(x) for x > 0 by a six-term series; x is not tested (x <= 0 gives NaN or inf).
/// Never throws.
double loggamma(double x);

/// P(a, x) by its series into gamser, and ln Gamma(a) into gln (written first).
/// Throws "x less than 0 in routine gser" for x < 0 and
/// "a too large, ITMAX too small in routine gser" after 100 terms without convergence.
void gser(double& gamser, double a, double x, double& gln);

/// Q(a, x) by its continued fraction (modified Lentz) into gammcf, and ln Gamma(a) into gln
/// (written first). Throws "a too large, ITMAX too small in gcf" after 100 steps.
void gcf(double& gammcf, double a, double x, double& gln);

/// Q(a, x) = 1 - P(a, x), the upper regularized incomplete gamma function: the series for
/// x < a + 1, the continued fraction otherwise. Throws "Invalid arguments in routine gammq" for
/// x < 0 or a <= 0, and the evaluators' errors.
double gammq(double a, double x);

/// Continued fraction of the incomplete beta function (modified Lentz), without prefactor.
/// Throws "a or b too big, or MAXIT too small in betacf" after 100 steps.
double betacf(double a, double b, double x);

/// I_x(a, b), the regularized incomplete beta function. Throws "Bad x in routine betai" for x
/// outside [0, 1], and betacf's error when its fraction does not converge: for a NaN x (which
/// passes the range test) and for large a or b; a and b are not tested.
double betai(double a, double b, double x);

}  // namespace zel::regression

namespace ZEL {
using zel::regression::betacf;
using zel::regression::betai;
using zel::regression::gammq;
using zel::regression::gcf;
using zel::regression::gser;
using zel::regression::loggamma;
}  // namespace ZEL
