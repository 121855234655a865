#pragma once
/// The designer's entry by flags: what mkfilter does once its code texts are read. Library code
/// that already holds the flags (the filter object) designs through it without spelling a code.

#include <cstddef>
#include <cstdint>

#include "zel/filter/design_codes.hpp"

namespace zel::filter {

/// The most values any design writes to each coefficient array: 32 prototype poles, doubled by a
/// band transform, plus one.
inline constexpr std::size_t kMaxDesignCoefficients = 65;

/// What a design call wrote.
struct DesignOutcome {
  /// Number of coefficients written to each array (N + 1).
  std::int32_t count;
  /// False when the code pair is not a design (is_design is false): the empty design was written
  /// and one diagnostic line names the codes.
  bool designed;
};

/// Designs the filter of codes.filter_flag and codes.pass_flag, as mkfilter does for its texts
/// (see mkfilter.hpp for value, order, the frequencies and the coefficient layout), writing at
/// most kMaxDesignCoefficients values to each array. A pair that is not a design gives the empty
/// design (count 1, xcoeffs[0] = ycoeffs[0] = 1) and one line on standard error: for an unknown
/// filter type with a gain shape
///   mkfilter: unknown filter type "<filter_text>"; the design is empty
/// and otherwise
///   mkfilter: filter type "<filter_text>" with pass type "<pass_text>" is not a design; the
///   design is empty
/// with the texts quoted byte for byte (a NUL as \0, a backslash as \\, other control bytes as
/// \xHH, cut after 48 characters). Throws nothing and allocates nothing.
DesignOutcome design(const DesignCodes& codes, double value, std::int32_t order, double alpha1,
                     double alpha2, double* xcoeffs, double* ycoeffs) noexcept;

}  // namespace zel::filter
