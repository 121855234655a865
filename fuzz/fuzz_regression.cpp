// Straight-line and evenly spaced regression, special functions and the statistics helpers.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "zel/api/platform.hpp"
#include "zel/api/zel_fit_net.hpp"
#include "zel/regression/equal_distance_fit.hpp"
#include "zel/regression/special_functions.hpp"

using zel_fuzz::Documented;
using zel_fuzz::Fail;
using ZelLibNet::CZelFitNet;

namespace {

std::vector<int> Ints(zel_fuzz::FuzzInput& in, std::size_t maxCount) {
  const auto n = static_cast<std::size_t>(in.Int(0, static_cast<std::int64_t>(maxCount)));
  std::vector<int> v;
  for (std::size_t i = 0; i < n; ++i)
    v.push_back(static_cast<int>(in.Int(INT32_MIN, INT32_MAX)));
  return v;
}

void LineFits(zel_fuzz::FuzzInput& in) {
  const std::vector<double> X = in.Doubles(48);
  const std::vector<double> Y = in.Doubles(48);
  const std::vector<double> W = in.Doubles(48);
  const bool withStat = in.Bool();
  const bool fitted = Documented([&] {
    if (in.Bool()) {
      (void)CZelFitNet::LinearRegressionFit(X, Y, withStat);
    } else {
      (void)CZelFitNet::WeightedLinearRegressionFitNet(X, Y, W, withStat);
    }
  });
  // A fit fails only for a Y (or W) too short to cover X.
  if (!fitted && Y.size() >= X.size() && (W.empty() || W.size() >= X.size())) {
    Fail("line fit failed on inputs of usable lengths");
  }
  // The unit-deviation fit is the weighted fit with a W of X's length filled with 1.0, bit for
  // bit (any NaN equal to any NaN: which NaN an operation passes on is the processor's choice).
  if (Y.size() >= X.size()) {
    const auto unit = CZelFitNet::LinearRegressionFit(X, Y, withStat);
    const auto ones = CZelFitNet::WeightedLinearRegressionFitNet(
        X, Y, std::vector<double>(X.size(), 1.0), withStat);
    const double u[] = {unit.Ordinate, unit.Slope, unit.SigmaOrdinate, unit.SigmaSlope, unit.chi2};
    const double o[] = {ones.Ordinate, ones.Slope, ones.SigmaOrdinate, ones.SigmaSlope, ones.chi2};
    for (int i = 0; i < 5; ++i) {
      if (!(std::isnan(u[i]) && std::isnan(o[i])) && std::memcmp(&u[i], &o[i], sizeof u[i]) != 0) {
        Fail("LinearRegressionFit differs from the fit with unit deviations");
      }
    }
  }
}

void EvenlySpaced(zel_fuzz::FuzzInput& in) {
  const std::vector<double> Y = in.Doubles(64);
  const double dx = in.Double();
  const double x0 = in.Double();
  const bool withStat = in.Bool();
  const CFitResult a = EqualDistanceLinearRegressionFit(Y, dx, withStat);
  const CFitResult b = EqualDistanceLinearRegressionFitOffset(Y, x0, dx, withStat);
  if (!a.Valid && (a.Ordinate != 0 || a.Slope != 0 || a.chi2 != 0)) Fail("invalid fit not cleared");
  if (a.Valid != b.Valid) Fail("offset fit validity differs");
  if (Y.size() < 2 && a.Valid) Fail("fit of fewer than 2 samples reported valid");
}

void Statistics(zel_fuzz::FuzzInput& in) {
  switch (in.Byte() % 4) {
    case 0: {
      const std::vector<double> d = in.Doubles(64);
      if (MeanAndStdDev(d).Count != static_cast<int>(d.size())) Fail("double count");
      break;
    }
    case 1: {
      const std::vector<int> d = Ints(in, 64);
      if (MeanAndStdDev(d).Count != static_cast<int>(d.size())) Fail("int count");
      break;
    }
    case 2: {
      const std::vector<int> d = Ints(in, 64);
      const int first = in.Int32(-70, 70);
      const int last = in.Int32(-70, 70);
      Documented([&] { (void)MeanAndStdDevRange(d, first, last, in.Bool()); });
      break;
    }
    default: {
      const double x = in.Double();
      const double r = SqrtOrZero(x);
      if (!(r >= 0)) Fail("SqrtOrZero negative or NaN");
      break;
    }
  }
}

void Special(zel_fuzz::FuzzInput& in) {
  const double a = in.Double();
  const double b = in.Double();
  const double x = in.Double();
  Documented([&] { (void)ZEL::gammq(a, x); });
  Documented([&] { (void)ZEL::betai(a, b, x); });
  // Exact end values: Q(a, 0) = 1; I_0(a, b) = 0 and I_1(a, b) = 1.
  const bool moderate = a > 0 && a < 1e6 && b > 0 && b < 1e6;
  if (moderate) {
    if (ZEL::gammq(a, 0) != 1) Fail("gammq(a, 0) != 1");
    if (ZEL::betai(a, b, 0) != 0) Fail("betai(a, b, 0) != 0");
    if (ZEL::betai(a, b, 1) != 1) Fail("betai(a, b, 1) != 1");
  }
  (void)ZEL::loggamma(a);
}

}  // namespace

// LinearRegressionFit's debug assertions report lengths the fuzzer picks on purpose; they are
// documented and carry on, so their reports are not written out.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  System::Diagnostics::SetAssertHandler([](const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zel_fuzz::FuzzInput in(data, size);
  while (!in.empty()) {
    switch (in.Byte() % 4) {
      case 0:
        LineFits(in);
        break;
      case 1:
        EvenlySpaced(in);
        break;
      case 2:
        Statistics(in);
        break;
      default:
        Special(in);
        break;
    }
  }
  return 0;
}
