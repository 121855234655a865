// Sigmoid curve fits, curve synthesis and sample grids.

#include <cmath>
#include <cstdint>
#include <vector>

#include "fuzz_input.hpp"
#include "zel/api/zel_fit_net.hpp"
#include "zel/fit/curves.hpp"
#include "zel/fit/fit_io_curve.hpp"

using zel_fuzz::Documented;
using zel_fuzz::Fail;
using ZelLibNet::CFitStartParametersNet;
using ZelLibNet::CZelFitNet;
using ZelLibNet::EnFitFunctionNet;

namespace {

// Decodes the input bytes into a series of independent calls to the sigmoid curve, fit and grid
// functions. Each round picks one of three groups, draws its arguments in a fixed order and checks
// the result's shape: lengths, parameter counts and convergence flags. Calls that may refuse their
// arguments run inside Documented, whose result tells a normal return from a refusal. No library
// state is carried from one round to the next.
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
          // The crossing must be one of the inputs, not an interpolated value. NaN never equals
          // itself, so a NaN crossing is matched against a NaN input separately.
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

// Data near a sigmoid (so that some fits converge) or raw doubles.
std::vector<double> FitData(zel_fuzz::FuzzInput& in, const std::vector<double>& X, bool logistic) {
  if (in.Bool()) return in.Doubles(40);
  // The order is A1, A2, X0, dx. The last range starts at 0.2, so the width or exponent is never
  // zero.
  const std::vector<double> p{in.Finite(-5, 5), in.Finite(-5, 10), in.Finite(0.5, 15),
                              in.Finite(0.2, 4)};
  std::vector<double> Y = logistic ? GetLogisticCurve(X, p) : GetBoltzmannCurve(X, p);
  for (double& y : Y)
    y += in.Finite(-0.05, 0.05);
  return Y;
}

void Fit(zel_fuzz::FuzzInput& in) {
  const bool logistic = in.Bool();
  std::vector<double> X;
  if (in.Bool()) {
    X = in.Doubles(40);
  } else {
    // The logistic grid runs from 1 to 21, which keeps zero out of its x values. The count is in
    // intervals, so 0 to 39 gives 1 to 40 points.
    X = GetEqualDistanceValues(logistic ? 1 : 0, logistic ? 21 : 20, in.Int32(0, 39), false);
  }
  const std::vector<double> Y = FitData(in, X, logistic);
  std::vector<double> FFParam = in.Doubles(6);
  // The fit may resize FFParam, so the checks below need the size it had before the call.
  const std::size_t given = FFParam.size();
  double Chisq = -1;
  const int iterations = in.Int32(-2, 60);
  // Codes 0 and 1 are the known models; -1 and 2 exercise the unknown ones.
  const int ffCode = in.Int32(-1, 2);
  if (in.Bool()) {
    CFitStartParametersNet settings;
    settings.AutoCalcSlope = in.Bool();
    settings.NumStartEndAverage = in.Int32(-2, 45);
    settings.FitWidthFraction = in.Int32(-2, 30);
    bool converged = false;
    const bool returned = Documented([&] {
      converged = CZelFitNet::FitIOCurve(X, Y, static_cast<EnFitFunctionNet>(ffCode), settings,
                                         FFParam, Chisq, iterations);
    });
    // A refused call leaves converged false, so this check applies only to fits that returned.
    if (converged && FFParam.size() != 4) Fail("converged fit without four parameters");
    // Four parameters are required only with more points than parameters passed in and a Y at
    // least as long as X. With six given, 6 points may be rejected early, while 7 points in both
    // arrays must yield four.
    if (returned && X.size() > given && Y.size() >= X.size() && FFParam.size() != 4)
      Fail("fit past its early rejection without four parameters");
  } else {
    CFitStartParameters settings;
    const bool useSettings = in.Bool();
    Documented([&] {
      const bool converged =
          FitIOCurve(X, Y, static_cast<EnFitFunction>(ffCode), useSettings ? &settings : nullptr,
                     FFParam, Chisq, iterations);
      // Without a positive iteration limit the core fit must not report convergence, even if the
      // start values already match the data.
      if (converged && (FFParam.size() != 4 || iterations <= 0)) Fail("core fit result");
      // For an unknown model only the size of FFParam is compared, not its values.
      if ((ffCode < 0 || ffCode > 1) && (converged || FFParam.size() != given))
        Fail("unknown model touched the parameters");
    });
  }
}

void Grids(zel_fuzz::FuzzInput& in) {
  const double lower = in.Double();
  const double upper = in.Double();
  const int count = in.Int32(-3, 4096);
  // Count 8 expects 9 points, 0 expects one, and a negative count expects an empty grid.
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
    switch (in.Byte() % 3) {
      case 0:
        Curves(in);
        break;
      case 1:
        Fit(in);
        break;
      default:
        Grids(in);
        break;
    }
  }
  return 0;
}
