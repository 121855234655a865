# Module harmonic: sources, installed headers, and internal headers (built, not installed).
zel_module(harmonic
  SOURCES
    svd.cpp
    svd_fit.cpp
  PUBLIC_HEADERS
    basis_functions.hpp
    svd.hpp
    svd_fit.hpp
)
