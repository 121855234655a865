/*
 * Runs signals through recursive filters given as second-order sections or as b, a coefficients,
 * for real and complex data, and computes the steady states and zero-phase passes built on them.
 * The public functions are thin: they validate, normalise the coefficients, arrange the state as
 * the kernels in detail want it, and leave the recursion itself to run_sections, run_transfer and
 * their complex forms. State travels in one buffer that a kernel reads as the start and overwrites
 * with the end, so a signal can be cut into consecutive runs. The zero-phase functions check the
 * padding length first, then extend the signal, filter it in both directions and trim it. Complex
 * filters whose coefficients are all real go through the real kernels, with the two parts as
 * separate lanes.
 */
#include "zel/signal/filtering.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <type_traits>

#include "zel/core/numeric_error.hpp"
#include "zel/signal/internal/complex_kernels.hpp"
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
  // Building the coefficients comes before the layout checks, so bad sections are reported even
  // when x, y or z are wrong too.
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
  // Empty input returns only after all the checks, so wrong arguments still fail; z is left as it
  // was, which is the correct final state for no samples.
  if (x.length == 0 || x.channels == 0) return;
  // Sized once for the widest lane group and reused; a narrower group fills only the first 2 * S *
  // W values.
  std::vector<T> work(2 * S * detail::kMaxLanes);
  // c0 has no step in the loop header because the group width varies: lane_group picks W from the
  // channels still left, and c0 advances by that W at the end of the body.
  for (std::size_t c0 = 0; c0 < x.channels;) {
    const std::size_t W = detail::lane_group(x.channels - c0);
    // Transposes from channel-major z to lane-minor work. With S = 2 and W = 4, value k = 3 of
    // lane l = 1 moves from z[(c0 + 1) * 4 + 3] to work[3 * 4 + 1] = work[13]. The stride is W and
    // not kMaxLanes, so the scatter below must use the same W.
    for (std::size_t l = 0; l < W; ++l)
      for (std::size_t k = 0; k < 2 * S; ++k)
        work[k * W + l] = z[(c0 + l) * 2 * S + k];
    detail::run_sections(c, work.data(), W, x.data.data() + c0 * x.channel_stride, x.sample_stride,
                         x.channel_stride, y.data.data() + c0 * y.channel_stride, y.sample_stride,
                         y.channel_stride, x.length);
    // The inverse of the gather, with the same index formulas: the kernel has left the final state
    // in work, and the next group overwrites that buffer, so it must be copied out now.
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
  // The size must be checked before the copy below, which would otherwise write past the end of
  // r.zf. An empty zi is accepted and means a filter at rest, since r.zf is filled with zeros
  // first.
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
  // r.zf carries the state from one block to the next, so the joined blocks equal one
  // uninterrupted run. For 10000 samples the blocks hold 4096, 4096 and 1808.
  for (std::size_t at = 0; at < x.size(); at += kChunk) {
    const std::size_t n = std::min(kChunk, x.size() - at);
    // One lane, so the channel strides are 0 and the state is already in the kernel's layout
    // without any gathering.
    detail::run_sections(c, r.zf.data(), 1, x.data() + at, 1, 0, buffer, 1, 0, n);
    r.y.insert(r.y.end(), buffer, buffer + n);
  }
  return r;
}

bool finite(double v) {
  return std::isfinite(v);
}
// std::isfinite takes no complex argument, so both parts are tested; the overload lets the
// templates below call finite for either coefficient type.
bool finite(std::complex<double> v) {
  return std::isfinite(v.real()) && std::isfinite(v.imag());
}
std::string text(double v) {
  return number(v);
}
std::string text(std::complex<double> v) {
  std::string s = "(";
  s += number(v.real());
  // Tests the sign bit rather than comparing with 0, so that -0.0 counts as negative and gets no
  // plus sign; a minus is left to number.
  if (!std::signbit(v.imag())) s += '+';
  s += number(v.imag());
  s += "j)";
  return s;
}

// b and a normalised by a[0] and padded with zeros to one length.
template <typename C>
struct Normalised {
  std::vector<C> b;
  std::vector<C> a;
};

