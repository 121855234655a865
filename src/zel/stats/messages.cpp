/*
 * Turns printf-style arguments into a std::string through a stack buffer.
 */
#include "zel/stats/internal/messages.hpp"

#include <cstdarg>
#include <cstdio>

namespace zel::stats::internal {

std::string Format(const char* fmt, ...) {
  char buffer[256];
  va_list args;
  va_start(args, fmt);
  // Text past 255 characters is cut, leaving room for the terminator.
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

}  // namespace zel::stats::internal
