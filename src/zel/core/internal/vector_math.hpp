#pragma once
/// exp, sin, cos and sincos of double, scalar and over spans, with the same bits on every
/// processor and instruction set: the span forms run the scalar form's operations lane by lane
/// (SSE2, AVX2 or AVX-512, chosen at run time; see simd.hpp), so y[i] is always the scalar
/// function of x[i].
///
/// Accuracy: below 1 ulp over the whole double range; the largest errors seen on 10^6 random
/// arguments against 60-digit references are 0.76 ulp for exp (0.64 where the result is normal;
/// a subnormal result is rounded a second time), 0.84 for sin and 0.89 for cos. sin and cos
/// reduce their argument exactly (2/pi to 1216 bits beyond 2^20).
///
/// Special values follow C's exp/sin/cos: exp(-inf) = 0, exp(+inf) = +inf, overflow gives +inf
/// and underflow a subnormal or 0; sin(+-0) = +-0, cos(+-0) = 1; sin and cos of
/// +-inf are NaN; NaN gives NaN. No errno, no floating-point exception is relied on, no
/// allocation; every function is safe from any number of threads.
///
/// Kernels that vectorise their own loops can inline the lane forms instead
/// (zel/core/internal/vector_math_lanes.hpp) and get the same bits.

#include <span>

namespace zel::detail::vmath {

double exp(double x) noexcept;
double sin(double x) noexcept;
double cos(double x) noexcept;
void sincos(double x, double& s, double& c) noexcept;

/// y[i] = exp(x[i]). y.size() must equal x.size() (std::invalid_argument otherwise); y may be x.
void exp(std::span<const double> x, std::span<double> y);
/// y[i] = sin(x[i]), as exp.
void sin(std::span<const double> x, std::span<double> y);
/// y[i] = cos(x[i]), as exp.
void cos(std::span<const double> x, std::span<double> y);
/// s[i] = sin(x[i]), c[i] = cos(x[i]); all three of one size; s and c distinct, either may be x.
void sincos(std::span<const double> x, std::span<double> s, std::span<double> c);

}  // namespace zel::detail::vmath
