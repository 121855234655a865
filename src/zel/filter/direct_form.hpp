#pragma once
/// The running state of a recursive filter: direct-form coefficients and the input and output
/// history, carried from one block of samples to the next.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zel::filter {

/// Direct-form recursion of order M over coefficients a[0..M], b[0..M]:
///   out[n] = (a[0] in[n] + sum_{k=1..M} (a[k] in[n-k] - b[k] out[n-k])) / b[0],
/// accumulated as acc = x a[0]; acc = (a[k] in[n-k] + acc) - b[k] out[n-k] for k = 1..M;
/// acc / b[0] (skipped when b[0] is 1, since x / 1 is x). The history holds doubles (inputs and
/// unconverted outputs), so the double and int32 blocks share it. M = 0 is the pure gain
/// a[0] / b[0] with no history. A default-constructed filter is that gain with a = b = {1}. Use
/// from one thread at a time.
class DirectFormFilter {
 public:
  /// Takes a[0..M] and b[0..M], M = min(a.size(), b.size()) - 1, and clears the history. Throws
  /// std::invalid_argument when either is empty and std::bad_alloc when the history cannot be
  /// allocated; on any throw the filter is left exactly as it was.
  void assign(const std::vector<double>& a, const std::vector<double>& b);
  /// As above with a[0..count-1] and b[0..count-1] (M = count - 1) read from two arrays.
  void assign(const double* a, const double* b, std::size_t count);
  /// Sets every history entry to 0, keeping the coefficients.
  void clear() noexcept;
  /// Recursion length M.
  std::size_t order() const noexcept { return order_; }

  /// Everything the filter holds: a[0..M], b[0..M] and the history, the M most recent (input,
  /// output) pairs, newest first (2 M values).
  struct State {
    std::vector<double> a;
    std::vector<double> b;
    std::vector<double> history;
  };
  /// The state, for saving the filter. Throws std::bad_alloc.
  State state() const;
  /// Takes a state of state(), so that the filter goes on as the saved one would, bit for bit.
  /// Throws std::invalid_argument unless a and b have the same length M + 1 >= 1 and history
  /// 2 M values, std::bad_alloc; on any throw the filter is left as it was.
  void restore(const State& state);

  /// Filters one block; the history advances by data.size() samples. Throws std::bad_alloc when
  /// the output cannot be allocated (the history is then unchanged).
  std::vector<double> apply(const std::vector<double>& data);
  /// As above for int32 samples; each output is truncated toward zero and saturated to the int32
  /// range, NaN to 0.
  std::vector<std::int32_t> apply(const std::vector<std::int32_t>& data);

 private:
  template <typename In, typename Out>
  std::vector<Out> run(const std::vector<In>& data);

  double a0_ = 1;
  double b0_ = 1;
  std::size_t order_ = 0;
  // taps_[2k], taps_[2k+1] = a[k+1], b[k+1] for k = 0..M-1.
  std::vector<double> taps_;
  // Doubled ring of (input, output) pairs: pair i sits at [2i] and [2i+1] and is mirrored at pair
  // i + M. The M pairs from pos_ on are the history most recent first, always contiguous.
  std::vector<double> history_;
  std::size_t pos_ = 0;
};

}  // namespace zel::filter
