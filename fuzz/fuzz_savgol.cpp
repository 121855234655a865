// Savitzky-Golay coefficients through the public method.

#include <cmath>
#include <cstdint>
#include <vector>

#include "fuzz_input.hpp"
#include "zel/api/zel_filter_net.hpp"

using zel_fuzz::Fail;
using ZelLibNet::CZelFilterNet;

// Calls savgol with small random arguments on an array whose length is drawn separately, and sorts
// the outcome into argument error, short array or success. Each outcome is compared with a rule
// worked out here from the same arguments, and the array's contents are then checked as far as
// they were written.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zel_fuzz::FuzzInput in(data, size);
  while (!in.empty()) {
    const int numCoeff = in.Int32(-2, 260);
    const int nl = in.Int32(-2, 128);
    const int nr = in.Int32(-2, 128);
    const int ld = in.Int32(-2, 12);
    const int m = in.Int32(-2, 12);
    const auto coefSize = static_cast<std::size_t>(in.Int32(0, 270));
    // The fill value is a marker: after an argument error every slot must still hold it.
    std::vector<double> coef(coefSize, -7.0);
    bool badArgs = false;
    bool shortArray = false;
    try {
      CZelFilterNet::savgol(coef, numCoeff, nl, nr, ld, m);
    } catch (const ExcZel&) {
      badArgs = true;
    } catch (const System::IndexOutOfRangeException&) {
      shortArray = true;
    } catch (const std::bad_alloc&) {
      if (numCoeff >= 0) Fail("bad_alloc for a non-negative count");
      continue;
    }
    if (coef.size() != coefSize) Fail("coef resized");
    // With nl = nr = 2, numCoeff must be at least 5 and m at most 4.
    const bool valid =
        numCoeff >= nl + nr + 1 && nl >= 0 && nr >= 0 && ld >= 0 && ld <= m && nl + nr >= m;
    if (badArgs == valid) Fail("argument test disagrees with the documented rule");
    if (badArgs) {
      for (const double c : coef)
        if (c != -7.0) Fail("coef written before the argument error");
      continue;
    }
    if (shortArray != (coefSize < static_cast<std::size_t>(numCoeff)))
      Fail("index error iff coef is short");
    // Slots that belong to no offset are exactly 0.
    const std::size_t written = shortArray ? coefSize : static_cast<std::size_t>(numCoeff);
    // For nl = nr = 2 and numCoeff = 8 this visits slots 3, 4 and 5. The bound on written keeps
    // the loop inside an array that was too short.
    for (std::size_t j = static_cast<std::size_t>(nl) + 1;
         j + static_cast<std::size_t>(nr) < static_cast<std::size_t>(numCoeff) && j < written; ++j)
      if (coef[j] != 0.0) Fail("padding slot not zero");
    // Smoothing weights of a well-conditioned window sum to 1.
    if (!shortArray && ld == 0 && m <= 4 && nl + nr <= 40) {
      double sum = 0;
      for (int j = 0; j < numCoeff; ++j)
        sum += coef[static_cast<std::size_t>(j)];
      if (!(std::fabs(sum - 1.0) < 1e-6)) Fail("smoothing weights do not sum to 1");
    }
  }
  return 0;
}
