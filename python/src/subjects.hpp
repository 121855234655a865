#pragma once
/// Init functions of the binding files, one per subject; each adds its functions and classes to
/// the submodule it is given.

#include <pybind11/pybind11.h>

namespace zelpy {

void init_special(pybind11::module_& m);
void init_fit(pybind11::module_& m);
void init_stats(pybind11::module_& m);
void init_signal(pybind11::module_& m);
void init_fit_modern(pybind11::module_& m);    // fit_modern.cpp: zel.fit
void init_fit_models(pybind11::module_& m);    // fit_models.cpp: zel.fit (from init_fit_modern)
void init_fit_callable(pybind11::module_& m);  // fit_callable.cpp: zel.fit (from init_fit_models)
void init_fit_curve_many(pybind11::module_& m);  // fit_curve_many.cpp: zel.fit (from init_fit_models)
void init_stats_modern(pybind11::module_& m);  // fit_modern.cpp: zel.stats
void init_signal_filtering(pybind11::module_& m);
void init_signal_design(pybind11::module_& m);
/// Timing hooks of the benchmarks (zel._zel._bench).
void init_bench(pybind11::module_& m);

}  // namespace zelpy
