#pragma once
// Kernels of the complex recursive filters, one channel at a time. Complex products are written
// out, (ar br - ai bi) + j (ar bi + ai br), with no special handling of infinities (the callers
// refuse non-finite coefficients and data).

#include <complex>
#include <cstddef>

namespace zel::signal::detail {

/// Direct form II transposed of order K over n samples of one complex channel:
///   y = b0 x + z0,  z[k] <- z[k + 1] + b[k + 1] x - a[k + 1] y,  z[K - 1] <- b[K] x - a[K] y,
/// b and a normalised (a[0] = 1), both K + 1 long; `state` holds z[0..K-1] and is updated. x and
/// y step by xs and ys elements and may be the same memory.
void run_transfer_complex(const std::complex<double>* b, const std::complex<double>* a,
                          std::size_t order, std::complex<double>* state,
                          const std::complex<double>* x, std::size_t xs, std::complex<double>* y,
                          std::size_t ys, std::size_t n);

/// Cascade of sections {b0, b1, b2, a1, a2} (a0 = 1) in direct form II transposed, section by
/// section over one complex channel: y = b0 x + z0, z0 <- b1 x - a1 y + z1, z1 <- b2 x - a2 y.
/// `state` holds z0, z1 of each section in turn and is updated.
void run_sections_complex(const std::complex<double>* coef, std::size_t sections,
                          std::complex<double>* state, const std::complex<double>* x,
                          std::size_t xs, std::complex<double>* y, std::size_t ys, std::size_t n);

/// True when none of the n values is NaN or infinite (a block is tested at once: x * 0 is 0 for
/// every finite x and NaN otherwise).
bool all_finite(const double* p, std::size_t n);

}  // namespace zel::signal::detail
