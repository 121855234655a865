#pragma once
// Whether the tests run under valgrind (tests/run_valgrind.sh sets ZEL_UNDER_VALGRIND=1).
// valgrind evaluates x87 long double arithmetic in double precision, so results that rely on
// extended precision lose digits there.

#include <cstdlib>

namespace zel_test {

inline bool UnderValgrind() {
  const char* v = std::getenv("ZEL_UNDER_VALGRIND");
  return v != nullptr && v[0] == '1';
}

}  // namespace zel_test
