#!/usr/bin/env bash
# Runs every test binary of the `debug` preset under valgrind's memcheck; any leak or memory
# error fails the run. The allocation-counting and allocation-failing tests are left out: memcheck
# takes over operator new, so their counters see nothing and no allocation can be made to fail.
# So are the tests that fork while worker threads hold rows: the child leaks, by design, what the
# threads it does not have were holding. valgrind evaluates long double in double precision; the
# tests that rely on extended precision read ZEL_UNDER_VALGRIND.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset debug >/dev/null
cmake --build --preset debug
status=0
for t in build/debug/tests/zel_*_tests; do
  echo "== valgrind $(basename "$t") =="
  if ! ZEL_UNDER_VALGRIND=1 valgrind --leak-check=full --errors-for-leak-kinds=definite,indirect,possible \
       --error-exitcode=1 --quiet "$t" --gtest_brief=1 --gtest_filter=-StepAllocation.*:HeapFree.*:*AllocationFailure.*:CMkFilterNet.FailedSetUp*:WorkerPoolFork.ACallForkedFromItsCallerReturnsInTheChild:WorkerPoolFork.FitManyForkedFromItsProgressCallbackCompletesInTheChild > "$t.valgrind.log" 2>&1; then
    tail -n 40 "$t.valgrind.log"
    status=1
  else
    grep -E "PASSED|FAILED" "$t.valgrind.log" || true
  fi
done
exit $status
