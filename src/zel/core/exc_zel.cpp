/*
 * Raises the core's numeric failure with its error code fixed at 0.
 */
#include "zel/core/exc_zel.hpp"

#include <utility>

namespace zel {

void ThrowNumericError(std::string message) {
  throw ExcZel(0, std::move(message));
}

}  // namespace zel
