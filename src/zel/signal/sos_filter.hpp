#pragma once
/// A streaming filter of second-order sections: its state carries over from one block to the
/// next, so filtering a signal block by block gives the bits of one sosfilt call.

#include <cstddef>
#include <span>
#include <vector>

#include "zel/signal/block.hpp"
#include "zel/signal/types.hpp"

namespace zel::signal {

/// Streaming sosfilt over `channels` channels. Construction, copying and set_sections allocate;
/// nothing else does. Every member either succeeds or throws before changing the object (the
/// strong guarantee; copying and set_sections build the new state first and then swap). An
/// object is used by one thread at a time.
class SosFilter {
 public:
  /// Checks the sections as sosfilt does (non-empty, a0 == 1, finite) and `channels` >= 1;
  /// throws std::invalid_argument otherwise. The state starts at rest.
  explicit SosFilter(std::span<const Section> sos, std::size_t channels = 1);

  SosFilter(const SosFilter&) = default;
  SosFilter(SosFilter&&) noexcept = default;
  /// Copies into a new object first, then swaps: a failed allocation leaves *this unchanged.
  SosFilter& operator=(const SosFilter& other);
  SosFilter& operator=(SosFilter&&) noexcept = default;
  ~SosFilter() = default;

  std::size_t channels() const { return channels_; }
  std::size_t sections() const { return sections_; }
  /// The sections as given.
  std::span<const Section> sos() const noexcept { return sos_; }

  /// Filters frames of interleaved channels (in[i * channels + c] is sample i of channel c) into
  /// `out`. Sizes must be equal and a multiple of channels(); `out` may be `in` itself.
  void process(std::span<const double> in, std::span<double> out);

  /// In place: `data` is replaced by its filtered frames.
  void process(std::span<double> data);

  /// Filters a block of channels() channels in any layout into `out` (same length; `out` may be
  /// the same view as `in`).
  void process(Block<const double> in, Block<double> out);

  /// Sets every state value to 0.
  void reset();

  /// Sets the state (channels * 2 * sections values, channel after channel, 2 per section in
  /// the layout of sosfilt). Throws std::invalid_argument for another size or a non-finite
  /// value.
  void set_state(std::span<const double> zi);

  /// The state in the layout of set_state.
  std::vector<double> state() const;

  /// Starts from the steady state of a constant input equal to first[c] on channel c (sosfilt_zi
  /// times first[c]), so that such an input gives a constant output from the first sample.
  /// Throws std::invalid_argument unless first.size() == channels(), zel::numeric_error when a
  /// section has no steady state.
  void steady_state(std::span<const double> first);

  /// Replaces the sections (and zeroes the state); the channel count stays.
  void set_sections(std::span<const Section> sos);

 private:
  // State of the lane group starting at channel c0 with W lanes: 2 * sections * W values from
  // offset 2 * sections * c0, laid out [section][0/1][lane].
  std::size_t offset(std::size_t channel, std::size_t k) const;

  std::vector<Section> sos_;   // the sections as given
  std::vector<double> coef_;   // kernel coefficients {b0, p1, p2, a1, a2} per section
  std::vector<double> state_;  // lane-group layout
  std::vector<double> zi_;     // sosfilt_zi, computed on demand by steady_state
  std::size_t channels_ = 1;
  std::size_t sections_ = 0;
  bool state_space_ = true;  // the kernels' step (see the kernel coefficients)
};

}  // namespace zel::signal
