#pragma once
/// Analog low-pass prototypes in the s-plane: Bessel, Butterworth, Chebyshev and the
/// proportional-integral section, with the admission rule that caps a prototype at 32 poles.

#include "zel/filter/internal/complex_value.hpp"
#include "zel/filter/internal/filter_design_state.hpp"

namespace zel::filter::detail {

/// Number of entries of BESSEL_POLES, and the highest Bessel order it covers.
inline constexpr int kBesselPoleCount = 30;
inline constexpr int kMaxBesselOrder = 10;

/// Bessel poles normalised to a 3 dB frequency of 1 rad/s, grouped by order 1..10. The group of
/// order n starts at n*n/4 and holds (n + 1)/2 entries: the real pole first when n is odd, then
/// the upper member of each conjugate pair.
extern const ComplexValue BESSEL_POLES[kBesselPoleCount];

/// Offers one candidate pole. A candidate with re >= 0 (or NaN) is discarded and leaves the mask
/// alone; otherwise it is appended when bit 0 of admit_mask is set, and the mask shifts right.
void admit_pole(FilterDesignState& state, ComplexValue candidate);

/// Clears analog_pole_count and places the poles of the family in filter_flag for state.order;
/// the zero set is not touched. Chebyshev scales the Butterworth poles by the ripple in
/// ripple_db. A negative order, or a Bessel order above 10, leaves the prototype empty and
/// writes one diagnostic line to standard error.
void make_analog_prototype(FilterDesignState& state, unsigned filter_flag);

/// The PI section (s + 2 pi edge1) / s: a pole at 0 and a zero at -2 pi analog_edge1.
void make_pi_prototype(FilterDesignState& state);

}  // namespace zel::filter::detail
