#pragma once
/// The per-call record of one filter design, and the flags of the design codes.

#include <cstdint>

#include "zel/filter/design_codes.hpp"
#include "zel/filter/internal/complex_value.hpp"

namespace zel::filter::detail {

/// Capacity of each pole and zero set.
inline constexpr int kMaxRoots = 512;
/// Capacity of a polynomial work array: degree up to kMaxRoots.
inline constexpr int kMaxCoefficients = kMaxRoots + 1;

/// 2 pi as the nearest double.
inline constexpr double kTwoPi = 6.283185307179586476925286766559;
/// pi as the nearest double.
inline constexpr double kPi = 3.141592653589793238462643383280;

/// One design call's working record. It is deliberately left uninitialised: every field is
/// written by the step that first needs it. Frequencies are fractions of the sample rate.
struct FilterDesignState {
  ComplexValue analog_poles[kMaxRoots];
  ComplexValue analog_zeros[kMaxRoots];
  std::int32_t analog_pole_count;
  std::int32_t analog_zero_count;
  ComplexValue digital_poles[kMaxRoots];
  ComplexValue digital_zeros[kMaxRoots];
  std::int32_t digital_pole_count;
  std::int32_t digital_zero_count;
  std::int32_t order;
  double alpha1;
  double alpha2;
  ComplexValue response_at_dc;       ///< H(1)
  ComplexValue response_at_centre;   ///< H(e^{j pi (alpha1 + alpha2)})
  ComplexValue response_at_nyquist;  ///< H(-1)
  double analog_edge1;               ///< tan(pi alpha1) / pi
  double analog_edge2;               ///< tan(pi alpha2) / pi
  double ripple_db;                  ///< Chebyshev passband ripple, negative dB
  double resonance_q;                ///< resonator quality factor, 0 for infinite
  std::uint32_t admit_mask;          ///< bit 0 admits the next left-half-plane pole
};

}  // namespace zel::filter::detail
