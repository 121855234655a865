#pragma once
/// The prefix of translated core exceptions, and the guard that translates them.

#include <string>
#include <utility>

#include "zel/api/platform.hpp"
#include "zel/core/exc_zel.hpp"

namespace ZelLibNet {

/// Holds the prefix put before a core message when the public layer translates an ExcZel.
/// Callers may assign another text; each translation reads the value current at that moment.
class ExceptionPrefixes {
 public:
  static inline std::string ZelLib = "ZEL-Exception: ";
};

namespace detail {

/// Runs `call`; an ExcZel leaving it is rethrown as System::ArithmeticException whose message is
/// ExceptionPrefixes::ZelLib followed by the core text. Every other exception passes unchanged.
template <typename Call>
decltype(auto) GuardZel(Call&& call) {
  try {
    return std::forward<Call>(call)();
  } catch (const ExcZel& e) {
    throw System::ArithmeticException(ExceptionPrefixes::ZelLib + e.GetMessage());
  }
}

}  // namespace detail
}  // namespace ZelLibNet
