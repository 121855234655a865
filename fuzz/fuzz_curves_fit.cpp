// Sigmoid curve synthesis and sample grids.

#include <cmath>
#include <cstdint>
#include <vector>

#include "fuzz_input.hpp"
#include "zel/api/zel_fit_net.hpp"
#include "zel/fit/curves.hpp"

using zel_fuzz::Documented;
using zel_fuzz::Fail;
using ZelLibNet::CZelFitNet;

namespace {

void Curves(zel_fuzz::FuzzInput& in) {
  const std::vector<double> X = in.Doubles(64);
  const std::vector<double> P = in.Doubles(5);
  switch (in.Byte() % 5) {
    case 0:
      Documented([&] {
        if (CZelFitNet::GetBoltzmannCurve(X, P).size() != X.size()) Fail("Boltzmann length");
      });
      break;
    case 1:
      Documented([&] {
        if (CZelFitNet::GetLogisticCurve(X, P).size() != X.size()) Fail("logistic length");
      });
      break;
    case 2: {
      double x = 0;
      double y = 0;
      Documented([&] {
        if (FindLogisticHalfLevelCrossing(X, P, x, y)) {
          bool found = false;
          for (const double v : X)
            found = found || v == x || (std::isnan(v) && std::isnan(x));
          if (!found) Fail("crossing not at an input");
        }
      });
      break;
    }
    case 3:
      Documented([&] { (void)GetBoltzmannValue(in.Double(), P); });
      break;
    default:
      Documented([&] { (void)GetLogisticSlopeAtCenter(P); });
      break;
  }
}

void Grids(zel_fuzz::FuzzInput& in) {
  const double lower = in.Double();
  const double upper = in.Double();
  const int count = in.Int32(-3, 4096);
  const std::size_t expected = count < 0 ? 0 : static_cast<std::size_t>(count) + 1;
  if (in.Bool()) {
    const bool zero = in.Bool();
    if (CZelFitNet::GetEqualyDistributedSamplePoints(lower, upper, count, zero).size() != expected)
      Fail("linear grid length");
  } else if (CZelFitNet::GetEqualyDistributedLog10SamplePoints(lower, upper, count).size() !=
             expected) {
    Fail("log10 grid length");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zel_fuzz::FuzzInput in(data, size);
  while (!in.empty()) {
    switch (in.Byte() % 2) {
      case 0:
        Curves(in);
        break;
      default:
        Grids(in);
        break;
    }
  }
  return 0;
}
