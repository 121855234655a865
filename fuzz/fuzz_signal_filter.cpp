// sosfilt, lfilter and SosFilter with random sections, coefficients, states, block splits,
// channel counts and layouts. Documented: std::invalid_argument only; a block split gives the
// bits of one call, every channel of a block the bits of its single-channel call, and the
// streaming object the bits of the one-call function (NaNs counted equal whatever their payload).

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "fuzz_input.hpp"
#include "zel/signal/filtering.hpp"
#include "zel/signal/sos_filter.hpp"

using zel_fuzz::Fail;
namespace zs = zel::signal;

namespace {

// Equal bits, with every NaN equal to every other: lanes may propagate a different one of two
// NaN operands than the scalar path does.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::isnan(a[i]) && std::isnan(b[i])) continue;
    if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zel_fuzz::FuzzInput in(data, size);
  while (!in.empty()) {
    const std::size_t nsec = static_cast<std::size_t>(in.Int(0, 5));
    std::vector<zs::Section> sos(nsec);
    for (auto& s : sos) {
      for (auto& v : s)
        v = in.Bool() ? in.Double() : in.Finite(-1.0, 1.0);
      if (in.Byte() < 230) s[3] = 1.0;
    }
    const std::size_t channels = static_cast<std::size_t>(in.Int(1, 10));
    const std::size_t length = static_cast<std::size_t>(in.Int(0, 200));
    std::vector<double> x(channels * length);
    for (auto& v : x)
      v = in.Byte() < 16 ? in.Double() : in.Finite(-10.0, 10.0);
    std::vector<double> zi(in.Bool() ? 2 * nsec : static_cast<std::size_t>(in.Int(0, 12)));
    for (auto& v : zi)
      v = in.Finite(-1.0, 1.0);

    // One channel, whole and split.
    std::vector<double> first(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(length));
    zs::FilterResult<double> whole;
    try {
      whole = zs::sosfilt(sos, first, zi);
    } catch (const std::invalid_argument&) {
      continue;
    }
    std::vector<double> y;
    std::vector<double> z = zi.empty() ? std::vector<double>(2 * nsec, 0.0) : zi;
    for (std::size_t at = 0; at < length;) {
      const std::size_t n =
          std::min<std::size_t>(length - at, static_cast<std::size_t>(in.Int(0, 64)));
      auto r = zs::sosfilt(sos, std::span<const double>(first).subspan(at, n), z);
      y.insert(y.end(), r.y.begin(), r.y.end());
      z = r.zf;
      at += n;
      if (n == 0 && in.empty()) break;
    }
    if (y.size() == length && (!SameBits(y, whole.y) || !SameBits(z, whole.zf)))
      Fail("sosfilt: block split differs from one call");

    // Many channels, interleaved or rows, against single-channel calls from rest.
    const bool interleaved = in.Bool();
    std::vector<double> out(x.size());
    std::vector<double> zb(channels * 2 * nsec, 0.0);
    const auto xb = interleaved ? zs::Block<const double>::interleaved(x, channels, length)
                                : zs::Block<const double>::rows(x, channels, length);
    const auto yb = interleaved ? zs::Block<double>::interleaved(out, channels, length)
                                : zs::Block<double>::rows(out, channels, length);
    zs::sosfilt(sos, xb, yb, zb);
    for (std::size_t c = 0; c < channels; ++c) {
      std::vector<double> xc(length), yc(length);
      for (std::size_t i = 0; i < length; ++i) {
        xc[i] = interleaved ? x[i * channels + c] : x[c * length + i];
        yc[i] = interleaved ? out[i * channels + c] : out[c * length + i];
      }
      if (!SameBits(yc, zs::sosfilt(sos, xc).y)) Fail("sosfilt: a channel of a block differs");
    }

    // The streaming object, interleaved, in blocks.
    if (interleaved) {
      zs::SosFilter f(sos, channels);
      std::vector<double> s = x;
      for (std::size_t at = 0; at < length;) {
        const std::size_t n =
            std::min<std::size_t>(length - at, static_cast<std::size_t>(in.Int(1, 50)));
        f.process(std::span<double>(s).subspan(at * channels, n * channels));
        at += n;
      }
      if (!SameBits(s, out)) Fail("SosFilter differs from sosfilt");
      if (!SameBits(f.state(), zb)) Fail("SosFilter state differs from sosfilt's");
    }

    // lfilter with random coefficients.
    std::vector<double> b(static_cast<std::size_t>(in.Int(0, 6))),
        a(static_cast<std::size_t>(in.Int(0, 6)));
    for (auto& v : b)
      v = in.Bool() ? in.Double() : in.Finite(-1.0, 1.0);
    for (auto& v : a)
      v = in.Bool() ? in.Double() : in.Finite(-1.0, 1.0);
    try {
      const auto r = zs::lfilter(b, a, first);
      const std::size_t half = length / 2;
      const auto r1 = zs::lfilter(b, a, std::span<const double>(first).subspan(0, half));
      const auto r2 = zs::lfilter(b, a, std::span<const double>(first).subspan(half), r1.zf);
      std::vector<double> joined = r1.y;
      joined.insert(joined.end(), r2.y.begin(), r2.y.end());
      if (!SameBits(joined, r.y) || !SameBits(r2.zf, r.zf)) Fail("lfilter: split differs");
    } catch (const std::invalid_argument&) {
    }
  }
  return 0;
}
