#pragma once
/// The exception of the modern layer for a computation that cannot give a trustworthy result.

#include <stdexcept>

namespace zel {

/// Thrown by the modern layer (`zel::signal`, `zel::fit`, `zel::stats`, `zel::special`) when a
/// computation on valid arguments fails numerically: a singular system, a design that cannot be
/// represented in double precision, a result that would not be finite. Invalid arguments throw
/// `std::invalid_argument` instead.
class numeric_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace zel
