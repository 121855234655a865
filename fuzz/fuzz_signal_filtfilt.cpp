// sosfiltfilt and filtfilt with random designs, signals and padding. Documented:
// std::invalid_argument or zel::numeric_error only; the output has the input's length, and a
// finite signal through a stable design gives finite output.

#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "fuzz_input.hpp"
#include "zel/core/numeric_error.hpp"
#include "zel/signal/design.hpp"
#include "zel/signal/filtering.hpp"

using zel_fuzz::Fail;
namespace zs = zel::signal;

// Runs a random low-pass Butterworth design forward and backward over a random signal, as
// second-order sections or as b and a coefficients. A documented exception ends the round and the
// next one reads on from the remaining bytes; otherwise the output's length and, for sections, its
// finiteness are checked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zel_fuzz::FuzzInput in(data, size);
  while (!in.empty()) {
    const int order = in.Int32(1, 10);
    const double wn = in.Finite(0.01, 0.99);
    const auto pad = static_cast<zs::PadType>(in.Int32(0, 3));
    // An empty optional leaves the padding length to the library; an explicit one may exceed the
    // signal's length.
    const std::optional<std::size_t> padlen =
        in.Bool() ? std::optional<std::size_t>(static_cast<std::size_t>(in.Int(0, 300)))
                  : std::nullopt;
    const std::size_t n = static_cast<std::size_t>(in.Int(0, 400));
    std::vector<double> x(n);
    bool finite = true;
    for (auto& v : x) {
      v = in.Byte() < 8 ? in.Double() : in.Finite(-100.0, 100.0);
      // Huge values also clear the flag, since they could overflow inside the filter without any
      // fault in it.
      finite = finite && std::isfinite(v) && std::fabs(v) < 1e150;
    }
    const bool useSos = in.Bool();
    std::vector<double> y;
    try {
      if (useSos) {
        y = zs::sosfiltfilt(zs::butter_sos(order, std::vector<double>{wn}), x, pad, padlen);
      } else {
        const zs::Ba ba = zs::butter_ba(order, std::vector<double>{wn});
        y = zs::filtfilt(ba.b, ba.a, x, pad, padlen);
      }
    } catch (const std::invalid_argument&) {
      continue;
    } catch (const zel::numeric_error&) {
      continue;
    }
    if (y.size() != n) Fail("zero-phase output length differs from the input's");
    // The coefficient form is held only to the length check.
    if (finite && useSos)
      for (const double v : y)
        if (!std::isfinite(v))
          Fail("finite signal through a stable design gave a non-finite value");
  }
  return 0;
}
