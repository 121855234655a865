# Module regression: sources, installed headers, and internal headers (built, not installed).
zel_module(regression
  SOURCES
    equal_distance_fit.cpp
    line_fit.cpp
    moment.cpp
    special_functions.cpp
  PUBLIC_HEADERS
    equal_distance_fit.hpp
    line_fit.hpp
    moment.hpp
    special_functions.hpp
)
