// A Butterworth low-pass, its coefficients, and the same packed into 16-bit integers.

#include <zel/zel.hpp>

#include <cstdint>
#include <vector>

#include "tour.hpp"

namespace tour {

// Designs a recursive low-pass and carries its coefficients through to 16-bit integers. mkfilter
// fills x and y and returns their length, which the packing call needs to join them.
void FilterDesign() {
  using Qor::ZelLib::mkFilterNet;
  Heading("Recursive filter design");
  std::vector<double> x;
  std::vector<double> y;
  const int n = mkFilterNet::mkfilter("Bu", 0.0, "Lp", 2, 0.1, 0.0, x, y);
  std::printf("Butterworth low-pass, order 2, corner at 0.1 of the sample rate: %d coefficients\n",
              n);
  PrintRow("numerator", x);
  PrintRow("denominator", y);
  std::printf("            out[n] = sum x[k] in[n-k] - sum_{k>=1} y[k] out[n-k]\n");

  std::vector<double> packed;
  // Packing comes before normalising so that one factor scales both halves and the ratio of
  // numerator to denominator survives, up to rounding.
  mkFilterNet::mkfilter_coef_in_one_set(n, x, y, packed);
  std::vector<std::int16_t> fixed;
  mkFilterNet::mkfilter_normalize_coeffs_short(32767, packed, fixed);
  std::printf("%-12s", "16-bit");
  for (const std::int16_t v : fixed)
    std::printf(" %10d", v);
  std::printf("\n            numerator then denominator, largest magnitude scaled to 32767\n");
}

}  // namespace tour
