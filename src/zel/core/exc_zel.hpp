#pragma once
/// ExcZel: the numeric exception of the core, and ThrowNumericError.

#include <string>

namespace zel {

/// Numeric-domain failure of a core routine. Derives from no exception class, so handlers for
/// std::exception do not catch it. Every error of the library carries code 0. Copying may throw
/// std::bad_alloc (the message is copied).
class ExcZel {
 public:
  ExcZel(int errorCode, const std::string& text) : code(errorCode), message(text) {}
  ExcZel(const ExcZel&) = default;

  /// A copy of the error text.
  std::string GetMessage() const { return message; }
  /// The error code, 0 for every error of the library.
  int GetCode() const { return code; }

 private:
  int code;
  std::string message;
};

/// Throws ExcZel with code 0 and `message`; never returns.
[[noreturn]] void ThrowNumericError(std::string message);

}  // namespace zel

using zel::ExcZel;
using zel::ThrowNumericError;
