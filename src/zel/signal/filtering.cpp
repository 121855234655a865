#include "zel/signal/filtering.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "zel/core/numeric_error.hpp"
#include "zel/signal/internal/kernels.hpp"
#include "zel/signal/internal/messages.hpp"

namespace zel::signal {

namespace {

using detail::fail;
using detail::number;

std::string count(std::size_t n) {
  return number(static_cast<long long>(n));
}

// Block sosfilt: each lane group's state is gathered into [section][0/1][lane] order, run and
// scattered back.
template <typename T>
void sosfilt_block(const char* name, std::span<const Section> sos, Block<const T> x, Block<T> y,
                   std::span<T> z) {
  const detail::SectionCoefficients<T> c = detail::section_coefficients<T>(name, sos);
  detail::check_block(name, "x", x, false);
  detail::check_block(name, "y", y, true);
  if (x.length != y.length || x.channels != y.channels)
    fail(name, "y must have the length and channel count of x, got " + count(y.length) + " x " +
                   count(y.channels) + " for " + count(x.length) + " x " + count(x.channels));
  const std::size_t S = sos.size();
  if (z.size() != x.channels * 2 * S)
    fail(name, "z must hold channels * 2 * sections = " + count(x.channels * 2 * S) +
                   " values, got " + count(z.size()));
  detail::check_no_partial_overlap(name, x, y);
  if (x.length == 0 || x.channels == 0) return;
  std::vector<T> work(2 * S * detail::kMaxLanes);
  for (std::size_t c0 = 0; c0 < x.channels;) {
    const std::size_t W = detail::lane_group(x.channels - c0);
    for (std::size_t l = 0; l < W; ++l)
      for (std::size_t k = 0; k < 2 * S; ++k)
        work[k * W + l] = z[(c0 + l) * 2 * S + k];
    detail::run_sections(c, work.data(), W, x.data.data() + c0 * x.channel_stride, x.sample_stride,
                         x.channel_stride, y.data.data() + c0 * y.channel_stride, y.sample_stride,
                         y.channel_stride, x.length);
    for (std::size_t l = 0; l < W; ++l)
      for (std::size_t k = 0; k < 2 * S; ++k)
        z[(c0 + l) * 2 * S + k] = work[k * W + l];
    c0 += W;
  }
}

template <typename T>
FilterResult<T> sosfilt_one(std::span<const Section> sos, std::span<const T> x,
                            std::span<const T> zi) {
  const char* name = "sosfilt";
  FilterResult<T> r;
  if (!zi.empty() && zi.size() != 2 * sos.size())
    fail(name, "zi must hold 2 * sections = " + count(2 * sos.size()) + " values, got " +
                   count(zi.size()));
  r.zf.assign(2 * sos.size(), T(0));
  std::copy(zi.begin(), zi.end(), r.zf.begin());
  // Filtered a block at a time into a small buffer and appended, so that the output is written
  // once rather than zeroed first.
  const detail::SectionCoefficients<T> c = detail::section_coefficients<T>(name, sos);
  r.y.reserve(x.size());
  constexpr std::size_t kChunk = 4096;
  T buffer[kChunk];
  for (std::size_t at = 0; at < x.size(); at += kChunk) {
    const std::size_t n = std::min(kChunk, x.size() - at);
    detail::run_sections(c, r.zf.data(), 1, x.data() + at, 1, 0, buffer, 1, 0, n);
    r.y.insert(r.y.end(), buffer, buffer + n);
  }
  return r;
}

// b and a normalised by a[0] and padded with zeros to one length.
struct Normalised {
  std::vector<double> b;
  std::vector<double> a;
};

Normalised normalise(const char* name, std::span<const double> b, std::span<const double> a) {
  if (b.empty()) fail(name, "b must not be empty");
  if (a.empty()) fail(name, "a must not be empty");
  for (const double v : b)
    if (!std::isfinite(v)) fail(name, "b must be finite, got " + number(v));
  for (const double v : a)
    if (!std::isfinite(v)) fail(name, "a must be finite, got " + number(v));
  if (a[0] == 0.0) fail(name, "a[0] must not be 0, got 0");
  const std::size_t n = std::max(a.size(), b.size());
  Normalised r{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
  for (std::size_t i = 0; i < b.size(); ++i)
    r.b[i] = b[i] / a[0];
  for (std::size_t i = 0; i < a.size(); ++i)
    r.a[i] = a[i] / a[0];
  for (const double v : r.b)
    if (!std::isfinite(v)) fail(name, "b / a[0] must be finite, got " + number(v));
  for (const double v : r.a)
    if (!std::isfinite(v)) fail(name, "a / a[0] must be finite, got " + number(v));
  return r;
}

template <typename T>
void lfilter_block(std::span<const double> b, std::span<const double> a, Block<const T> x,
                   Block<T> y, std::span<T> z) {
  const char* name = "lfilter";
  const Normalised n = normalise(name, b, a);
  detail::check_block(name, "x", x, false);
  detail::check_block(name, "y", y, true);
  if (x.length != y.length || x.channels != y.channels)
    fail(name, "y must have the length and channel count of x, got " + count(y.length) + " x " +
                   count(y.channels) + " for " + count(x.length) + " x " + count(x.channels));
  const std::size_t K = n.b.size() - 1;
  if (z.size() != x.channels * K)
    fail(name, "z must hold channels * (max(len(a), len(b)) - 1) = " + count(x.channels * K) +
                   " values, got " + count(z.size()));
  detail::check_no_partial_overlap(name, x, y);
  if (x.length == 0 || x.channels == 0) return;
  std::vector<T> bt(n.b.begin(), n.b.end());
  std::vector<T> at(n.a.begin(), n.a.end());
  std::vector<T> work(K * detail::kMaxLanes);
  for (std::size_t c0 = 0; c0 < x.channels;) {
    const std::size_t W = detail::lane_group(x.channels - c0);
    for (std::size_t l = 0; l < W; ++l)
      for (std::size_t k = 0; k < K; ++k)
        work[k * W + l] = z[(c0 + l) * K + k];
    detail::run_transfer(bt.data(), at.data(), K, work.data(), W,
                         x.data.data() + c0 * x.channel_stride, x.sample_stride, x.channel_stride,
                         y.data.data() + c0 * y.channel_stride, y.sample_stride, y.channel_stride,
                         x.length);
    for (std::size_t l = 0; l < W; ++l)
      for (std::size_t k = 0; k < K; ++k)
        z[(c0 + l) * K + k] = work[k * W + l];
    c0 += W;
  }
}

template <typename T>
FilterResult<T> lfilter_one(std::span<const double> b, std::span<const double> a,
                            std::span<const T> x, std::span<const T> zi) {
  const Normalised n = normalise("lfilter", b, a);
  const std::size_t K = n.b.size() - 1;
  if (!zi.empty() && zi.size() != K)
    fail("lfilter",
         "zi must hold max(len(a), len(b)) - 1 = " + count(K) + " values, got " + count(zi.size()));
  FilterResult<T> r;
  r.zf.assign(K, T(0));
  std::copy(zi.begin(), zi.end(), r.zf.begin());
  const std::vector<T> bt(n.b.begin(), n.b.end());
  const std::vector<T> at(n.a.begin(), n.a.end());
  r.y.reserve(x.size());
  constexpr std::size_t kChunk = 1024;
  T buffer[kChunk];
  for (std::size_t i = 0; i < x.size(); i += kChunk) {
    const std::size_t m = std::min(kChunk, x.size() - i);
    detail::run_transfer(bt.data(), at.data(), K, r.zf.data(), 1, x.data() + i, 1, 0, buffer, 1, 0,
                         m);
    r.y.insert(r.y.end(), buffer, buffer + m);
  }
  return r;
}

// Steady state of one normalised transfer function for a unit step.
std::vector<double> steady_state(const char* name, const std::vector<double>& b,
                                 const std::vector<double>& a) {
  const std::size_t n = b.size();
  std::vector<double> zi(n - 1, 0.0);
  if (n == 1) return zi;
  double sb = 0.0;
  double sa = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    sb += b[i];
    sa += a[i];
  }
  if (sa == 0.0)
    throw zel::numeric_error(std::string(name) +
                             ": a pole at z = 1 leaves no steady state (sum(a) == 0)");
  const double yss = sb / sa;
  double acc = 0.0;
  for (std::size_t k = n - 1; k-- > 0;) {
    acc += b[k + 1] - a[k + 1] * yss;
    zi[k] = acc;
  }
  for (const double v : zi)
    if (!std::isfinite(v))
      throw zel::numeric_error(std::string(name) + ": the steady state is not finite");
  return zi;
}

// The signal extended by `edge` samples at each end.
std::vector<double> extend(std::span<const double> x, std::size_t edge, PadType padtype) {
  const std::size_t n = x.size();
  std::vector<double> ext;
  ext.reserve(n + 2 * edge);
  const double first = x[0];
  const double last = x[n - 1];
  for (std::size_t j = edge; j >= 1; --j) {
    switch (padtype) {
      case PadType::odd:
        ext.push_back(2.0 * first - x[j]);
        break;
      case PadType::even:
        ext.push_back(x[j]);
        break;
      default:
        ext.push_back(first);
        break;
    }
  }
  ext.insert(ext.end(), x.begin(), x.end());
  for (std::size_t j = 1; j <= edge; ++j) {
    switch (padtype) {
      case PadType::odd:
        ext.push_back(2.0 * last - x[n - 1 - j]);
        break;
      case PadType::even:
        ext.push_back(x[n - 1 - j]);
        break;
      default:
        ext.push_back(last);
        break;
    }
  }
  return ext;
}

std::size_t pad_edge(const char* name, std::size_t n, std::size_t ntaps, PadType padtype,
                     std::optional<std::size_t> padlen) {
  std::size_t edge = padtype == PadType::none ? 0 : padlen ? *padlen : 3 * ntaps;
  if (n <= edge)
    fail(name, "the length of x must be greater than padlen, which is " + count(edge) + ", got " +
                   count(n));
  return edge;
}

// Forward from zi * first, backward from zi * last, using `run(y, zi)` for one pass in place.
template <typename Run>
std::vector<double> forward_backward(std::span<const double> x, std::size_t edge, PadType padtype,
                                     const std::vector<double>& zi, Run run) {
  std::vector<double> y =
      edge > 0 ? extend(x, edge, padtype) : std::vector<double>(x.begin(), x.end());
  std::vector<double> z(zi.size());
  const double x0 = y.front();
  for (std::size_t i = 0; i < zi.size(); ++i)
    z[i] = zi[i] * x0;
  run(y, z);
  std::reverse(y.begin(), y.end());
  const double y0 = y.front();
  for (std::size_t i = 0; i < zi.size(); ++i)
    z[i] = zi[i] * y0;
  run(y, z);
  // Reversed back and cut to the signal in place: one buffer for the whole computation.
  std::reverse(y.begin(), y.end());
  if (edge > 0) {
    y.erase(y.end() - static_cast<std::ptrdiff_t>(edge), y.end());
    y.erase(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(edge));
  }
  return y;
}

}  // namespace

FilterResult<double> sosfilt(std::span<const Section> sos, std::span<const double> x,
                             std::span<const double> zi) {
  return sosfilt_one<double>(sos, x, zi);
}

FilterResult<float> sosfilt(std::span<const Section> sos, std::span<const float> x,
                            std::span<const float> zi) {
  return sosfilt_one<float>(sos, x, zi);
}

void sosfilt(std::span<const Section> sos, Block<const double> x, Block<double> y,
             std::span<double> z) {
  sosfilt_block<double>("sosfilt", sos, x, y, z);
}

void sosfilt(std::span<const Section> sos, Block<const float> x, Block<float> y,
             std::span<float> z) {
  sosfilt_block<float>("sosfilt", sos, x, y, z);
}

FilterResult<double> lfilter(std::span<const double> b, std::span<const double> a,
                             std::span<const double> x, std::span<const double> zi) {
  return lfilter_one<double>(b, a, x, zi);
}

FilterResult<float> lfilter(std::span<const double> b, std::span<const double> a,
                            std::span<const float> x, std::span<const float> zi) {
  return lfilter_one<float>(b, a, x, zi);
}

void lfilter(std::span<const double> b, std::span<const double> a, Block<const double> x,
             Block<double> y, std::span<double> z) {
  lfilter_block<double>(b, a, x, y, z);
}

void lfilter(std::span<const double> b, std::span<const double> a, Block<const float> x,
             Block<float> y, std::span<float> z) {
  lfilter_block<float>(b, a, x, y, z);
}

std::vector<double> lfilter_zi(std::span<const double> b, std::span<const double> a) {
  const char* name = "lfilter_zi";
  std::size_t lead = 0;
  while (lead + 1 < a.size() && a[lead] == 0.0)
    ++lead;
  if (a.empty() || a[lead] == 0.0) fail(name, "a must hold at least one non-zero coefficient");
  const Normalised n = normalise(name, b, a.subspan(lead));
  return steady_state(name, n.b, n.a);
}

std::vector<double> sosfilt_zi(std::span<const Section> sos) {
  const char* name = "sosfilt_zi";
  (void)detail::section_coefficients<double>(name, sos);
  std::vector<double> zi(2 * sos.size());
  double scale = 1.0;
  for (std::size_t s = 0; s < sos.size(); ++s) {
    const std::vector<double> b(sos[s].begin(), sos[s].begin() + 3);
    const std::vector<double> a(sos[s].begin() + 3, sos[s].end());
    const std::vector<double> z = steady_state(name, b, a);
    zi[2 * s] = scale * z[0];
    zi[2 * s + 1] = scale * z[1];
    scale *= (b[0] + b[1] + b[2]) / (a[0] + a[1] + a[2]);
  }
  return zi;
}

std::vector<double> sosfiltfilt(std::span<const Section> sos, std::span<const double> x,
                                PadType padtype, std::optional<std::size_t> padlen) {
  const char* name = "sosfiltfilt";
  const detail::SectionCoefficients<double> c = detail::section_coefficients<double>(name, sos);
  std::size_t b2zero = 0;
  std::size_t a2zero = 0;
  for (const auto& s : sos) {
    b2zero += s[2] == 0.0 ? 1 : 0;
    a2zero += s[5] == 0.0 ? 1 : 0;
  }
  const std::size_t ntaps = 2 * sos.size() + 1 - std::min(b2zero, a2zero);
  const std::size_t edge = pad_edge(name, x.size(), ntaps, padtype, padlen);
  const std::vector<double> zi = sosfilt_zi(sos);
  return forward_backward(
      x, edge, padtype, zi, [&](std::vector<double>& y, std::vector<double>& z) {
        detail::run_sections(c, z.data(), 1, y.data(), 1, 0, y.data(), 1, 0, y.size());
      });
}

std::vector<double> filtfilt(std::span<const double> b, std::span<const double> a,
                             std::span<const double> x, PadType padtype,
                             std::optional<std::size_t> padlen) {
  const char* name = "filtfilt";
  const Normalised n = normalise(name, b, a);
  const std::size_t edge = pad_edge(name, x.size(), n.b.size(), padtype, padlen);
  const std::vector<double> zi = steady_state(name, n.b, n.a);
  return forward_backward(x, edge, padtype, zi,
                          [&](std::vector<double>& y, std::vector<double>& z) {
                            detail::run_transfer(n.b.data(), n.a.data(), n.b.size() - 1, z.data(),
                                                 1, y.data(), 1, 0, y.data(), 1, 0, y.size());
                          });
}

}  // namespace zel::signal