// Brings b and a to the form the transfer kernels and steady_state expect: equal length, at least
// one entry, finite, divided by a[0]. For b = {2} and a = {2, -1} the result is b = {1, 0} and a =
// {1, -0.5}. Callers rely on the non-empty result when they take size() - 1 as the number of state
// values.
template <typename C>
Normalised<C> normalise(const char* name, std::span<const C> b, std::span<const C> a) {
  if (b.empty()) fail(name, "b must not be empty");
  if (a.empty()) fail(name, "a must not be empty");
  for (const C v : b)
    if (!finite(v)) fail(name, "b must be finite, got " + text(v));
  for (const C v : a)
    if (!finite(v)) fail(name, "a must be finite, got " + text(v));
  // Only an exact zero is refused here; the finiteness checks must come first, and the division
  // below may still overflow for a tiny a[0].
  if (a[0] == C(0)) fail(name, "a[0] must not be 0, got 0");
  const std::size_t n = std::max(a.size(), b.size());
  Normalised<C> r{std::vector<C>(n, C(0)), std::vector<C>(n, C(0))};
  for (std::size_t i = 0; i < b.size(); ++i)
    r.b[i] = b[i] / a[0];
  for (std::size_t i = 0; i < a.size(); ++i)
    r.a[i] = a[i] / a[0];
  // Finite inputs can give a non-finite quotient, for example 1e300 / 1e-300, so the results are
  // tested again after the division.
  for (const C v : r.b)
    if (!finite(v)) fail(name, "b / a[0] must be finite, got " + text(v));
  for (const C v : r.a)
    if (!finite(v)) fail(name, "a / a[0] must be finite, got " + text(v));
  return r;
}

template <typename T>
void lfilter_block(std::span<const double> b, std::span<const double> a, Block<const T> x,
                   Block<T> y, std::span<T> z) {
  const char* name = "lfilter";
  const Normalised<double> n = normalise<double>(name, b, a);
  detail::check_block(name, "x", x, false);
  detail::check_block(name, "y", y, true);
  if (x.length != y.length || x.channels != y.channels)
    fail(name, "y must have the length and channel count of x, got " + count(y.length) + " x " +
                   count(y.channels) + " for " + count(x.length) + " x " + count(x.channels));
  // The number of state values per channel, one less than the padded length: three b and two a
  // give K = 2. A pure gain has K = 0, z must then be empty, and the gather and scatter loops do
  // nothing.
  const std::size_t K = n.b.size() - 1;
  if (z.size() != x.channels * K)
    fail(name, "z must hold channels * (max(len(a), len(b)) - 1) = " + count(x.channels * K) +
                   " values, got " + count(z.size()));
  detail::check_no_partial_overlap(name, x, y);
  if (x.length == 0 || x.channels == 0) return;
  // The normalisation was done in double; only its result is converted to T, so the float version
  // rounds once, after the division.
  std::vector<T> bt(n.b.begin(), n.b.end());
  std::vector<T> at(n.a.begin(), n.a.end());
  std::vector<T> work(K * detail::kMaxLanes);
  for (std::size_t c0 = 0; c0 < x.channels;) {
    const std::size_t W = detail::lane_group(x.channels - c0);
    // The same transposition as in sosfilt_block, with K values per channel in place of 2 * S.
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
  // Must precede K: normalise rejects empty b and a, without which the size of n.b could be 0 and
  // the subtraction would wrap around.
  const Normalised<double> n = normalise<double>("lfilter", b, a);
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
  // As in sosfilt_one, r.zf links consecutive blocks and ends as the final state; here i is the
  // position in x, while at holds the denominator coefficients.
  for (std::size_t i = 0; i < x.size(); i += kChunk) {
    const std::size_t m = std::min(kChunk, x.size() - i);
    detail::run_transfer(bt.data(), at.data(), K, r.zf.data(), 1, x.data() + i, 1, 0, buffer, 1, 0,
                         m);
    r.y.insert(r.y.end(), buffer, buffer + m);
  }
  return r;
}

// Steady state of one normalised transfer function for a unit step.
template <typename C>
std::vector<C> steady_state(const char* name, const std::vector<C>& b, const std::vector<C>& a) {
  // Solves for the state that a constant input of 1 leaves unchanged. In the steady state the
  // output is sum(b) / sum(a), and each state value is the sum of b[j] - a[j] * yss over all later
  // j. For b = {0.5, 0}, a = {1, -0.5}: yss = 0.5 / 0.5 = 1 and zi[0] = 0 + 0.5 * 1 = 0.5, so the
  // first output is 0.5 * 1 + 0.5 = 1 at once.
  const std::size_t n = b.size();
  std::vector<C> zi(n - 1, C(0));
  // A filter without state is done here, before the pole test, as there is nothing to solve for.
  if (n == 1) return zi;
  C sb = 0.0;
  C sa = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    sb += b[i];
    sa += a[i];
  }
  // An exact comparison: a sum that is merely close to zero passes, and is caught by the
  // finiteness check at the end only if the values overflow.
  if (sa == C(0))
    throw zel::numeric_error(std::string(name) +
                             ": a pole at z = 1 leaves no steady state (sum(a) == 0)");
  const C yss = sb / sa;
  C acc = 0.0;
  // Runs from k = n - 2 down to 0, because the decrement happens in the test; going backward lets
  // acc accumulate the tail sums in a single pass.
  for (std::size_t k = n - 1; k-- > 0;) {
    acc += b[k + 1] - a[k + 1] * yss;
    zi[k] = acc;
  }
  for (const C v : zi)
    if (!finite(v))
      throw zel::numeric_error(std::string(name) + ": the steady state is not finite");
  return zi;
}

