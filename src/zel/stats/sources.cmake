# Module stats: regression statistics of the modern layer (namespace zel::stats).
zel_module(stats
  SOURCES
    cosinor.cpp
    distributions.cpp
    linregress.cpp
    moments.cpp
  PUBLIC_HEADERS
    cosinor.hpp
    linregress.hpp
    moments.hpp
  INTERNAL_HEADERS
    internal/distributions.hpp
    internal/pairwise_sums.hpp
    internal/versions.hpp
)
