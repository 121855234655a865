#pragma once
/// Packing of a design's coefficient arrays into one array, and normalisation of coefficients to
/// 32- or 16-bit integers for fixed-point processing. The caller supplies every array and keeps
/// n (or count) within its lengths; nothing is checked. None of them throws or allocates.

#include <cstdint>

namespace zel::filter {

/// out_coeffs[0 .. 2n-1] = xcoeffs[0 .. n-1], then ycoeffs[0 .. n-1].
void mkfilter_coef_in_one_set(std::int32_t n, const double* xcoeffs, const double* ycoeffs,
                              double* out_coeffs);

/// out_coeffs[0 .. 2n] = scale, then xcoeffs[0 .. n-1], then ycoeffs[0 .. n-1].
void mkfilter_scale_coef_in_one_set(std::int32_t n, double scale, const double* xcoeffs,
                                    const double* ycoeffs, double* out_coeffs);

/// out_coeffs[i] = rint(maxvalue (coeffs[i] / m)), m the largest |coeffs[i]|: the element of
/// largest magnitude becomes +-maxvalue. Rounding follows the current mode (ties to even by
/// default). With no positive maximum (all 0 or NaN) every output is 0; a NaN quotient gives 0
/// and a result beyond the int32 range saturates.
void mkfilter_normalize_coeffs_int(std::int32_t count, std::int32_t maxvalue, const double* coeffs,
                                   std::int32_t* out_coeffs);

/// mkfilter_normalize_coeffs_int into 16 bits: the low 16 bits of each int32 result.
void mkfilter_normalize_coeffs_short(std::int32_t count, std::int16_t maxvalue,
                                     const double* coeffs, std::int16_t* out_coeffs);

/// out_coeffs[0] = rint(maxvalue coeffs[0]), the leading scale taken in units of maxvalue; the
/// remaining count - 1 elements are normalised among themselves.
void mkfilter_normalize_scale_coeffs_int(std::int32_t count, std::int32_t maxvalue,
                                         const double* coeffs, std::int32_t* out_coeffs);

}  // namespace zel::filter

// The packaging and normalising calls under their own names.
using zel::filter::mkfilter_coef_in_one_set;
using zel::filter::mkfilter_normalize_coeffs_int;
using zel::filter::mkfilter_normalize_coeffs_short;
using zel::filter::mkfilter_normalize_scale_coeffs_int;
using zel::filter::mkfilter_scale_coef_in_one_set;
