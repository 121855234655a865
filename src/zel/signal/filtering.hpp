#pragma once
/// Recursive filtering: second-order sections and direct-form transfer functions, with initial
/// and final state, steady-state initial conditions, and zero-phase forward-backward filtering.
///
/// Sections are {b0, b1, b2, 1, a1, a2} and are filtered in direct form II transposed:
///   y = b0 x + z0,  z0 <- b1 x - a1 y + z1,  z1 <- b2 x - a2 y,
/// with y substituted in the state update, so that the state advances from itself:
///   z0 <- (p1 x + z1) - a1 z0,  z1 <- p2 x - a2 z0,  p1 = b1 - a1 b0,  p2 = b2 - a2 b0
/// (p1, p2 in double; where one of them overflows, every section takes the first form). The
/// state is that of the first form either way.
/// A transfer function b, a (a[0] != 0) is normalised by a[0] and filtered the same way with
/// max(len a, len b) - 1 state values. State per channel: for sections, 2 values per section,
/// section after section; for a transfer function, its state values in order. Functions are
/// safe to call from many threads at once on shared inputs. They throw std::invalid_argument
/// for bad arguments (message naming the function, argument and value) and never write to
/// standard error. The real functions carry NaN and infinity in the data through the recursion:
/// with at least one state value, a non-finite sample or initial state value leaves the final
/// state non-finite (every operation of the recursion with a non-finite operand has a non-finite
/// result, and every state value feeds the next), which callers may use to check a whole signal
/// by its final state.

#include <complex>
#include <optional>
#include <span>
#include <vector>

#include "zel/signal/block.hpp"
#include "zel/signal/types.hpp"

