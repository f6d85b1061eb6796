#!/usr/bin/env bash
# The long fuzzing run: builds the `fuzz` preset (clang-14, libFuzzer) and
# runs each fuzzer for SECONDS (default 600), keeping what it learns in
# build/fuzz/corpus/<fuzzer>/ for the next run. A failing input is written to
# build/fuzz/crashes/; rerun it with `build/fuzz/tests/fuzz/<fuzzer> FILE`.
#   scripts/fuzz.sh [SECONDS] [FUZZER...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true
fuzzers=("$@")
((${#fuzzers[@]})) || fuzzers=(fuzz_mapping fuzz_text fuzz_files fuzz_controller)

if [[ -z ${KELVARIS_FUZZ_NO_BUILD:-} ]]; then
  bash scripts/setup.sh
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "${KELVARIS_JOBS:-2}"
fi

bin=build/fuzz/tests/fuzz
# A smaller quarantine than AddressSanitizer's 256 MB triples the executions
# of the whole-program fuzzer; use-after-free is still caught at once.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:quarantine_size_mb=16:malloc_context_size=10}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p build/fuzz/crashes
status=0
for f in "${fuzzers[@]}"; do
  corpus=build/fuzz/corpus/$f
  mkdir -p "$corpus"
  echo "fuzz: $f for $seconds s"
  log=build/fuzz/$f.log
  rc=0
  "$bin/$f" "$corpus" -max_total_time="$seconds" -max_len=2048 -print_final_stats=1 -rss_limit_mb=1024 \
    -artifact_prefix=build/fuzz/crashes/"$f"- >"$log" 2>&1 || rc=$?
  grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|SUMMARY|fuzz_)' "$log" || true
  ((rc == 0)) || {
    tail -n 40 "$log" >&2
    echo "fuzz: $f FAILED (exit $rc)" >&2
    status=1
  }
done
exit $status
