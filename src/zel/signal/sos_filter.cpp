/*
 * Filters channels through a cascade of second-order sections while keeping the filter state
 * between calls. The constructor turns the sections into kernel coefficients and a zeroed state,
 * and the span overloads of process wrap their data as interleaved blocks for the Block overload,
 * which runs the kernel on one group of lanes at a time. The state is stored in that lane-group
 * order, so set_state, state and steady_state go through offset to translate from channel order.
 * Arguments are checked before the state is written, so a rejected call leaves the filter as it
 * was.
 */
#include "zel/signal/sos_filter.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "zel/signal/filtering.hpp"
#include "zel/signal/internal/kernels.hpp"
#include "zel/signal/internal/messages.hpp"

namespace zel::signal {

namespace {

using detail::fail;
using detail::number;

std::string count(std::size_t n) {
  return number(static_cast<long long>(n));
}

}  // namespace

SosFilter::SosFilter(std::span<const Section> sos, std::size_t channels)
    : channels_(channels), sections_(sos.size()) {
  detail::SectionCoefficients<double> c = detail::section_coefficients<double>("SosFilter", sos);
  if (channels == 0) fail("SosFilter", "channels must be >= 1, got 0");
  // Dividing the limit keeps the test from wrapping as a product could. The divisor is non-zero
  // because section_coefficients has already thrown for an empty sos.
  if (channels > state_.max_size() / (2 * sections_))
    fail("SosFilter",
         "channels * 2 * sections does not fit in memory, got channels " + count(channels));
  coef_ = std::move(c.c);
  state_space_ = c.state_space;
  // The sections are kept as given because steady_state derives zi_ from them, not from coef_.
  sos_.assign(sos.begin(), sos.end());
  state_.assign(channels_ * 2 * sections_, 0.0);
}

SosFilter& SosFilter::operator=(const SosFilter& other) {
  if (this != &other) {
    SosFilter copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// Walks the lane groups from channel 0 until one holds the channel, which must be below channels_.
// With 7 channels, 1 section and groups of 4, 2 and 1, channel 5 at k = 1 is lane 1 of the group
// starting at 4: 2 * 1 * 4 + 1 * 2 + 1 = 11.
std::size_t SosFilter::offset(std::size_t channel, std::size_t k) const {
  std::size_t c0 = 0;
  for (;;) {
    const std::size_t W = detail::lane_group(channels_ - c0);
    if (channel < c0 + W) return 2 * sections_ * c0 + k * W + (channel - c0);
    c0 += W;
  }
}

void SosFilter::process(std::span<const double> in, std::span<double> out) {
  if (in.size() != out.size())
    fail("SosFilter::process",
         "out must have the size of in, " + count(in.size()) + ", got " + count(out.size()));
  if (in.size() % channels_ != 0)
    fail("SosFilter::process", "the size of in must be a multiple of channels, " +
                                   count(channels_) + ", got " + count(in.size()));
  const std::size_t frames = in.size() / channels_;
  process(Block<const double>::interleaved(in, channels_, frames),
          Block<double>::interleaved(out, channels_, frames));
}

void SosFilter::process(std::span<double> data) {
  process(std::span<const double>(data), data);
}

void SosFilter::process(Block<const double> in, Block<double> out) {
  const char* name = "SosFilter::process";
  detail::check_block(name, "in", in, false);
  detail::check_block(name, "out", out, true);
  if (in.channels != channels_ || out.channels != channels_ || in.length != out.length)
    fail(name, "in and out must both hold " + count(channels_) + " channels of one length, got " +
                   count(in.channels) + " x " + count(in.length) + " and " + count(out.channels) +
                   " x " + count(out.length));
  detail::check_no_partial_overlap(name, in, out);
  if (in.length == 0) return;
  for (std::size_t c0 = 0; c0 < channels_;) {
    // The grouping must match the walk in offset, or a channel would run on another channel's
    // state.
    const std::size_t W = detail::lane_group(channels_ - c0);
    detail::run_sections(coef_.data(), sections_, state_space_, state_.data() + 2 * sections_ * c0,
                         W, in.data.data() + c0 * in.channel_stride, in.sample_stride,
                         in.channel_stride, out.data.data() + c0 * out.channel_stride,
                         out.sample_stride, out.channel_stride, in.length);
    c0 += W;
  }
}

void SosFilter::reset() {
  std::fill(state_.begin(), state_.end(), 0.0);
}

void SosFilter::set_state(std::span<const double> zi) {
  if (zi.size() != state_.size())
    fail("SosFilter::set_state", "zi must hold channels * 2 * sections = " + count(state_.size()) +
                                     " values, got " + count(zi.size()));
  for (const double v : zi)
    if (!std::isfinite(v)) fail("SosFilter::set_state", "zi must be finite, got " + number(v));
  // Reached once every value has passed, so a bad one cannot leave the state half replaced.
  for (std::size_t c = 0; c < channels_; ++c)
    for (std::size_t k = 0; k < 2 * sections_; ++k)
      state_[offset(c, k)] = zi[c * 2 * sections_ + k];
}

std::vector<double> SosFilter::state() const {
  std::vector<double> zi(state_.size());
  for (std::size_t c = 0; c < channels_; ++c)
    for (std::size_t k = 0; k < 2 * sections_; ++k)
      zi[c * 2 * sections_ + k] = state_[offset(c, k)];
  return zi;
}

void SosFilter::steady_state(std::span<const double> first) {
  const char* name = "SosFilter::steady_state";
  if (first.size() != channels_)
    fail(name, "first must hold one value per channel, " + count(channels_) + ", got " +
                   count(first.size()));
  for (const double v : first)
    if (!std::isfinite(v)) fail(name, "first must be finite, got " + number(v));
  // Computed once per set of sections and before the state is touched, so a throw here changes
  // nothing.
  if (zi_.empty()) zi_ = sosfilt_zi(sos_);
  for (std::size_t c = 0; c < channels_; ++c)
    for (std::size_t k = 0; k < 2 * sections_; ++k)
      state_[offset(c, k)] = zi_[k] * first[c];
}

void SosFilter::set_sections(std::span<const Section> sos) {
  // The new object starts with an empty zi_, so steady_state cannot reuse values of the old
  // sections.
  SosFilter replacement(sos, channels_);
  *this = std::move(replacement);
}

}  // namespace zel::signal
