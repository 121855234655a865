/*
 * Builds the std::invalid_argument for a rejected argument, spelling its value so that it reads
 * back exactly.
 */
#include "zel/special/internal/domain.hpp"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace zel::special {

namespace internal {

std::string format(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // The longest shortest form, such as -2.2250738585072014e-308, takes 24 characters; to_chars
  // writes no terminating null, so the end pointer bounds the string.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}

void throw_domain(const char* fn, const char* name, const char* what, double value) {
  throw std::invalid_argument(std::string(fn) + ": " + name + " must be " + what + ", got " +
                              format(value));
}

}  // namespace internal

}  // namespace zel::special
