#!/usr/bin/env bash
# Builds the libFuzzer targets (preset `fuzz`) and runs each for a bounded time.
#   fuzz/run_fuzzers.sh [seconds-per-target] [target ...]
# New inputs go to build/fuzz/corpus/<target>; the committed seeds in fuzz/corpus/<target> are
# read only. A finding (crash, sanitizer report, leak, timeout, property violation) stops the
# run with a non-zero status and leaves the input in build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do
    name=$(basename "$f" .cpp)
    [ "$name" = fuzz_support ] || targets+=("$name")
  done
fi

mkdir -p build/fuzz/artifacts
status=0
for t in "${targets[@]}"; do
  work="build/fuzz/corpus/$t"
  seeds="fuzz/corpus/$t"
  mkdir -p "$work" "$seeds"
  echo "== $t: ${seconds}s =="
  if ! ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
       UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
       "build/fuzz/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$t-" "$work" "$seeds" \
       > "build/fuzz/$t.log" 2>&1; then
    echo "FINDING in $t:"
    tail -n 60 "build/fuzz/$t.log"
    status=1
  else
    grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|Done)' "build/fuzz/$t.log" || true
  fi
done
exit $status
