#pragma once
/// Frequency response of analog systems along the imaginary axis, H(j w), w in rad/s.

#include <cstddef>
#include <span>

#include "zel/signal/frequency_response.hpp"
#include "zel/signal/types.hpp"

namespace zel::signal {

/// Largest count of frequencies freqs and freqs_zpk choose for themselves.
inline constexpr std::size_t kMaxAnalogPoints = std::size_t{1} << 27;

/// H(j w) = b(j w) / a(j w) (coefficients in descending powers of s) at `worN` frequencies
/// spaced logarithmically over the range the roots of b and a call for: from about a tenth of
/// the smallest root modulus to three times the largest (10^floor-style decades, as
/// scipy.signal.findfreqs). Throws std::invalid_argument for non-finite or empty coefficients,
/// an all-zero a, or worN above kMaxAnalogPoints, and zel::numeric_error where the response is
/// not finite (a pole on the imaginary axis at a chosen frequency).
FrequencyResponse freqs(std::span<const double> b, std::span<const double> a,
                        std::size_t worN = 200);
/// freqs at the given frequencies (finite, rad/s).
FrequencyResponse freqs(std::span<const double> b, std::span<const double> a,
                        std::span<const double> w);

/// H(j w) = k prod(j w - z) / prod(j w - p) at `worN` frequencies chosen from z and p as freqs
/// does, or at the given ones.
FrequencyResponse freqs_zpk(const Zpk& zpk, std::size_t worN = 200);
FrequencyResponse freqs_zpk(const Zpk& zpk, std::span<const double> w);

/// The frequencies freqs chooses for a system with zeros z and poles p: worN points of
/// logspace(lfreq, hfreq), hfreq = round(log10(max(3 |Re e| + 1.5 Im e)) + 0.5) and
/// lfreq = round(log10(0.1 min(|Re e| + 2 Im e)) - 0.5) over the poles and zeros e in the upper
/// half plane (zeros only below 10^5 in modulus; a root within 1e-10 of 0 counts as 1 in its
/// real part; no poles: one at -1000).
std::vector<double> findfreqs(std::span<const std::complex<double>> z,
                              std::span<const std::complex<double>> p, std::size_t worN);

}  // namespace zel::signal
