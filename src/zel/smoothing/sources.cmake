# Module smoothing: sources, installed headers, and internal headers (built, not installed).
zel_module(smoothing
  SOURCES
    lu_decomposition.cpp
    normal_matrix.cpp
    savgol.cpp
  PUBLIC_HEADERS
    lu_decomposition.hpp
    savgol.hpp
  INTERNAL_HEADERS
    internal/normal_matrix.hpp
)
