#include "zel/core/exc_zel.hpp"

#include <utility>

void ThrowNumericError(std::string message) {
  throw ExcZel(0, std::move(message));
}
