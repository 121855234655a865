/// The extension zel._zel: one submodule per subject, each filled by the init function of its
/// binding file. A new binding file adds its init call here.

#include <pybind11/pybind11.h>

#include "binding_support.hpp"
#include "subjects.hpp"

PYBIND11_MODULE(_zel, m) {
  m.doc() = "Compiled core of the zel package; import zel and its subject modules instead.";
  m.attr("__version__") = ZEL_VERSION;
  zelpy::init_support(m);

  auto special = m.def_submodule("special", "Gamma and beta functions");
  auto fit = m.def_submodule("fit", "Sigmoid curves, their fit, and sample grids");
  auto stats = m.def_submodule("stats", "Straight-line and harmonic regression, moments");
  auto signal = m.def_submodule("signal", "Savitzky-Golay coefficients, filter design, filtering");

  zelpy::init_special(special);
  zelpy::init_fit(fit);
  zelpy::init_fit_modern(fit);
  zelpy::init_stats(stats);
  zelpy::init_stats_modern(stats);
  zelpy::init_signal(signal);
  zelpy::init_signal_filtering(signal);
  zelpy::init_signal_design(signal);

  auto bench = m.def_submodule("_bench", "Timing hooks of bench/peers.py");
  zelpy::init_bench(bench);
}
