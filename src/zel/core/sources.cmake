# Module core: sources, installed headers, and internal headers (built, not installed).
zel_module(core
  SOURCES
    exc_zel.cpp
  PUBLIC_HEADERS
    numeric_error.hpp
    allocation.hpp
    exc_zel.hpp
    zel_mat.hpp
    zel_vec.hpp
)
