/*
 * Prints the violated property to standard error, then aborts the process, so Fail does not return
 * to its caller.
 */
#include <cstdio>
#include <cstdlib>

#include "fuzz_input.hpp"

namespace zel_fuzz {

void Fail(const char* what) {
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

}  // namespace zel_fuzz
