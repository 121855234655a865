#pragma once
/// Downsampling after an anti-aliasing filter.

#include <optional>
#include <span>
#include <vector>

namespace zel::signal {

/// Every q-th sample of x after a Chebyshev I low-pass of order n (default 8), 0.05 dB ripple and
/// corner 0.8 / q of Nyquist, applied forward and backward (zero_phase, sosfiltfilt with odd
/// padding) or forward only (sosfilt from rest). Throws std::invalid_argument for q < 1, n < 1
/// or x too short for the zero-phase padding, zel::numeric_error where the filter cannot be
/// designed.
std::vector<double> decimate(std::span<const double> x, int q, std::optional<int> n = std::nullopt,
                             bool zero_phase = true);

}  // namespace zel::signal
