#pragma once
// The one error path of zel::special's checked functions.

#include <string>

namespace zel::special::internal {

/// Throws std::invalid_argument "fn: name must be <what>, got <value>".
[[noreturn]] void throw_domain(const char* fn, const char* name, const char* what, double value);

/// Shortest text of a double that reads back to it ("1.5", "-inf", "nan").
std::string format(double v);

}  // namespace zel::special::internal
