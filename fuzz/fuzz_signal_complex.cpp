// Complex sosfilt, lfilter and zero-phase filtering with random coefficients, data, states and
// block splits, and the real filters' final state for data holding NaN or infinity. Documented:
// std::invalid_argument (and zel::numeric_error from a steady state) only; a block split gives
// the bits of one call; real coefficients give the real filter's bits on each part; a
// non-finite sample leaves the real filters' final state non-finite.

#include <cmath>
#include <complex>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "fuzz_input.hpp"
#include "zel/core/numeric_error.hpp"
#include "zel/signal/filtering.hpp"

using zel_fuzz::Fail;
namespace zs = zel::signal;
using C = std::complex<double>;

namespace {

C Value(zel_fuzz::FuzzInput& in, double range) {
  if (in.Byte() < 8) return C(in.Double(), in.Double());
  return C(in.Finite(-range, range), in.Bool() ? 0.0 : in.Finite(-range, range));
}

bool AllFinite(const std::vector<double>& v) {
  for (const double e : v)
    if (!std::isfinite(e)) return false;
  return true;
}

// Equal bits where both are finite; non-finite where either is.
bool Same(const std::vector<C>& a, const std::vector<C>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const bool fa = std::isfinite(a[i].real()) && std::isfinite(a[i].imag());
    const bool fb = std::isfinite(b[i].real()) && std::isfinite(b[i].imag());
    if (fa != fb || (fa && a[i] != b[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zel_fuzz::FuzzInput in(data, size);
  while (!in.empty()) {
    const std::size_t nsec = static_cast<std::size_t>(in.Int(0, 6));
    const bool real = in.Bool();
    std::vector<zs::ComplexSection> sos(nsec);
    for (auto& s : sos) {
      for (auto& v : s)
        v = real ? C(Value(in, 1.0).real()) : Value(in, 1.0);
      if (in.Byte() < 230) s[3] = 1.0;
    }
    std::vector<C> b(static_cast<std::size_t>(in.Int(0, 11))),
        a(static_cast<std::size_t>(in.Int(0, 11)));
    for (auto& v : b)
      v = real ? C(Value(in, 1.0).real()) : Value(in, 1.0);
    for (auto& v : a)
      v = real ? C(Value(in, 1.0).real()) : Value(in, 1.0);
    const std::size_t length = static_cast<std::size_t>(in.Int(0, 150));
    std::vector<C> x(length);
    for (auto& v : x)
      v = in.Byte() < 4 ? C(in.Double(), in.Double()) : Value(in, 10.0);

    // Whole against split, sections and transfer function.
    for (int form = 0; form < 2; ++form) {
      zs::FilterResult<C> whole;
      try {
        whole = form == 0 ? zs::sosfilt(sos, x) : zs::lfilter(b, a, x);
      } catch (const std::invalid_argument&) {
        continue;
      }
      std::vector<C> y;
      std::vector<C> z;
      bool refused = false;  // a state that overflowed is refused as the next block's zi
      for (std::size_t at = 0; at < length && !refused;) {
        const std::size_t n =
            std::min<std::size_t>(length - at, static_cast<std::size_t>(in.Int(1, 40)));
        const auto part = std::span<const C>(x).subspan(at, n);
        try {
          auto r = form == 0 ? zs::sosfilt(sos, part, z) : zs::lfilter(b, a, part, z);
          y.insert(y.end(), r.y.begin(), r.y.end());
          z = r.zf;
        } catch (const std::invalid_argument&) {
          refused = true;
          bool finite = true;
          for (const C v : z)
            finite = finite && std::isfinite(v.real()) && std::isfinite(v.imag());
          if (finite) Fail("complex filtering: a block refused after a finite state");
        }
        at += n;
      }
      if (refused) continue;
      if (length > 0 && (!Same(y, whole.y) || !Same(z, whole.zf)))
        Fail(form == 0 ? "complex sosfilt: block split differs from one call"
                       : "complex lfilter: block split differs from one call");
      if (real && form == 1) {
        // The real filter of each part.
        std::vector<double> br, ar, re(length), im(length);
        for (const C v : b)
          br.push_back(v.real());
        for (const C v : a)
          ar.push_back(v.real());
        for (std::size_t i = 0; i < length; ++i) {
          re[i] = x[i].real();
          im[i] = x[i].imag();
        }
        const auto yr = zs::lfilter(br, ar, re).y;
        const auto yi = zs::lfilter(br, ar, im).y;
        for (std::size_t i = 0; i < length; ++i)
          if (!Same({whole.y[i]}, {C(yr[i], yi[i])}))
            Fail("complex lfilter with real coefficients differs from the real filter");
      }
    }
    try {
      (void)zs::sosfiltfilt(sos, x, in.Bool() ? zs::PadType::odd : zs::PadType::even);
    } catch (const std::invalid_argument&) {
    } catch (const zel::numeric_error&) {
    }
    try {
      (void)zs::filtfilt(b, a, x, zs::PadType::constant, static_cast<std::size_t>(in.Int(0, 20)));
    } catch (const std::invalid_argument&) {
    } catch (const zel::numeric_error&) {
    }

    // A non-finite sample leaves the real filters' final state non-finite.
    if (length > 0 && nsec > 0) {
      std::vector<double> xr(length), br, ar;
      for (std::size_t i = 0; i < length; ++i)
        xr[i] = x[i].real();
      xr[static_cast<std::size_t>(in.Int(0, static_cast<std::int64_t>(length) - 1))] =
          in.Bool() ? NAN : -INFINITY;
      std::vector<zs::Section> rs(nsec);
      for (std::size_t s = 0; s < nsec; ++s)
        for (std::size_t j = 0; j < 6; ++j)
          rs[s][j] = sos[s][j].real();
      for (const C v : b)
        br.push_back(v.real());
      for (const C v : a)
        ar.push_back(v.real());
      try {
        if (AllFinite(zs::sosfilt(rs, xr).zf)) Fail("sosfilt: non-finite data, finite final state");
      } catch (const std::invalid_argument&) {
      }
      try {
        const auto r = zs::lfilter(br, ar, xr);
        if (!r.zf.empty() && AllFinite(r.zf)) Fail("lfilter: non-finite data, finite final state");
      } catch (const std::invalid_argument&) {
      }
    }
  }
  return 0;
}
