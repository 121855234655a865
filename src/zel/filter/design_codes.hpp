#pragma once
/// The design codes of the filter designer: the two-letter texts, their flags, and a code pair as
/// the designer receives it. Nothing here throws or allocates.

#include <string_view>

namespace zel::filter {

/// Filter-type flags ("Be", "Bu", "Ch", "Re", "Pi").
inline constexpr unsigned kBessel = 1;
inline constexpr unsigned kButterworth = 2;
inline constexpr unsigned kChebyshev = 4;
inline constexpr unsigned kResonator = 8;
inline constexpr unsigned kProportionalIntegral = 16;

/// Pass-type flags ("Lp", "Hp", "Bp", "Bs", "Ap").
inline constexpr unsigned kLowPass = 32;
inline constexpr unsigned kHighPass = 64;
inline constexpr unsigned kBandPass = 128;
inline constexpr unsigned kBandStop = 256;
inline constexpr unsigned kAllPass = 512;
/// Band-pass or band-stop.
inline constexpr unsigned kBandShapes = kBandPass | kBandStop;
/// The four band shapes that have a gain rule.
inline constexpr unsigned kGainShapes = kLowPass | kHighPass | kBandPass | kBandStop;

/// "Be" 1, "Bu" 2, "Ch" 4, "Re" 8, "Pi" 16; any other text (or a null pointer) 0. Reads at
/// most three characters of a NUL-terminated text.
unsigned parse_filter_code(const char* text);

/// "Lp" 32, "Hp" 64, "Bp" 128, "Bs" 256, "Ap" 512; any other text (or a null pointer) 0.
unsigned parse_pass_code(const char* text);

/// As above for a counted text: only the exact two characters count, so a text with anything
/// after them (an embedded NUL included) is 0.
unsigned parse_filter_code(std::string_view text);
unsigned parse_pass_code(std::string_view text);

/// A code pair as the designer receives it: the two flags, and the texts they were read from,
/// which only name the codes in a diagnostic line.
struct DesignCodes {
  unsigned filter_flag;
  unsigned pass_flag;
  std::string_view filter_text;
  std::string_view pass_text;
};

/// The flags of two counted texts, with the texts kept for diagnostics.
DesignCodes read_design_codes(std::string_view filtertype, std::string_view passtype);

/// True for the pairs that the designer designs: a resonator with band-pass, band-stop or
/// all-pass; a classical family (Bessel, Butterworth, Chebyshev) or the PI section with one of
/// the four gain shapes.
bool is_design(unsigned filter_flag, unsigned pass_flag);

}  // namespace zel::filter
