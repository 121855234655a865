# Module fit: sources, installed headers, and internal headers (built, not installed).
zel_module(fit
  SOURCES
    curves.cpp
    fit_io_curve.cpp
    gauss_jordan.cpp
    levenberg_marquardt.cpp
    model_functions.cpp
  PUBLIC_HEADERS
    curves.hpp
    fit_io_curve.hpp
    gauss_jordan.hpp
    levenberg_marquardt.hpp
    model_functions.hpp
  INTERNAL_HEADERS
    internal/lm_scratch.hpp
    internal/sigmoid_kernels.hpp
    internal/typed_step.hpp
)

# The modern fitting layer (namespace zel::fit).
zel_module(fit
  SOURCES
    fit_many.cpp
    sigmoid_adapter.cpp
    sigmoid_fit.cpp
  PUBLIC_HEADERS
    fit_many.hpp
    sigmoid_fit.hpp
  INTERNAL_HEADERS
    internal/sigmoid_adapter.hpp
    internal/sigmoid_core.hpp
)
