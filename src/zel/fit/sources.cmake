# Module fit: sources, installed headers, and internal headers (built, not installed).
zel_module(fit
  SOURCES
    curves.cpp
    fit_io_curve.cpp
    levenberg_marquardt.cpp
    model_functions.cpp
  PUBLIC_HEADERS
    curves.hpp
    fit_io_curve.hpp
    levenberg_marquardt.hpp
    model_functions.hpp
    model_point.hpp
)
