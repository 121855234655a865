/// zel._zel._bench: the C++ calls behind two Python functions, timed in C++ in the same process,
/// so that bench/peers.py can measure the per-call overhead of the bindings, and a callback from
/// a region without the GIL for the thread tests.

#include <chrono>
#include <vector>

#include "binding_support.hpp"
#include "subjects.hpp"
#include "zel/zel.hpp"

namespace zelpy {

namespace {

template <typename Call>
double seconds_per_call(int calls, Call call) {
  const ReleaseGilIf release(true);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i)
    call();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / calls;
}

}  // namespace

void init_bench(py::module_& m) {
  m.def(
      "fit_io_curve_seconds",
      [](py::handle x_obj, py::handle y_obj, int calls) {
        DoubleArray x = as_vector(x_obj, "fit_io_curve_seconds", "x");
        DoubleArray y = as_vector(y_obj, "fit_io_curve_seconds", "y");
        const std::vector<double> xv(x.data(), x.data() + x.size());
        const std::vector<double> yv(y.data(), y.data() + y.size());
        ZelLibNet::CFitStartParametersNet settings;
        settings.NumStartEndAverage = 2;
        settings.FitWidthFraction = 10;
        return seconds_per_call(calls, [&] {
          std::vector<double> p;
          double chisq = 0;
          ZelLibNet::CZelFitNet::FitIOCurve(xv, yv, ZelLibNet::EnFitFunctionNet::boltzmann,
                                            settings, p, chisq, 50);
        });
      },
      py::arg("x"), py::arg("y"), py::arg("calls"),
      "Seconds per CZelFitNet::FitIOCurve call (Boltzmann, settings 2 and 10, 50 steps).");
  m.def(
      "savgol_seconds",
      [](int window, int order, int calls) {
        std::vector<double> c(static_cast<std::size_t>(window));
        const int half = (window - 1) / 2;
        return seconds_per_call(
            calls, [&] { ZelLibNet::CZelFilterNet::savgol(c, window, half, half, 0, order); });
      },
      py::arg("window"), py::arg("order"), py::arg("calls"),
      "Seconds per CZelFilterNet::savgol call into a preallocated vector (centred window).");
  m.def(
      "call_without_gil",
      [](const py::function& f, int calls) {
        // A callback inside a released region, as a progress report takes the GIL back. An
        // exception of f leaves through both guards.
        const ReleaseGilIf release(true);
        for (int i = 0; i < calls; ++i) {
          const AcquireGil acquire;
          f();
        }
      },
      py::arg("f"), py::arg("calls"),
      "Releases the GIL, then calls f() `calls` times, taking the GIL for each call (for the "
      "thread tests).");
}

}  // namespace zelpy
