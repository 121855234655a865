#pragma once
// Plain direct-form recursion of the filter object, step by step as its difference equation is
// written: shifting history arrays, most recent first, and an unconditional division by b[0].
// The oracle of the ring-buffer kernels of zel::filter::DirectFormFilter.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zel_test::reference {

class DirectFormReference {
 public:
  /// a[0..M], b[0..M] with M = min(a.size(), b.size()) - 1 >= 0; the history starts at zero.
  DirectFormReference(const std::vector<double>& a, const std::vector<double>& b);

  /// One sample x:
  ///   1. acc = x a[0];
  ///   2. for j = 0 .. M-1: acc = (a[j+1] lastIn[j] + acc) - b[j+1] oldValue[j];
  ///   3. acc = acc / b[0];
  ///   4. for j = M-1 down to 1: lastIn[j] = lastIn[j-1], oldValue[j] = oldValue[j-1];
  ///   5. lastIn[0] = x, oldValue[0] = acc (when M > 0);
  /// returns acc.
  double step(double x);

  /// Every sample of a block in turn.
  std::vector<double> run(const std::vector<double>& x);
  /// An int32 block: each input as a double, each output acc truncated toward zero, saturated to
  /// the int32 range, NaN to 0; the history keeps the doubles.
  std::vector<std::int32_t> run(const std::vector<std::int32_t>& x);

  /// Sets both history arrays to zero.
  void reset();

 private:
  std::vector<double> a_, b_;
  std::vector<double> last_in_, old_value_;
};

}  // namespace zel_test::reference
