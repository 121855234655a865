#include "zel/filter/direct_form.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "zel/filter/internal/int32_conversion.hpp"

namespace zel::filter {
namespace {

template <typename Out>
Out from_acc(double acc);
template <>
double from_acc<double>(double acc) {
  return acc;
}
template <>
std::int32_t from_acc<std::int32_t>(double acc) {
  return detail::to_int32(acc);
}

// The coefficients and history of one DirectFormFilter, as the kernels read them.
struct RecursionView {
  double a0;
  double b0;
  const double* taps;
  double* ring;
  std::size_t m;
  std::size_t pos;
};

// One block of the recursion over M = kM (or, for kM = 0, the runtime m >= 1). Returns the new
// ring position.
template <bool kDivide, std::size_t kM, typename In, typename Out>
std::size_t recur(const RecursionView& v, const In* in, std::size_t n, Out* out) {
  const std::size_t m = kM != 0 ? kM : v.m;
  const double a0 = v.a0;
  const double b0 = v.b0;
  const double* taps = v.taps;
  double* ring = v.ring;
  std::size_t pos = v.pos;
  const double a1 = taps[0];
  const double b1 = taps[1];
  // The newest pair also lives in registers, so the output-to-output path skips the store.
  double last_in = ring[2 * pos];
  double last_out = ring[2 * pos + 1];
  for (std::size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(in[i]);
    // w[2j], w[2j+1]: the input and the output j + 1 samples back.
    const double* w = ring + 2 * pos;
    double acc = x * a0;
    acc = (a1 * last_in + acc) - b1 * last_out;
    for (std::size_t j = 1; j < m; ++j)
      acc = (taps[2 * j] * w[2 * j] + acc) - taps[2 * j + 1] * w[2 * j + 1];
    if constexpr (kDivide) acc = acc / b0;
    // Step the window back one pair and write the newest pair there and at its mirror.
    pos = (pos == 0 ? m : pos) - 1;
    ring[2 * pos] = x;
    ring[2 * pos + 1] = acc;
    ring[2 * (pos + m)] = x;
    ring[2 * (pos + m) + 1] = acc;
    last_in = x;
    last_out = acc;
    out[i] = from_acc<Out>(acc);
  }
  return pos;
}

// M = 0: the pure gain a[0] / b[0], no history.
template <bool kDivide, typename In, typename Out>
void gain(double a0, double b0, const In* in, std::size_t n, Out* out) {
  for (std::size_t i = 0; i < n; ++i) {
    double acc = static_cast<double>(in[i]) * a0;
    if constexpr (kDivide) acc = acc / b0;
    out[i] = from_acc<Out>(acc);
  }
}

// Fixed M for the common short recursions, so their tap loop unrolls.
template <bool kDivide, typename In, typename Out>
std::size_t block(const RecursionView& v, const In* in, std::size_t n, Out* out) {
  switch (v.m) {
    case 0:
      gain<kDivide>(v.a0, v.b0, in, n, out);
      return v.pos;
    case 1:
      return recur<kDivide, 1>(v, in, n, out);
    case 2:
      return recur<kDivide, 2>(v, in, n, out);
    case 3:
      return recur<kDivide, 3>(v, in, n, out);
    case 4:
      return recur<kDivide, 4>(v, in, n, out);
    case 5:
      return recur<kDivide, 5>(v, in, n, out);
    case 6:
      return recur<kDivide, 6>(v, in, n, out);
    case 7:
      return recur<kDivide, 7>(v, in, n, out);
    case 8:
      return recur<kDivide, 8>(v, in, n, out);
    default:
      return recur<kDivide, 0>(v, in, n, out);
  }
}

}  // namespace

void DirectFormFilter::assign(const std::vector<double>& a, const std::vector<double>& b) {
  assign(a.data(), b.data(), std::min(a.size(), b.size()));
}

void DirectFormFilter::assign(const double* a, const double* b, std::size_t count) {
  if (count == 0) throw std::invalid_argument("DirectFormFilter::assign: no coefficients");
  // Build the new state aside; only the non-throwing commit below touches the object, so an
  // allocation failure leaves it as it was.
  const std::size_t order = count - 1;
  std::vector<double> taps(2 * order);
  for (std::size_t k = 0; k < order; ++k) {
    taps[2 * k] = a[k + 1];
    taps[2 * k + 1] = b[k + 1];
  }
  std::vector<double> history(4 * order, 0.0);
  order_ = order;
  a0_ = a[0];
  b0_ = b[0];
  taps_.swap(taps);
  history_.swap(history);
  pos_ = 0;
}

DirectFormFilter::State DirectFormFilter::state() const {
  State s;
  s.a.push_back(a0_);
  s.b.push_back(b0_);
  for (std::size_t k = 0; k < order_; ++k) {
    s.a.push_back(taps_[2 * k]);
    s.b.push_back(taps_[2 * k + 1]);
  }
  const auto begin = history_.begin() + static_cast<std::ptrdiff_t>(2 * pos_);
  s.history.assign(begin, begin + static_cast<std::ptrdiff_t>(2 * order_));
  return s;
}

void DirectFormFilter::restore(const State& state) {
  if (state.a.empty() || state.a.size() != state.b.size() ||
      state.history.size() != 2 * (state.a.size() - 1)) {
    throw std::invalid_argument(
        "DirectFormFilter::restore: a and b must have one length M + 1 >= 1 and history 2 M "
        "values");
  }
  DirectFormFilter f;
  f.assign(state.a, state.b);
  // Pairs 0 .. M-1 and their mirrors M .. 2M-1, read from pos_ = 0.
  std::copy(state.history.begin(), state.history.end(), f.history_.begin());
  std::copy(state.history.begin(), state.history.end(),
            f.history_.begin() + static_cast<std::ptrdiff_t>(state.history.size()));
  *this = std::move(f);
}

void DirectFormFilter::clear() noexcept {
  std::fill(history_.begin(), history_.end(), 0.0);
}

std::vector<double> DirectFormFilter::apply(const std::vector<double>& data) {
  return run<double, double>(data);
}

std::vector<std::int32_t> DirectFormFilter::apply(const std::vector<std::int32_t>& data) {
  return run<std::int32_t, std::int32_t>(data);
}

template <typename In, typename Out>
std::vector<Out> DirectFormFilter::run(const std::vector<In>& data) {
  std::vector<Out> out(data.size());
  const RecursionView v{a0_, b0_, taps_.data(), history_.data(), order_, pos_};
  // x / 1 is x for every double, so a unit b[0] needs no division.
  if (b0_ == 1.0) {
    pos_ = block<false>(v, data.data(), data.size(), out.data());
  } else {
    pos_ = block<true>(v, data.data(), data.size(), out.data());
  }
  return out;
}

}  // namespace zel::filter
