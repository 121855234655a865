/*
 * Filters samples one at a time in double precision to give tests a reference output. The
 * constructor cuts both coefficient lists to a common length, and both block runs pass their
 * samples through step, which reads and then shifts the shared histories. Consecutive calls
 * therefore continue one signal until reset.
 */
#include "support/reference/filter_direct_form.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zel_test::reference {

// b_ and both histories take their length from a_, so a_ must stay declared first.
DirectFormReference::DirectFormReference(const std::vector<double>& a, const std::vector<double>& b)
    : a_(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(a.size(), b.size()))),
      b_(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(a_.size())),
      last_in_(a_.size() - 1, 0.0),
      old_value_(a_.size() - 1, 0.0) {}

double DirectFormReference::step(double x) {
  const std::size_t m = a_.size() - 1;
  double acc = x * a_[0];
  for (std::size_t j = 0; j < m; ++j)
    acc = (a_[j + 1] * last_in_[j] + acc) - b_[j + 1] * old_value_[j];
  acc = acc / b_[0];
  // Going from the oldest entry down moves each value before it is overwritten: m = 3 visits j =
  // 2, then 1.
  for (std::size_t j = m; j-- > 1;) {
    last_in_[j] = last_in_[j - 1];
    old_value_[j] = old_value_[j - 1];
  }
  if (m > 0) {
    last_in_[0] = x;
    old_value_[0] = acc;
  }
  return acc;
}

std::vector<double> DirectFormReference::run(const std::vector<double>& x) {
  std::vector<double> y;
  y.reserve(x.size());
  for (const double v : x)
    y.push_back(step(v));
  return y;
}

std::vector<std::int32_t> DirectFormReference::run(const std::vector<std::int32_t>& x) {
  std::vector<std::int32_t> y;
  y.reserve(x.size());
  for (const std::int32_t v : x) {
    const double acc = step(static_cast<double>(v));
    std::int32_t out = 0;
    if (std::isnan(acc)) {
      out = 0;
    } else if (acc >= 2147483648.0) {
      out = std::numeric_limits<std::int32_t>::max();
    } else if (acc <= -2147483649.0) {
      out = std::numeric_limits<std::int32_t>::min();
    } else {
      // -2147483648.5 still gets here, since it truncates to the int32 minimum; casting a value
      // outside the range would be undefined.
      out = static_cast<std::int32_t>(acc);
    }
    y.push_back(out);
  }
  return y;
}

void DirectFormReference::reset() {
  std::fill(last_in_.begin(), last_in_.end(), 0.0);
  std::fill(old_value_.begin(), old_value_.end(), 0.0);
}

}  // namespace zel_test::reference
