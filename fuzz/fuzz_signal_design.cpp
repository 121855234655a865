// zel::signal designs with random families, band shapes, orders, corners, ripples and sample
// rates. Documented: std::invalid_argument or zel::numeric_error, nothing else; an accepted
// design has finite sections with a0 = 1, poles strictly inside the unit circle, and the gain
// its band shape promises at its reference frequency.

#include <cmath>
#include <complex>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "fuzz_input.hpp"
#include "zel/core/numeric_error.hpp"
#include "zel/signal/design.hpp"
#include "zel/signal/frequency_response.hpp"

using zel_fuzz::Fail;
namespace zs = zel::signal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zel_fuzz::FuzzInput in(data, size);
  while (!in.empty()) {
    const int family = in.Int32(0, 2);
    const auto band = static_cast<zs::BandType>(in.Int32(0, 3));
    const auto norm = static_cast<zs::BesselNorm>(in.Int32(0, 2));
    const int order = in.Int32(-2, 40);
    const bool sampled = in.Bool();
    const std::optional<double> fs = sampled ? std::optional<double>(in.Double()) : std::nullopt;
    std::vector<double> wn;
    const int corners = in.Int32(0, 3);
    for (int i = 0; i < corners; ++i)
      wn.push_back(in.Bool() ? in.Double() : in.Finite(0.0, sampled && fs ? *fs / 2 : 1.0));
    const double rp = in.Bool() ? in.Double() : in.Finite(0.01, 10.0);
    zs::Zpk zpk;
    std::vector<zs::Section> sos;
    try {
      zpk = family == 0   ? zs::butter(order, wn, band, fs)
            : family == 1 ? zs::cheby1(order, rp, wn, band, fs)
                          : zs::bessel(order, wn, band, norm, fs);
      sos = zs::zpk2sos(zpk);
      if (in.Bool()) {
        const zs::Ba ba = family == 0   ? zs::butter_ba(order, wn, band, fs)
                          : family == 1 ? zs::cheby1_ba(order, rp, wn, band, fs)
                                        : zs::bessel_ba(order, wn, band, norm, fs);
        for (const double v : ba.b)
          if (!std::isfinite(v)) Fail("ba: numerator not finite");
        for (const double v : ba.a)
          if (!std::isfinite(v)) Fail("ba: denominator not finite");
      }
    } catch (const std::invalid_argument&) {
      continue;
    } catch (const zel::numeric_error&) {
      continue;
    }
    for (const auto& p : zpk.p)
      if (!(std::abs(p) < 1.0)) Fail("accepted design with a pole on or outside the unit circle");
    if (!std::isfinite(zpk.k) || zpk.k == 0.0) Fail("accepted design with a bad gain");
    for (const auto& s : sos) {
      for (const double v : s)
        if (!std::isfinite(v)) Fail("accepted design with a non-finite section");
      if (s[3] != 1.0) Fail("section with a0 != 1");
    }
    // Gain at the reference frequency, for corners that are not at rounding distance from the
    // ends of the band: dc (low-pass, band-stop) or Nyquist (high-pass) is 1, or 10^(-rp/20)
    // for an even-order Chebyshev filter.
    const double scale = fs ? *fs / 2 : 1.0;
    bool moderate = true;
    for (const double w : wn)
      moderate = moderate && w / scale > 1e-3 && w / scale < 0.999;
    if (moderate && band != zs::BandType::bandpass) {
      const double w = band == zs::BandType::highpass ? M_PI : 0.0;
      const double g = std::abs(zs::sosfreqz(sos, std::vector<double>{w}).h[0]);
      const double expected = family == 1 && order % 2 == 0 ? std::pow(10.0, -rp / 20.0) : 1.0;
      if (!(std::fabs(g - expected) <= 1e-6 * expected)) Fail("reference gain is off");
    }
  }
  return 0;
}
