#pragma once
/// A strided view of several signals of equal length in one buffer.

#include <cstddef>
#include <span>

namespace zel::signal {

/// `channels` signals of `length` samples each: sample i of channel c is
/// data[c * channel_stride + i * sample_stride]. Functions taking a Block check that every such
/// index lies inside `data` and throw std::invalid_argument otherwise.
template <typename T>
struct Block {
  std::span<T> data;
  std::size_t length = 0;
  std::size_t channels = 1;
  std::size_t sample_stride = 1;
  std::size_t channel_stride = 0;

  /// Channel after channel, each contiguous (a C-ordered array of shape (channels, length)).
  static Block rows(std::span<T> d, std::size_t channels, std::size_t length) {
    return {d, length, channels, 1, length};
  }
  /// Sample after sample, the channels of one sample side by side (shape (length, channels)).
  static Block interleaved(std::span<T> d, std::size_t channels, std::size_t length) {
    return {d, length, channels, channels, 1};
  }
  /// One contiguous signal.
  static Block single(std::span<T> d) { return {d, d.size(), 1, 1, 0}; }
};

}  // namespace zel::signal
