#!/usr/bin/env bash
# Configures and builds the three presets: native (unit tests, benchmarks),
# mingw-i686 (the shipped 32-bit Kelvaris.exe) and mingw-x86_64 (the 64-bit
# build that the Wine tests run). Output lands in build/<preset>/.
set -euo pipefail
cd "$(dirname "$0")/.."

# Two cores: more parallel compilers only make the machine swap.
jobs=${KELVARIS_JOBS:-2}
presets=("$@")
((${#presets[@]})) || presets=(native mingw-i686 mingw-x86_64)

# KELVARIS_WERROR=ON (as the test command sets it) makes warnings errors.
werror=()
[[ -n ${KELVARIS_WERROR:-} ]] && werror=("-DKELVARIS_WERROR=$KELVARIS_WERROR")

for preset in "${presets[@]}"; do
  echo "build: $preset"
  cmake --preset "$preset" "${werror[@]}" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