namespace zel::signal {

/// Output signal and final state of a single-channel filtering.
template <typename T>
struct FilterResult {
  std::vector<T> y;
  std::vector<T> zf;
};

/// Filters `x` through `sos` from the state `zi` (2 per section; empty for rest). Throws for an
/// empty `sos`, a section with a0 != 1 or a non-finite coefficient, or a `zi` of another size.
FilterResult<double> sosfilt(std::span<const Section> sos, std::span<const double> x,
                             std::span<const double> zi = {});
FilterResult<float> sosfilt(std::span<const Section> sos, std::span<const float> x,
                            std::span<const float> zi = {});

/// Filters every channel of `x` into `y` (same length and channel count; `y` may be the very
/// same view as `x` for in-place filtering, but must not otherwise overlap it). `z` holds the
/// state of every channel, channels * 2 * sections values, channel after channel; it is read as
/// the initial state and left holding the final state. Channels are filtered several at a time
/// in vector lanes; each channel's arithmetic is that of the single-channel call (where two NaN
/// operands meet, the NaN that propagates may differ).
void sosfilt(std::span<const Section> sos, Block<const double> x, Block<double> y,
             std::span<double> z);
void sosfilt(std::span<const Section> sos, Block<const float> x, Block<float> y,
             std::span<float> z);

/// Filters `x` through b(z) / a(z) from the state `zi` (max(len a, len b) - 1 values; empty for
/// rest). Throws for an empty b or a, a[0] == 0, non-finite coefficients, or a `zi` of another
/// size.
FilterResult<double> lfilter(std::span<const double> b, std::span<const double> a,
                             std::span<const double> x, std::span<const double> zi = {});
FilterResult<float> lfilter(std::span<const double> b, std::span<const double> a,
                            std::span<const float> x, std::span<const float> zi = {});

/// lfilter of every channel of `x` into `y` (as the block sosfilt); `z` holds
/// channels * (max(len a, len b) - 1) state values, read and replaced by the final state.
void lfilter(std::span<const double> b, std::span<const double> a, Block<const double> x,
             Block<double> y, std::span<double> z);
void lfilter(std::span<const double> b, std::span<const double> a, Block<const float> x,
             Block<float> y, std::span<float> z);

/// The state that makes a unit step's output constant from the first sample: the steady state
/// of each section (normalised by its a0, which must not be 0) for a unit input, scaled by the
/// dc gain of the sections before it. Multiply by the first input sample to start without a
/// transient. Throws zel::numeric_error when a section has a pole at z = 1 (no steady state).
std::vector<double> sosfilt_zi(std::span<const Section> sos);

/// The steady state of b(z) / a(z) for a unit step (max(len a, len b) - 1 values), from
/// y = sum b / sum a and z[k] = sum_{j > k} (b[j] - a[j] y) with b, a normalised by the first
/// non-zero a. Throws zel::numeric_error when sum a == 0.
std::vector<double> lfilter_zi(std::span<const double> b, std::span<const double> a);

/// Complex filtering. Sections are {b0, b1, b2, a0, a1, a2} with a0 = 1, filtered in direct form
/// II transposed (y = b0 x + z0, z0 <- b1 x - a1 y + z1, z1 <- b2 x - a2 y); a transfer function
/// is normalised by a[0] as in the real case. Where every coefficient is real, the real and
/// imaginary parts of the signal are filtered as two real channels with the real kernels. The
/// state layouts and the checks are those of the real functions; in addition the data and the
/// initial state must be finite.
using ComplexSection = std::array<std::complex<double>, 6>;

FilterResult<std::complex<double>> sosfilt(std::span<const ComplexSection> sos,
                                           std::span<const std::complex<double>> x,
                                           std::span<const std::complex<double>> zi = {});
void sosfilt(std::span<const ComplexSection> sos, Block<const std::complex<double>> x,
             Block<std::complex<double>> y, std::span<std::complex<double>> z);

FilterResult<std::complex<double>> lfilter(std::span<const std::complex<double>> b,
                                           std::span<const std::complex<double>> a,
                                           std::span<const std::complex<double>> x,
                                           std::span<const std::complex<double>> zi = {});
void lfilter(std::span<const std::complex<double>> b, std::span<const std::complex<double>> a,
             Block<const std::complex<double>> x, Block<std::complex<double>> y,
             std::span<std::complex<double>> z);

/// Steady states as the real functions, in complex arithmetic. Throw zel::numeric_error where
/// sum a == 0 (a section's or the transfer function's pole at z = 1).
std::vector<std::complex<double>> sosfilt_zi(std::span<const ComplexSection> sos);
std::vector<std::complex<double>> lfilter_zi(std::span<const std::complex<double>> b,
                                             std::span<const std::complex<double>> a);

/// Extension of the signal at both ends before forward-backward filtering: `odd` (point
/// reflection 2 x[0] - x[k]), `even` (mirror x[k]), `constant` (edge value), `none`.
enum class PadType { odd, even, constant, none };

/// Zero-phase filtering: the signal extended by `padlen` samples at each end (default
/// 3 * (2 * sections + 1), less the number of sections with b2 == 0 and a2 == 0 counted as in
/// the reference; 0 with PadType::none), filtered forward from the steady state times its first
/// sample, then backward from the steady state times the last forward output, and cut back.
/// Throws when x is not longer than the padding.
std::vector<double> sosfiltfilt(std::span<const Section> sos, std::span<const double> x,
                                PadType padtype = PadType::odd,
                                std::optional<std::size_t> padlen = std::nullopt);

/// Zero-phase filtering by b(z) / a(z) as sosfiltfilt; the default padding is
/// 3 * max(len a, len b).
std::vector<double> filtfilt(std::span<const double> b, std::span<const double> a,
                             std::span<const double> x, PadType padtype = PadType::odd,
                             std::optional<std::size_t> padlen = std::nullopt);

/// Complex zero-phase filtering, as the real functions (x must be finite).
std::vector<std::complex<double>> sosfiltfilt(std::span<const ComplexSection> sos,
                                              std::span<const std::complex<double>> x,
                                              PadType padtype = PadType::odd,
                                              std::optional<std::size_t> padlen = std::nullopt);
std::vector<std::complex<double>> filtfilt(std::span<const std::complex<double>> b,
                                           std::span<const std::complex<double>> a,
                                           std::span<const std::complex<double>> x,
                                           PadType padtype = PadType::odd,
                                           std::optional<std::size_t> padlen = std::nullopt);

}  // namespace zel::signal
