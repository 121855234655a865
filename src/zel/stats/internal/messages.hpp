#pragma once
// Message texts of the statistics functions.

#include <string>

namespace zel::stats::internal {

/// printf-style message text.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zel::stats::internal
