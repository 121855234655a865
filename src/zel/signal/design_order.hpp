#pragma once
/// Order selection of the classical families: the lowest order whose design loses no more than
/// gpass dB in the passband and attenuates at least gstop dB in the stopband, with the corner
/// (or corners) the design takes. Pass and stop edges wp, ws hold one frequency each (low-pass
/// when wp < ws, high-pass otherwise) or two (band-pass when the passband lies inside the
/// stopband, band-stop when it encloses it); digital edges are fractions of Nyquist in [0, 1],
/// or in the units of fs in [0, fs/2], analog edges rad/s (>= 0). An edge at 0 (a low-pass
/// passband or a high-pass stopband) or gpass = gstop gives order 0, with the passband edge as
/// corner (cheb2ord, which has no stopband corner at order 0, throws std::invalid_argument).
/// Throws std::invalid_argument for bad arguments (0 < gpass <= gstop dB, matching and nested
/// edges, fs not with analog) and zel::numeric_error when no order up to kMaxDesignOrder meets
/// the requirements.

#include <optional>
#include <span>
#include <vector>

#include "zel/signal/design.hpp"
#include "zel/signal/types.hpp"

namespace zel::signal {

/// An order, its corners (in the units of wp), and the band shape of the requirements.
struct OrderSelection {
  int N = 0;
  std::vector<double> Wn;
  BandType btype = BandType::lowpass;
};

/// Butterworth: N = ceil(log10((10^(gstop/10) - 1) / (10^(gpass/10) - 1)) / (2 log10 nat)) for
/// the selectivity nat of the (prewarped) edges, and the corners where the response is 3 dB
/// down.
OrderSelection buttord(std::span<const double> wp, std::span<const double> ws, double gpass,
                       double gstop, bool analog = false, std::optional<double> fs = std::nullopt);
/// Chebyshev I: N = ceil(acosh(sqrt((10^(gstop/10) - 1) / (10^(gpass/10) - 1))) / acosh(nat)),
/// the corners at the passband edges.
OrderSelection cheb1ord(std::span<const double> wp, std::span<const double> ws, double gpass,
                        double gstop, bool analog = false, std::optional<double> fs = std::nullopt);
/// Chebyshev II: the order of cheb1ord, the corners where the stopband starts.
OrderSelection cheb2ord(std::span<const double> wp, std::span<const double> ws, double gpass,
                        double gstop, bool analog = false, std::optional<double> fs = std::nullopt);
/// Elliptic: N = ceil(K(1/nat^2) K'(m1) / (K'(1/nat^2) K(m1))), m1 = (10^(gpass/10) - 1) /
/// (10^(gstop/10) - 1), the corners at the passband edges.
OrderSelection ellipord(std::span<const double> wp, std::span<const double> ws, double gpass,
                        double gstop, bool analog = false, std::optional<double> fs = std::nullopt);

/// The design of the family `ftype` (not Bessel) that meets the requirements: the order and
/// corners of its order selection, rp = gpass and rs = gstop.
Zpk iirdesign(std::span<const double> wp, std::span<const double> ws, double gpass, double gstop,
              FilterType ftype = FilterType::ellip, bool analog = false,
              std::optional<double> fs = std::nullopt);

}  // namespace zel::signal
