#pragma once
// Lane kernels of the recursive filters: W channels advance together, each lane doing exactly
// the arithmetic of a single-channel filter, so the lane count never changes a result.

#include <cstddef>
#include <span>
#include <vector>

#include "zel/signal/block.hpp"
#include "zel/signal/types.hpp"

namespace zel::signal::detail {

/// Checks that every index of `b` lies in its span; for an output block also that no two
/// (channel, sample) pairs share an element. Throws std::invalid_argument naming `function`.
template <typename T>
void check_block(const char* function, const char* argument, const Block<T>& b, bool output);

/// Throws std::invalid_argument unless `y` describes the same elements as `x` or no element of
/// `y` lies in the memory range of `x`.
template <typename T>
void check_no_partial_overlap(const char* function, const Block<const T>& x, const Block<T>& y);

/// Section coefficients in the form the kernels step: {b0, p1, p2, a1, a2} per section. With
/// state_space, p1 = b1 - a1 b0 and p2 = b2 - a2 b0 and the state is advanced from itself
/// (z0 <- (p1 x + z1) - a1 z0, z1 <- p2 x - a2 z0); otherwise p1 = b1, p2 = b2 and the step is
/// that of direct form II transposed through y. Either way the state is the direct form II
/// transposed state (y = b0 x + z0).
template <typename T>
struct SectionCoefficients {
  std::vector<T> c;
  bool state_space = true;
};

/// Checks sections (non-empty, a0 == 1, finite) and returns their kernel coefficients in T. The
/// state-space step is taken unless p1 or p2 of some section is not finite in T.
template <typename T>
SectionCoefficients<T> section_coefficients(const char* function, std::span<const Section> sos);

/// Runs the sections of `coef` over `length` samples of `lanes` channels; x and y point at the
/// first sample of the first channel. `state` holds 2 * sections * lanes values laid out
/// [section][0/1][lane] and is updated. Every lane count gives each channel the same bits.
template <typename T>
void run_sections(const T* coef, std::size_t sections, bool stateSpace, T* state, std::size_t lanes,
                  const T* x, std::size_t xSample, std::size_t xChannel, T* y, std::size_t ySample,
                  std::size_t yChannel, std::size_t length);

template <typename T>
void run_sections(const SectionCoefficients<T>& coef, T* state, std::size_t lanes, const T* x,
                  std::size_t xSample, std::size_t xChannel, T* y, std::size_t ySample,
                  std::size_t yChannel, std::size_t length) {
  run_sections(coef.c.data(), coef.c.size() / 5, coef.state_space, state, lanes, x, xSample,
               xChannel, y, ySample, yChannel, length);
}

/// Direct form II transposed of order K = b.size() - 1 (b, a normalised, of equal length), over
/// `lanes` channels; `state` is K * lanes values laid out [k][lane].
template <typename T>
void run_transfer(const T* b, const T* a, std::size_t order, T* state, std::size_t lanes,
                  const T* x, std::size_t xSample, std::size_t xChannel, T* y, std::size_t ySample,
                  std::size_t yChannel, std::size_t length);

/// Widest lane group the kernels use: 8 where the processor has AVX-512 (one vector of doubles,
/// and the state of four sections in its registers), 4 with AVX2, else 2. Fixed for the life of
/// the process, whatever instruction set is in force.
std::size_t max_lanes();

/// Most lanes any lane group has, for buffers sized before the group is known.
inline constexpr std::size_t kMaxLanes = 8;

/// Widest lane group used for `remaining` channels: 8, 4, 2 or 1, at most max_lanes().
inline std::size_t lane_group(std::size_t remaining) {
  const std::size_t w = max_lanes();
  return remaining >= 8 && w >= 8 ? 8 : remaining >= 4 && w >= 4 ? 4 : remaining >= 2 ? 2 : 1;
}

}  // namespace zel::signal::detail
