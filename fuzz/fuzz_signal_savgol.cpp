// savgol_filter with random windows, orders, derivatives, spacings, modes and data.
// Documented: std::invalid_argument or zel::numeric_error only; the output has the input's
// length; finite data gives finite output; a constant signal comes back unchanged (deriv 0,
// every mode that extends it by its own values) and differentiates to 0.

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "fuzz_input.hpp"
#include "zel/core/numeric_error.hpp"
#include "zel/signal/savgol_filter.hpp"

using zel_fuzz::Fail;
namespace zs = zel::signal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zel_fuzz::FuzzInput in(data, size);
  while (!in.empty()) {
    const int L = in.Int32(-2, 120);
    const int m = in.Int32(-2, 14);
    const int deriv = in.Int32(-1, 4);
    const double delta = in.Bool() ? in.Double() : in.Finite(0.1, 10.0);
    const auto mode = static_cast<zs::SavgolMode>(in.Int32(0, 4));
    const double cval = in.Double();
    const std::size_t n = static_cast<std::size_t>(in.Int(0, 300));
    const bool constant = in.Bool();
    const double level = in.Finite(-100.0, 100.0);
    std::vector<double> x(n, level);
    bool finite = mode != zs::SavgolMode::constant || std::isfinite(cval);
    if (!constant)
      for (auto& v : x) {
        v = in.Byte() < 8 ? in.Double() : in.Finite(-100.0, 100.0);
        finite = finite && std::isfinite(v) && std::fabs(v) < 1e100;
      }
    std::vector<double> y;
    try {
      y = zs::savgol_filter(x, L, m, deriv, delta, mode, cval);
    } catch (const std::invalid_argument&) {
      continue;
    } catch (const zel::numeric_error&) {
      continue;
    }
    if (y.size() != n) Fail("output length differs from the input's");
    if (finite)
      for (const double v : y)
        if (!std::isfinite(v)) Fail("finite data gave a non-finite output");
    if (constant && mode != zs::SavgolMode::constant && std::fabs(delta) >= 0.1) {
      for (const double v : y) {
        const double expected = deriv == 0 ? level : 0.0;
        const double tol = 1e-8 * (1.0 + std::fabs(level)) / std::pow(std::fabs(delta), deriv);
        if (!(std::fabs(v - expected) <= tol)) Fail("a constant signal is not reproduced");
      }
    }
  }
  return 0;
}
