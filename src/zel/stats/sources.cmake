# Module stats: regression statistics of the modern layer (namespace zel::stats).
zel_module(stats
  SOURCES
    cosinor.cpp
    messages.cpp
    linregress.cpp
    moments.cpp
    streaming_qr.cpp
  PUBLIC_HEADERS
    cosinor.hpp
    linregress.hpp
    moments.hpp
  INTERNAL_HEADERS
    internal/cosinor_phase.hpp
    internal/messages.hpp
    internal/pairwise_sums.hpp
    internal/streaming_qr.hpp
)
