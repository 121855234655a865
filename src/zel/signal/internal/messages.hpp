#pragma once
// Text of argument errors: "<function>: <argument> must ..., got <value>", with every double in
// its shortest round-trip form.

#include <charconv>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>

namespace zel::signal::detail {

inline std::string number(double v) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

inline std::string number(long long v) {
  return std::to_string(v);
}

inline std::string list(std::span<const double> v) {
  std::string s = "[";
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) s += ", ";
    s += number(v[i]);
  }
  return s + "]";
}

[[noreturn]] inline void fail(const std::string& function, const std::string& what) {
  throw std::invalid_argument(function + ": " + what);
}

}  // namespace zel::signal::detail
