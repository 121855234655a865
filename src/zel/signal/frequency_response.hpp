#pragma once
/// Frequency response and group delay of digital filters.
///
/// b and a are finite, non-empty, with a[0] != 0; a response that is not finite at some
/// frequency (a pole on the unit circle there) throws zel::numeric_error. Every function has a
/// complex-coefficient overload with the same arguments.
///
/// Frequencies: without `fs` they are in radians per sample (Nyquist = pi); with `fs` in the
/// units of fs (Nyquist = fs / 2). Throws std::invalid_argument for bad arguments.

#include <complex>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "zel/signal/filtering.hpp"
#include "zel/signal/types.hpp"

namespace zel::signal {

/// Frequencies and the complex response at each.
struct FrequencyResponse {
  std::vector<double> w;
  std::vector<std::complex<double>> h;
};

/// H(e^{j w}) = sum b[k] e^{-j w k} / sum a[k] e^{-j w k} at `worN` >= 0 frequencies evenly
/// spaced over [0, pi) (whole: [0, 2 pi)); `include_nyquist` (not whole) makes the last point
/// pi itself.
FrequencyResponse freqz(std::span<const double> b, std::span<const double> a,
                        std::size_t worN = 512, bool whole = false,
                        std::optional<double> fs = std::nullopt, bool include_nyquist = false);

FrequencyResponse freqz(std::span<const std::complex<double>> b,
                        std::span<const std::complex<double>> a, std::size_t worN = 512,
                        bool whole = false, std::optional<double> fs = std::nullopt,
                        bool include_nyquist = false);

/// freqz at the given frequencies (finite, in the units above).
FrequencyResponse freqz(std::span<const double> b, std::span<const double> a,
                        std::span<const double> w, std::optional<double> fs = std::nullopt);
FrequencyResponse freqz(std::span<const std::complex<double>> b,
                        std::span<const std::complex<double>> a, std::span<const double> w,
                        std::optional<double> fs = std::nullopt);

/// The product of the sections' responses.
FrequencyResponse sosfreqz(std::span<const Section> sos, std::size_t worN = 512, bool whole = false,
                           std::optional<double> fs = std::nullopt);
FrequencyResponse sosfreqz(std::span<const Section> sos, std::span<const double> w,
                           std::optional<double> fs = std::nullopt);
FrequencyResponse sosfreqz(std::span<const ComplexSection> sos, std::size_t worN = 512,
                           bool whole = false, std::optional<double> fs = std::nullopt);
FrequencyResponse sosfreqz(std::span<const ComplexSection> sos, std::span<const double> w,
                           std::optional<double> fs = std::nullopt);

/// Group delay in samples, -d arg H / d w, at each frequency. Where it is undefined or cannot be
/// trusted (|b(z) a*(z)| below 10 eps there: a zero on or at rounding distance from the unit
/// circle) gd is 0 and the index is listed in `singular`.
struct GroupDelay {
  std::vector<double> w;
  std::vector<double> gd;
  std::vector<std::size_t> singular;
};

/// Group delay of b(z) / a(z) at `n` >= 1 frequencies over [0, pi) (whole: [0, 2 pi)), or at
/// given frequencies.
GroupDelay group_delay(std::span<const double> b, std::span<const double> a, std::size_t n = 512,
                       bool whole = false, std::optional<double> fs = std::nullopt);
GroupDelay group_delay(std::span<const double> b, std::span<const double> a,
                       std::span<const double> w, std::optional<double> fs = std::nullopt);
GroupDelay group_delay(std::span<const std::complex<double>> b,
                       std::span<const std::complex<double>> a, std::size_t n = 512,
                       bool whole = false, std::optional<double> fs = std::nullopt);
GroupDelay group_delay(std::span<const std::complex<double>> b,
                       std::span<const std::complex<double>> a, std::span<const double> w,
                       std::optional<double> fs = std::nullopt);

}  // namespace zel::signal
