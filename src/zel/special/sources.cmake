# Module special: gamma and beta functions of the modern layer (namespace zel::special).
zel_module(special
  SOURCES
    gamma.cpp
    beta.cpp
    domain.cpp
    incomplete_gamma.cpp
  PUBLIC_HEADERS
    gamma.hpp
    beta.hpp
  INTERNAL_HEADERS
    internal/boost_policy.hpp
    internal/domain.hpp
    internal/incomplete_gamma.hpp
    internal/temme_coefficients.hpp
)
