#pragma once
/// Savitzky-Golay smoothing and differentiation of sampled data: each output sample is the
/// value (or derivative) at that sample of the least-squares polynomial fitted to the window
/// around it.
///
/// The weights come from a Householder QR factorisation of the window's Chebyshev basis
/// T_k(t), t scaled to [-1, 1] over the window, not from the normal equations; they raise
/// zel::numeric_error when that basis is too ill-conditioned for the weights to be trusted
/// (1-norm condition number above 1e8). The compatibility routine `savgol` is separate and
/// unchanged.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace zel::signal {

/// Largest window_length and polyorder accepted.
inline constexpr int kMaxSavgolWindow = 1 << 20;
inline constexpr int kMaxSavgolOrder = 255;

/// How the window is completed beyond the ends of the data: `mirror` (reflect about the end
/// sample: d c b | a b c d | c b a), `constant` (cval), `nearest` (the end sample), `wrap`
/// (periodic), `interp` (no padding: within window_length / 2 of an end, the polynomial fitted
/// to the first or last window_length samples is evaluated).
enum class SavgolMode { mirror, constant, nearest, wrap, interp };

/// Weights of the window: applied by dot product to x[0 .. window_length-1] (use_dot) they give
/// the deriv-th derivative, per unit `delta` of sample spacing, at position pos of the fitted
/// polynomial; by default (convolution order) they are reversed. pos defaults to the window
/// centre ((window_length - 1) / 2). deriv > polyorder gives zeros. Throws
/// std::invalid_argument for window_length < 1, polyorder < 0 or >= window_length, deriv < 0,
/// pos outside [0, window_length), delta not finite and non-zero, or a size above the limits.
std::vector<double> savgol_coeffs(int window_length, int polyorder, int deriv = 0,
                                  double delta = 1.0, std::optional<double> pos = std::nullopt,
                                  bool use_dot = false);

/// Savitzky-Golay filter of x (sample i of the output is sum_j c[j] x[i + window_length / 2 - j]
/// with the convolution-order weights c and x completed by `mode`). `interp` needs
/// window_length <= x.size(). Throws as savgol_coeffs (std::invalid_argument, or
/// zel::numeric_error for weights that cannot be trusted or are not finite, and for a
/// non-finite result from finite data); NaN or infinity in x propagates to the outputs whose
/// windows hold it.
std::vector<double> savgol_filter(std::span<const double> x, int window_length, int polyorder,
                                  int deriv = 0, double delta = 1.0,
                                  SavgolMode mode = SavgolMode::interp, double cval = 0.0);

}  // namespace zel::signal
