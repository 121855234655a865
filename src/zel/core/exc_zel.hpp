#pragma once
/// ExcZel: the numeric exception of the core.

#include <string>

/// Numeric-domain failure of a core routine. Derives from no exception class, so handlers for
/// std::exception do not catch it. Every error of the library carries code 0.
class ExcZel {
 public:
  ExcZel(int errorCode, const std::string& text) : code(errorCode), message(text) {}
  ExcZel(const ExcZel&) = default;

  /// A copy of the error text.
  std::string GetMessage() const { return message; }
  int GetCode() const { return code; }

 private:
  int code;
  std::string message;
};

/// Throws ExcZel with code 0 and `message`; never returns.
[[noreturn]] void ThrowNumericError(std::string message);
