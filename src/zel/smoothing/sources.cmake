# Module smoothing: sources, installed headers, and internal headers (built, not installed).
zel_module(smoothing
  SOURCES
    lu_decomposition.cpp
    savgol.cpp
  PUBLIC_HEADERS
    lu_decomposition.hpp
    savgol.hpp
)
