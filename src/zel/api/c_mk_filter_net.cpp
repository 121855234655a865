#include "zel/api/c_mk_filter_net.hpp"

#include <algorithm>
#include <stdexcept>

#include "zel/api/mk_filter_net.hpp"
#include "zel/api/platform.hpp"

namespace Qor::ZelLib {
namespace detail {
namespace {

template <typename Out>
Out FromAcc(double acc);
template <>
double FromAcc<double>(double acc) {
  return acc;
}
template <>
std::int32_t FromAcc<std::int32_t>(double acc) {
  return ToInt32(acc);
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
std::size_t Recur(const RecursionView& v, const In* in, std::size_t n, Out* out) {
  const std::size_t m = kM != 0 ? kM : v.m;
  const double a0 = v.a0;
  const double b0 = v.b0;
  const double* taps = v.taps;
  double* ring = v.ring;
  std::size_t pos = v.pos;
  const double a1 = taps[0];
  const double b1 = taps[1];
  // The newest pair also lives in registers, so the output-to-output path skips the store.
  double lastIn = ring[2 * pos];
  double lastOut = ring[2 * pos + 1];
  for (std::size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(in[i]);
    // w[2j], w[2j+1]: the input and the output j + 1 samples back.
    const double* w = ring + 2 * pos;
    double acc = x * a0;
    acc = (a1 * lastIn + acc) - b1 * lastOut;
    for (std::size_t j = 1; j < m; ++j)
      acc = (taps[2 * j] * w[2 * j] + acc) - taps[2 * j + 1] * w[2 * j + 1];
    if constexpr (kDivide) acc = acc / b0;
    // Step the window back one pair and write the newest pair there and at its mirror.
    pos = (pos == 0 ? m : pos) - 1;
    ring[2 * pos] = x;
    ring[2 * pos + 1] = acc;
    ring[2 * (pos + m)] = x;
    ring[2 * (pos + m) + 1] = acc;
    lastIn = x;
    lastOut = acc;
    out[i] = FromAcc<Out>(acc);
  }
  return pos;
}

// M = 0: the pure gain a[0] / b[0], no history.
template <bool kDivide, typename In, typename Out>
void Gain(double a0, double b0, const In* in, std::size_t n, Out* out) {
  for (std::size_t i = 0; i < n; ++i) {
    double acc = static_cast<double>(in[i]) * a0;
    if constexpr (kDivide) acc = acc / b0;
    out[i] = FromAcc<Out>(acc);
  }
}

// Fixed M for the common short recursions, so their tap loop unrolls.
template <bool kDivide, typename In, typename Out>
std::size_t Block(const RecursionView& v, const In* in, std::size_t n, Out* out) {
  switch (v.m) {
    case 0:
      Gain<kDivide>(v.a0, v.b0, in, n, out);
      return v.pos;
    case 1:
      return Recur<kDivide, 1>(v, in, n, out);
    case 2:
      return Recur<kDivide, 2>(v, in, n, out);
    case 3:
      return Recur<kDivide, 3>(v, in, n, out);
    case 4:
      return Recur<kDivide, 4>(v, in, n, out);
    case 5:
      return Recur<kDivide, 5>(v, in, n, out);
    case 6:
      return Recur<kDivide, 6>(v, in, n, out);
    case 7:
      return Recur<kDivide, 7>(v, in, n, out);
    case 8:
      return Recur<kDivide, 8>(v, in, n, out);
    default:
      return Recur<kDivide, 0>(v, in, n, out);
  }
}

}  // namespace

void DirectFormFilter::Assign(const std::vector<double>& a, const std::vector<double>& b) {
  const std::size_t count = std::min(a.size(), b.size());
  if (count == 0) throw std::invalid_argument("DirectFormFilter::Assign: no coefficients");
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

void DirectFormFilter::Clear() {
  std::fill(history_.begin(), history_.end(), 0.0);
}

std::vector<double> DirectFormFilter::Apply(const std::vector<double>& data) {
  return Run<double, double>(data);
}

std::vector<std::int32_t> DirectFormFilter::Apply(const std::vector<std::int32_t>& data) {
  return Run<std::int32_t, std::int32_t>(data);
}

template <typename In, typename Out>
std::vector<Out> DirectFormFilter::Run(const std::vector<In>& data) {
  std::vector<Out> out(data.size());
  const RecursionView v{a0_, b0_, taps_.data(), history_.data(), order_, pos_};
  // x / 1 is x for every double, so a unit b[0] needs no division.
  if (b0_ == 1.0) {
    pos_ = Block<false>(v, data.data(), data.size(), out.data());
  } else {
    pos_ = Block<true>(v, data.data(), data.size(), out.data());
  }
  return out;
}

}  // namespace detail

std::string CMkFilterNet::ConvertFilterType(EnFilterTypeNet ft) {
  if (ft == EnFilterTypeNet::Bessel) return "Be";
  if (ft == EnFilterTypeNet::Butterworth) return "Bu";
  if (ft == EnFilterTypeNet::Chebyshev) return "Ch";
  if (ft == EnFilterTypeNet::Resonator) return "Re";
  System::Diagnostics::Debug::Assert(false, "CMkFilterNet: unknown EnFilterTypeNet value");
  return std::string();
}

void CMkFilterNet::Design(EnFilterTypeNet ft, const char* passtype, int order, double value,
                          double alpha1, double alpha2) {
  const std::string code = ConvertFilterType(ft);
  std::vector<double> xcoeffs;
  std::vector<double> ycoeffs;
  const int count =
      mkFilterNet::mkfilter(code, value, passtype, order, alpha1, alpha2, xcoeffs, ycoeffs);
  // Both arrays come back holding exactly `count` values: M = count − 1.
  const auto n = static_cast<std::size_t>(count > 0 ? count : 0);
  if (n < xcoeffs.size()) xcoeffs.resize(n);
  if (n < ycoeffs.size()) ycoeffs.resize(n);
  filter_.Assign(xcoeffs, ycoeffs);
  configured_ = true;
}

void CMkFilterNet::SetHighPass(EnFilterTypeNet ft, int order, double ripple_dB,
                               double cornerFrequency, int sampleRate) {
  Design(ft, "Hp", order, ripple_dB, cornerFrequency / static_cast<double>(sampleRate), 0.0);
}

void CMkFilterNet::SetLowPass(EnFilterTypeNet ft, int order, double ripple_dB,
                              double cornerFrequency, int sampleRate) {
  Design(ft, "Lp", order, ripple_dB, cornerFrequency / static_cast<double>(sampleRate), 0.0);
}

void CMkFilterNet::SetBandstop(EnFilterTypeNet ft, int order, double ripple_dB,
                               double cornerFrequency1, double cornerFrequency2, int sampleRate) {
  const double rate = static_cast<double>(sampleRate);
  Design(ft, "Bs", order, ripple_dB, cornerFrequency1 / rate, cornerFrequency2 / rate);
}

void CMkFilterNet::Reset() {
  if (configured_) filter_.Clear();
}

std::vector<std::int32_t> CMkFilterNet::Apply(const std::vector<std::int32_t>& data) {
  if (!configured_) throw std::logic_error("CMkFilterNet::Apply: no filter has been set up");
  return filter_.Apply(data);
}

std::vector<double> CMkFilterNet::Apply(const std::vector<double>& data) {
  if (!configured_) throw std::logic_error("CMkFilterNet::Apply: no filter has been set up");
  return filter_.Apply(data);
}

}  // namespace Qor::ZelLib