// Steady state of a cascade for a unit step: each section's steady state (of the section
// normalised by its a0) scaled by the dc gain of the sections before it.
template <typename C, typename S>
std::vector<C> sections_steady_state(std::span<const S> sos) {
  const char* name = "sosfilt_zi";
  if (sos.empty()) fail(name, "sos must hold at least one section, got 0");
  // All sections are checked before any is solved, so the message can name the section. A leading
  // denominator other than 1 is accepted here, unlike in the filtering functions, because each
  // section is normalised below.
  for (std::size_t s = 0; s < sos.size(); ++s) {
    for (const auto v : sos[s])
      if (!finite(v)) fail(name, "sos must be finite, got " + text(v) + " in section " + count(s));
    if (sos[s][3] == C(0)) fail(name, "sos[:, 3] must not be 0, got 0 in section " + count(s));
  }
  std::vector<C> zi(2 * sos.size());
  C scale = 1.0;
  for (std::size_t s = 0; s < sos.size(); ++s) {
    const std::vector<C> b(sos[s].begin(), sos[s].begin() + 3);
    const std::vector<C> a(sos[s].begin() + 3, sos[s].end());
    const Normalised<C> n = normalise<C>(name, std::span<const C>(b), std::span<const C>(a));
    // b and a have three entries each, so steady_state returns exactly two values and z[0] and
    // z[1] exist.
    const std::vector<C> z = steady_state(name, n.b, n.a);
    zi[2 * s] = scale * z[0];
    zi[2 * s + 1] = scale * z[1];
    // Updated after this section's state is stored, since a section sees the gain of the ones
    // before it but not its own: with a first section of dc gain 2, the first state is scaled by 1
    // and the second by 2. The coefficients before normalisation serve here because a[0] cancels
    // in the ratio.
    scale *= (b[0] + b[1] + b[2]) / (a[0] + a[1] + a[2]);
  }
  return zi;
}

