#!/usr/bin/env bash
# THE test command: installs what is missing, builds the three presets with
# warnings as errors, checks the format of every C++ file, runs clang-tidy over
# src/, checks that the Windows exes and the package build reproducibly, runs
# the native tests (the program against the simulated desktop) and then the
# Wine tests (the real 64-bit exe on a two-monitor X desktop). Exits non-zero
# on any failure; the last line is the summary over all of them, each check
# counted as one test.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
wine_state=$root/build/mingw-x86_64/wine-desktop

# Should the run be interrupted, the desktop fixture's cleanup may not run.
cleanup() { [[ -d $wine_state ]] && bash scripts/desktop.sh stop "$wine_state" >/dev/null 2>&1; }
trap cleanup EXIT
trap 'exit 130' INT TERM

start=$(date +%s)
bash scripts/setup.sh || exit 1
KELVARIS_WERROR=ON bash scripts/build.sh || {
  echo "test: build failed" >&2
  exit 1
}

status=0
summaries=()
run_ctest() {
  local preset=$1 log
  log=$(mktemp)
  echo "test: ctest --preset $preset"
  ctest --preset "$preset" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  ((rc == 0)) || status=1
  local line
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  [[ -n $line ]] || {
    line="0% tests passed, 1 tests failed out of 1"
    status=1
  }
  summaries+=("$preset: $line")
  rm -f "$log"
}

# run_check NAME COMMAND...: one check, counted as one test.
run_check() {
  local name=$1
  shift
  echo "test: $name"
  if "$@"; then
    summaries+=("$name: 100% tests passed, 0 tests failed out of 1")
  else
    summaries+=("$name: 0% tests passed, 1 tests failed out of 1")
    status=1
  fi
}

run_check format bash scripts/format-check.sh
run_check tidy bash scripts/tidy.sh
run_check reproducible bash scripts/reproducible.sh
run_ctest native
run_ctest mingw-x86_64

echo
echo "test: finished in $(($(date +%s) - start)) s"
total=0
failed=0
for s in "${summaries[@]}"; do
  echo "test: $s"
  read -r f n < <(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1 \2/' <<<"$s")
  failed=$((failed + f))
  total=$((total + n))
done
((failed == 0)) || status=1
passed=$((total - failed))
percent=$((total > 0 ? passed * 100 / total : 0))
echo "$percent% tests passed, $failed tests failed out of $total"
exit $status
