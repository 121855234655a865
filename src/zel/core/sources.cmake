# Module core: sources, installed headers, and internal headers (built, not installed).
zel_module(core
  SOURCES
    allocation.cpp
    distributions.cpp
    exc_zel.cpp
    worker_pool.cpp
  PUBLIC_HEADERS
    exc_zel.hpp
    numeric_error.hpp
    zel_mat.hpp
    zel_vec.hpp
  INTERNAL_HEADERS
    internal/allocation.hpp
    internal/distributions.hpp
    internal/forced_unwind.hpp
    internal/worker_pool.hpp
)