// The signal extended by `edge` samples at each end.
template <typename T>
std::vector<T> extend(std::span<const T> x, std::size_t edge, PadType padtype) {
  // Needs edge < n, which pad_edge ensures: the largest index read is x[edge] and the smallest x[n
  // - 1 - edge], and x[0] requires a non-empty signal.
  const std::size_t n = x.size();
  std::vector<T> ext;
  ext.reserve(n + 2 * edge);
  const T first = x[0];
  const T last = x[n - 1];
  // Counts down so that the samples farthest from the signal come first. For x = {1, 2, 4} and
  // edge = 2, odd gives -2, 0, 1, 2, 4, 6, 7, even gives 4, 2, 1, 2, 4, 2, 1, and constant gives
  // 1, 1, 1, 2, 4, 4, 4.
  for (std::size_t j = edge; j >= 1; --j) {
    switch (padtype) {
      case PadType::odd:
        ext.push_back(2.0 * first - x[j]);
        break;
      case PadType::even:
        ext.push_back(x[j]);
        break;
      // Only constant reaches this branch in practice: with none the edge is 0 and extend is not
      // called.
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
  // PadType::none takes precedence even over an explicit padlen. Otherwise a given padlen is used
  // as it is, including 0, and the default is three times ntaps: ntaps = 3 gives 9, so x needs at
  // least 10 samples.
  std::size_t edge = padtype == PadType::none ? 0 : padlen ? *padlen : 3 * ntaps;
  // Also refuses an empty x, since n = 0 is never greater than edge; forward_backward depends on
  // that when it reads the first sample.
  if (n <= edge)
    fail(name, "the length of x must be greater than padlen, which is " + count(edge) + ", got " +
                   count(n));
  return edge;
}

// Forward from zi * first, backward from zi * last, using `run(y, zi)` for one pass in place.
template <typename T, typename Run>
std::vector<T> forward_backward(std::span<const T> x, std::size_t edge, PadType padtype,
                                const std::vector<T>& zi, Run run) {
  // With or without padding, y is a private copy, so both passes can run in place without touching
  // the caller's signal.
  std::vector<T> y = edge > 0 ? extend(x, edge, padtype) : std::vector<T>(x.begin(), x.end());
  std::vector<T> z(zi.size());
  // The first sample of the extended signal, not of x: the steady state is for a unit input, so
  // scaling it by the value the filter really meets first avoids a start-up transient.
  const T x0 = y.front();
  for (std::size_t i = 0; i < zi.size(); ++i)
    z[i] = zi[i] * x0;
  run(y, z);
  std::reverse(y.begin(), y.end());
  // After the reversal the front is the last forward output, which is the first input of the
  // backward pass. z is refilled completely, so the final state of the forward pass is dropped.
  const T y0 = y.front();
  for (std::size_t i = 0; i < zi.size(); ++i)
    z[i] = zi[i] * y0;
  run(y, z);
  // Reversed back and cut to the signal in place: one buffer for the whole computation.
  std::reverse(y.begin(), y.end());
  if (edge > 0) {
    // Both cuts are needed to get back to the length of x: with 10 samples and edge = 9 the buffer
    // holds 28, then 19, then 10. Cutting the tail first leaves fewer elements to shift when the
    // head goes.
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

// z is both input and output: calling again with the same z and the next samples continues the
// signal.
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
  // Skips leading zeros of a, which normalise would refuse. The loop stops at the last coefficient
  // at the latest, so a[lead] stays in range for any non-empty a. For a = {0, 2, -1} lead is 1 and
  // {2, -1} is used; b is passed whole.
  std::size_t lead = 0;
  while (lead + 1 < a.size() && a[lead] == 0.0)
    ++lead;
  // The test for an empty a must come first, because a[lead] could not be read then.
  if (a.empty() || a[lead] == 0.0) fail(name, "a must hold at least one non-zero coefficient");
  const Normalised<double> n = normalise<double>(name, b, a.subspan(lead));
  return steady_state(name, n.b, n.a);
}

std::vector<double> sosfilt_zi(std::span<const Section> sos) {
  return sections_steady_state<double>(sos);
}

std::vector<double> sosfiltfilt(std::span<const Section> sos, std::span<const double> x,
                                PadType padtype, std::optional<std::size_t> padlen) {
  const char* name = "sosfiltfilt";
  // Built before the passes, so the sections are validated once and both directions share the same
  // coefficients.
  const detail::SectionCoefficients<double> c = detail::section_coefficients<double>(name, sos);
  std::size_t b2zero = 0;
  std::size_t a2zero = 0;
  for (const auto& s : sos) {
    b2zero += s[2] == 0.0 ? 1 : 0;
    a2zero += s[5] == 0.0 ? 1 : 0;
  }
  // The zeros in b2 and a2 are counted separately and the smaller count is subtracted, so they
  // need not fall in the same section. Two sections, one with b2 == 0 and the other with a2 == 0,
  // give ntaps = 5 - 1 = 4 and a default padding of 12.
  const std::size_t ntaps = 2 * sos.size() + 1 - std::min(b2zero, a2zero);
  const std::size_t edge = pad_edge(name, x.size(), ntaps, padtype, padlen);
  const std::vector<double> zi = sosfilt_zi(sos);
  // The lambda passes y as both input and output, and z is a single lane holding two values per
  // section.
  return forward_backward<double>(
      x, edge, padtype, zi, [&](std::vector<double>& y, std::vector<double>& z) {
        detail::run_sections(c, z.data(), 1, y.data(), 1, 0, y.data(), 1, 0, y.size());
      });
}

std::vector<double> filtfilt(std::span<const double> b, std::span<const double> a,
                             std::span<const double> x, PadType padtype,
                             std::optional<std::size_t> padlen) {
  const char* name = "filtfilt";
  // Unlike lfilter_zi, leading zeros in a are not skipped, so a[0] == 0 is an error here.
  const Normalised<double> n = normalise<double>(name, b, a);
  const std::size_t edge = pad_edge(name, x.size(), n.b.size(), padtype, padlen);
  // Throws for a pole at z = 1, so such a filter cannot be run forward and backward even though
  // lfilter accepts it.
  const std::vector<double> zi = steady_state(name, n.b, n.a);
  return forward_backward<double>(
      x, edge, padtype, zi, [&](std::vector<double>& y, std::vector<double>& z) {
        detail::run_transfer(n.b.data(), n.a.data(), n.b.size() - 1, z.data(), 1, y.data(), 1, 0,
                             y.data(), 1, 0, y.size());
      });
}

}  // namespace zel::signal

namespace zel::signal {

namespace {

using Complex = std::complex<double>;

// A negative zero counts as real too, and an empty span gives true.
bool all_real(std::span<const Complex> v) {
  return std::all_of(v.begin(), v.end(), [](Complex c) { return c.imag() == 0.0; });
}

void check_finite(const char* name, const char* arg, std::span<const Complex> v) {
  // The standard lets an array of std::complex<double> be read as pairs of doubles, so the whole
  // span is tested at once; the loop below runs only to find the first bad element for the
  // message.
  if (detail::all_finite(reinterpret_cast<const double*>(v.data()), 2 * v.size())) return;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (!finite(v[i]))
      fail(name, std::string(arg) + " must be finite, got " + text(v[i]) + " at index " + count(i));
}

void check_finite(const char* name, const char* arg, const Block<const Complex>& x) {
  if (x.length == 0 || x.channels == 0) return;
  // Only with adjacent samples can a channel be scanned as one run. With a larger stride the scan
  // would take in elements that do not belong to the channel, so those blocks go straight to the
  // loop.
  if (x.sample_stride == 1) {
    // This local variable hides the function finite, but only up to the end of this block; the
    // loop below calls the function again.
    bool finite = true;
    for (std::size_t c = 0; c < x.channels && finite; ++c)
      finite = detail::all_finite(
          reinterpret_cast<const double*>(x.data.data() + c * x.channel_stride), 2 * x.length);
    if (finite) return;
  }
  for (std::size_t c = 0; c < x.channels; ++c)
    for (std::size_t i = 0; i < x.length; ++i) {
      const Complex v = x.data[c * x.channel_stride + i * x.sample_stride];
      if (!finite(v))
        fail(name, std::string(arg) + " must be finite, got " + text(v) + " at sample " + count(i) +
                       " of channel " + count(c));
    }
}

// A block of complex values as the block of their doubles, element (c, i) at the real part:
// every layout check on it is the check of the complex block.
template <typename C, typename D = std::conditional_t<std::is_const_v<C>, const double, double>>
Block<D> as_doubles(const Block<C>& b) {
  // Strides and span size double, while length and channels still count complex samples. With a
  // sample stride of 1 and a channel stride of 100, element (1, 3) is complex index 103 and double
  // index 206. An index inside the complex span maps to a pair of doubles inside this one.
  return {std::span<D>(reinterpret_cast<D*>(b.data.data()), 2 * b.data.size()), b.length,
          b.channels, 2 * b.sample_stride, 2 * b.channel_stride};
}

// The checks of a block call with complex data: layout, finiteness, state size.
void check_complex_block(const char* name, const Block<const Complex>& x, const Block<Complex>& y,
                         std::span<const Complex> z, std::size_t per, const char* what) {
  // The layout is checked before the values, because check_finite indexes x by its strides.
  detail::check_block(name, "x", as_doubles(x), false);
  detail::check_block(name, "y", as_doubles(y), true);
  if (x.length != y.length || x.channels != y.channels)
    fail(name, "y must have the length and channel count of x, got " + count(y.length) + " x " +
                   count(y.channels) + " for " + count(x.length) + " x " + count(x.channels));
  if (z.size() != x.channels * per)
    fail(name, std::string("z must hold channels * ") + what + " = " + count(x.channels * per) +
                   " values, got " + count(z.size()));
  detail::check_no_partial_overlap(name, as_doubles(x), as_doubles(y));
  check_finite(name, "x", x);
  check_finite(name, "z", z);
}

// Real sections of complex ones whose coefficients are all real.
std::vector<Section> real_sections(std::span<const ComplexSection> sos) {
  std::vector<Section> r(sos.size());
  for (std::size_t s = 0; s < sos.size(); ++s)
    for (std::size_t j = 0; j < 6; ++j)
      r[s][j] = sos[s][j].real();
  return r;
}

bool all_real(std::span<const ComplexSection> sos) {
  for (const auto& s : sos)
    if (!all_real(std::span<const Complex>(s))) return false;
  return true;
}

// Runs a real kernel over the parts of each complex channel, real and imaginary as two lanes:
// run(state, x, xs, y, ys, n) with the doubles of one channel, strides in doubles. The state of
// a channel, `per` complex values, is [k][part] in the lanes' layout, which is the memory layout
// of the complex values themselves.
template <typename Run>
void run_parts(Block<const Complex> x, Block<Complex> y, std::span<Complex> z, std::size_t per,
               Run run) {
  for (std::size_t c = 0; c < x.channels; ++c) {
    // Channel offsets are applied in complex units before the cast, and only the strides handed to
    // run are doubled. Both parts sit next to each other, so the callers give the kernels a lane
    // stride of 1.
    const double* in = reinterpret_cast<const double*>(x.data.data() + c * x.channel_stride);
    double* out = reinterpret_cast<double*>(y.data.data() + c * y.channel_stride);
    // With two state values per channel the doubles are z0 real, z0 imaginary, z1 real, z1
    // imaginary: value k of a part is at 2 * k + part, so no gather or scatter is needed.
    double* state = reinterpret_cast<double*>(z.data() + c * per);
    run(state, in, 2 * x.sample_stride, out, 2 * y.sample_stride, x.length);
  }
}

// Complex sections: {b0, b1, b2, a1, a2} per section for the complex kernel, after the checks
// of the real sections (non-empty, a0 == 1, finite).
std::vector<Complex> complex_coefficients(const char* name, std::span<const ComplexSection> sos) {
  if (sos.empty()) fail(name, "sos must hold at least one section, got 0");
  std::vector<Complex> c;
  c.reserve(5 * sos.size());
  for (std::size_t s = 0; s < sos.size(); ++s) {
    for (const Complex v : sos[s])
      if (!finite(v)) fail(name, "sos must be finite, got " + text(v) + " in section " + count(s));
    // The comparison covers both parts, so 1 with a non-zero imaginary part is refused too. Since
    // a0 is then known to be 1 it is left out below, which makes five values per section and not
    // six.
    if (sos[s][3] != Complex(1.0))
      fail(name, "sos[:, 3] must be 1, got " + text(sos[s][3]) + " in section " + count(s));
    c.insert(c.end(), {sos[s][0], sos[s][1], sos[s][2], sos[s][4], sos[s][5]});
  }
  return c;
}

}  // namespace

void sosfilt(std::span<const ComplexSection> sos, Block<const Complex> x, Block<Complex> y,
             std::span<Complex> z) {
  const char* name = "sosfilt";
  // Built even if the real path is taken later, as this is also where the sections are checked.
  const std::vector<Complex> coef = complex_coefficients(name, sos);
  const std::size_t S = sos.size();
  check_complex_block(name, x, y, z, 2 * S, "2 * sections");
  if (x.length == 0 || x.channels == 0) return;
  if (all_real(sos)) {
    // The real kernel's state per section is [0/1][lane]: with the two parts as lanes this is
    // the complex state values in memory order.
    const std::vector<Section> real = real_sections(sos);
    const detail::SectionCoefficients<double> c = detail::section_coefficients<double>(name, real);
    run_parts(x, y, z, 2 * S,
              [&](double* st, const double* in, std::size_t is, double* out, std::size_t os,
                  std::size_t n) { detail::run_sections(c, st, 2, in, is, 1, out, os, 1, n); });
    return;
  }
  // The complex kernel takes one channel at a time and works directly on that channel's slice of
  // z.
  for (std::size_t ch = 0; ch < x.channels; ++ch)
    detail::run_sections_complex(coef.data(), S, z.data() + ch * 2 * S,
                                 x.data.data() + ch * x.channel_stride, x.sample_stride,
                                 y.data.data() + ch * y.channel_stride, y.sample_stride, x.length);
}

FilterResult<Complex> sosfilt(std::span<const ComplexSection> sos, std::span<const Complex> x,
                              std::span<const Complex> zi) {
  if (!zi.empty() && zi.size() != 2 * sos.size())
    fail("sosfilt", "zi must hold 2 * sections = " + count(2 * sos.size()) + " values, got " +
                        count(zi.size()));
  FilterResult<Complex> r;
  r.zf.assign(2 * sos.size(), Complex(0));
  std::copy(zi.begin(), zi.end(), r.zf.begin());
  // Resized rather than reserved, because the block overload writes through a view and needs the
  // elements to exist.
  r.y.resize(x.size());
  // Leaves the remaining checks to the block overload, which also turns r.zf from the initial into
  // the final state.
  sosfilt(sos, Block<const Complex>::single(x), Block<Complex>::single(r.y), r.zf);
  return r;
}

void lfilter(std::span<const Complex> b, std::span<const Complex> a, Block<const Complex> x,
             Block<Complex> y, std::span<Complex> z) {
  const char* name = "lfilter";
  const Normalised<Complex> n = normalise<Complex>(name, b, a);
  const std::size_t K = n.b.size() - 1;
  check_complex_block(name, x, y, z, K, "(max(len(a), len(b)) - 1)");
  if (x.length == 0 || x.channels == 0) return;
  // Tested after the normalisation, so complex coefficients with a common factor can still use the
  // real kernel: b = {2j} and a = {4j, 2j} become {0.5, 0} and {1, 0.5}.
  if (all_real(n.b) && all_real(n.a)) {
    std::vector<double> br(K + 1), ar(K + 1);
    for (std::size_t k = 0; k <= K; ++k) {
      br[k] = n.b[k].real();
      ar[k] = n.a[k].real();
    }
    run_parts(x, y, z, K,
              [&](double* st, const double* in, std::size_t is, double* out, std::size_t os,
                  std::size_t len) {
                detail::run_transfer(br.data(), ar.data(), K, st, 2, in, is, 1, out, os, 1, len);
              });
    return;
  }
  for (std::size_t ch = 0; ch < x.channels; ++ch)
    detail::run_transfer_complex(n.b.data(), n.a.data(), K, z.data() + ch * K,
                                 x.data.data() + ch * x.channel_stride, x.sample_stride,
                                 y.data.data() + ch * y.channel_stride, y.sample_stride, x.length);
}

FilterResult<Complex> lfilter(std::span<const Complex> b, std::span<const Complex> a,
                              std::span<const Complex> x, std::span<const Complex> zi) {
  // Keeps the subtraction from wrapping around when both a and b are empty; K is then 0 and the
  // block overload reports the empty b.
  const std::size_t K = std::max(a.size(), b.size()) - (a.empty() && b.empty() ? 0 : 1);
  if (!zi.empty() && zi.size() != K)
    fail("lfilter",
         "zi must hold max(len(a), len(b)) - 1 = " + count(K) + " values, got " + count(zi.size()));
  FilterResult<Complex> r;
  r.zf.assign(K, Complex(0));
  std::copy(zi.begin(), zi.end(), r.zf.begin());
  r.y.resize(x.size());
  lfilter(b, a, Block<const Complex>::single(x), Block<Complex>::single(r.y), r.zf);
  return r;
}

std::vector<Complex> lfilter_zi(std::span<const Complex> b, std::span<const Complex> a) {
  const char* name = "lfilter_zi";
  std::size_t lead = 0;
  // Complex(0) compares both parts, so a purely imaginary leading coefficient is not skipped.
  while (lead + 1 < a.size() && a[lead] == Complex(0))
    ++lead;
  if (a.empty() || a[lead] == Complex(0))
    fail(name, "a must hold at least one non-zero coefficient");
  const Normalised<Complex> n = normalise<Complex>(name, b, a.subspan(lead));
  return steady_state(name, n.b, n.a);
}

std::vector<Complex> sosfilt_zi(std::span<const ComplexSection> sos) {
  return sections_steady_state<Complex>(sos);
}

namespace {

// One pass of the complex cascade in place over y from the state z, through the real kernel on
// the two parts where every coefficient is real.
void sections_pass(std::span<const ComplexSection> sos, const std::vector<Complex>& coef,
                   const detail::SectionCoefficients<double>* real, std::vector<Complex>& y,
                   std::vector<Complex>& z) {
  // The lane count is 2, the sample stride 2 and the lane stride 1: real parts form one lane and
  // imaginary parts the other, within the same memory. z is viewed the same way and is updated by
  // either branch.
  if (real != nullptr) {
    double* d = reinterpret_cast<double*>(y.data());
    detail::run_sections(*real, reinterpret_cast<double*>(z.data()), 2, d, 2, 1, d, 2, 1, y.size());
  } else {
    detail::run_sections_complex(coef.data(), sos.size(), z.data(), y.data(), 1, y.data(), 1,
                                 y.size());
  }
}

void transfer_pass(const Normalised<Complex>& n, const std::vector<double>* br,
                   const std::vector<double>* ar, std::vector<Complex>& y,
                   std::vector<Complex>& z) {
  const std::size_t K = n.b.size() - 1;
  // br and ar must be both null or both set, since only br is tested.
  if (br != nullptr) {
    double* d = reinterpret_cast<double*>(y.data());
    detail::run_transfer(br->data(), ar->data(), K, reinterpret_cast<double*>(z.data()), 2, d, 2, 1,
                         d, 2, 1, y.size());
  } else {
    detail::run_transfer_complex(n.b.data(), n.a.data(), K, z.data(), y.data(), 1, y.data(), 1,
                                 y.size());
  }
}

}  // namespace

std::vector<Complex> sosfiltfilt(std::span<const ComplexSection> sos, std::span<const Complex> x,
                                 PadType padtype, std::optional<std::size_t> padlen) {
  const char* name = "sosfiltfilt";
  const std::vector<Complex> coef = complex_coefficients(name, sos);
  // The passes call the kernels directly and not through check_complex_block, so x has to be
  // checked here.
  check_finite(name, "x", x);
  std::size_t b2zero = 0;
  std::size_t a2zero = 0;
  for (const auto& s : sos) {
    b2zero += s[2] == Complex(0) ? 1 : 0;
    a2zero += s[5] == Complex(0) ? 1 : 0;
  }
  const std::size_t ntaps = 2 * sos.size() + 1 - std::min(b2zero, a2zero);
  const std::size_t edge = pad_edge(name, x.size(), ntaps, padtype, padlen);
  const std::vector<Complex> zi = sosfilt_zi(sos);
  std::optional<detail::SectionCoefficients<double>> real;
  // The optional stays empty if any coefficient is complex; sections_pass then gets a null pointer
  // and takes the complex kernel.
  if (all_real(sos)) real = detail::section_coefficients<double>(name, real_sections(sos));
  return forward_backward<Complex>(x, edge, padtype, zi,
                                   [&](std::vector<Complex>& y, std::vector<Complex>& z) {
                                     sections_pass(sos, coef, real ? &*real : nullptr, y, z);
                                   });
}

std::vector<Complex> filtfilt(std::span<const Complex> b, std::span<const Complex> a,
                              std::span<const Complex> x, PadType padtype,
                              std::optional<std::size_t> padlen) {
  const char* name = "filtfilt";
  const Normalised<Complex> n = normalise<Complex>(name, b, a);
  check_finite(name, "x", x);
  const std::size_t edge = pad_edge(name, x.size(), n.b.size(), padtype, padlen);
  const std::vector<Complex> zi = steady_state(name, n.b, n.a);
  std::vector<double> br, ar;
  // Decided once for both directions. br and ar stay empty when it is false, and null pointers are
  // passed in their place.
  const bool real = all_real(n.b) && all_real(n.a);
  if (real)
    for (std::size_t k = 0; k < n.b.size(); ++k) {
      br.push_back(n.b[k].real());
      ar.push_back(n.a[k].real());
    }
  return forward_backward<Complex>(
      x, edge, padtype, zi, [&](std::vector<Complex>& y, std::vector<Complex>& z) {
        transfer_pass(n, real ? &br : nullptr, real ? &ar : nullptr, y, z);
      });
}

}  // namespace zel::signal
