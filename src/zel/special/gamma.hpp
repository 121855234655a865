#pragma once
/// The log-gamma function and the regularized incomplete gamma functions with their inverses,
/// accurate to a few units in the last place over the whole double range.
///
/// Two forms of each function: the checked one in zel::special throws std::invalid_argument
/// (naming the function, the argument and its value) for an argument outside the domain or NaN;
/// the one in zel::special::elementwise never throws and gives NaN there, as array code and
/// SciPy's ufuncs expect. Inside the domain both give the same value, always in [0, 1] for P and
/// Q. All are pure functions, safe from any number of threads.

namespace zel::special {

/// ln |Gamma(x)| for any real x; +inf at the poles 0, -1, -2, ... and for |x| beyond the range.
/// Throws std::invalid_argument for NaN.
double gammaln(double x);

/// P(a, x) = gamma(a, x) / Gamma(a), the regularized lower incomplete gamma function, for
/// a >= 0, x >= 0 (either may be +inf), except a = x = 0 and a = x = inf.
double gammainc(double a, double x);

/// Q(a, x) = 1 - P(a, x), the regularized upper incomplete gamma function, on P's domain.
double gammaincc(double a, double x);

/// The x >= 0 with P(a, x) = p, for a >= 0 and p in [0, 1] (a = 0 only for p = 0 or 1);
/// 0 for p = 0 and +inf for p = 1.
double gammaincinv(double a, double p);

/// The x >= 0 with Q(a, x) = q, for a >= 0 and q in [0, 1] (a = 0 only for q = 0 or 1);
/// +inf for q = 0 and 0 for q = 1.
double gammainccinv(double a, double q);

namespace elementwise {

/// The functions above with NaN, in place of an exception, for arguments outside their domains
/// (NaN in, NaN out). Never throw.
double gammaln(double x) noexcept;
double gammainc(double a, double x) noexcept;
double gammaincc(double a, double x) noexcept;
double gammaincinv(double a, double p) noexcept;
double gammainccinv(double a, double q) noexcept;

}  // namespace elementwise

}  // namespace zel::special
