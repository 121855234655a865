#include "zel/signal/decimate.hpp"

#include <string>

#include "zel/signal/design.hpp"
#include "zel/signal/filtering.hpp"
#include "zel/signal/internal/design_support.hpp"

namespace zel::signal {

std::vector<double> decimate(std::span<const double> x, int q, std::optional<int> n,
                             bool zero_phase) {
  const char* name = "decimate";
  if (q < 1) detail::fail(name, "q must be >= 1, got " + detail::number(static_cast<long long>(q)));
  const int order = n.value_or(8);
  if (order < 1)
    detail::fail(name, "n must be >= 1, got " + detail::number(static_cast<long long>(order)));
  if (x.empty()) detail::fail(name, "x must hold at least one sample");
  IirOptions o;
  o.rp = 0.05;
  o.caller = name;
  // The corner is a fraction of the input's Nyquist frequency: q = 4 gives 0.2, below the new
  // Nyquist at 0.25. With q = 1 the signal is still filtered, at 0.8.
  const std::vector<double> wn = {0.8 / q};
  const std::vector<Section> sos =
      iirfilter_sos(order, wn, FilterType::cheby1, BandType::lowpass, o);
  const std::vector<double> y = zero_phase ? sosfiltfilt(sos, x) : sosfilt(sos, x).y;
  std::vector<double> out;
  // Rounds the division up: 10 samples with q = 4 keep indices 0, 4 and 8, and (10 + 3) / 4 = 3.
  out.reserve((y.size() + static_cast<std::size_t>(q) - 1) / static_cast<std::size_t>(q));
  for (std::size_t i = 0; i < y.size(); i += static_cast<std::size_t>(q))
    out.push_back(y[i]);
  return out;
}

}  // namespace zel::signal
