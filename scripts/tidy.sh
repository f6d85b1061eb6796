#!/usr/bin/env bash
# Runs clang-tidy (Debian's clang-tidy-14) with the checks of .clang-tidy over
# every source file of src/, and fails on any finding. The portable units are
# read through the native build's compile database, the Win32 binding through
# the mingw-x86_64 one, with the MinGW C++ library's headers, so both presets
# must have been configured (scripts/build.sh does that).
#
#   scripts/tidy.sh [FILE...]      (default: every src/ file)
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
tidy=${KELVARIS_CLANG_TIDY:-clang-tidy-14}
jobs=${KELVARIS_JOBS:-2}

files=("$@")
((${#files[@]})) || mapfile -t files < <(git ls-files --cached --others --exclude-standard 'src/*.cpp')
portable=() binding=()
for f in "${files[@]}"; do
  case $f in
    */platform/Win32*.cpp) binding+=("$root/${f#"$root"/}") ;;
    *) portable+=("$root/${f#"$root"/}") ;;
  esac
done

for db in build/native build/mingw-x86_64; do
  [[ -f $db/compile_commands.json ]] || {
    echo "tidy: no $db/compile_commands.json (run scripts/build.sh)" >&2
    exit 1
  }
done

# The cross compiler's own C++ headers, which clang does not find by itself.
mingw_args=(--extra-arg-before=--target=x86_64-w64-mingw32 --extra-arg=-nostdinc++)
while read -r dir; do
  [[ $dir == */include/c++* ]] && mingw_args+=("--extra-arg=-isystem$dir")
done < <(x86_64-w64-mingw32-g++-posix -E -x c++ -v - </dev/null 2>&1 |
  sed -n '/^#include <...> search starts here:/,/^End of search list/s/^ //p')

status=0
run() {
  local db=$1
  shift
  (($# > 0)) || return 0
  printf '%s\0' "$@" |
    xargs -0 -n 1 -P "$jobs" "$tidy" --quiet -p "$db" --header-filter="^$root/src/" "${extra[@]}" ||
    status=1
}
extra=()
run build/native "${portable[@]}"
extra=("${mingw_args[@]}")
run build/mingw-x86_64 "${binding[@]}"

if ((status == 0)); then
  echo "tidy: no findings in ${#files[@]} files"
else
  echo "tidy: findings above" >&2
fi
exit $status
