#!/usr/bin/env bash
# Checks that every C++ file of the repository (src, tests, bench; tracked or
# new) is formatted as .clang-format says, and names each one that is not.
# Fix with: clang-format -i FILE
set -uo pipefail
cd "$(dirname "$0")/.."
format=${KELVARIS_CLANG_FORMAT:-clang-format-14}

mapfile -t files < <(git ls-files --cached --others --exclude-standard \
  '*.cpp' '*.h' '*.hpp' '*.cc' | while read -r f; do [[ -f $f ]] && echo "$f"; done)
bad=()
for f in "${files[@]}"; do
  "$format" --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if ((${#bad[@]})); then
  for f in "${bad[@]}"; do
    echo "format: not formatted as .clang-format says: $f" >&2
    "$format" "$f" | diff -u --label "$f" --label "$f (formatted)" "$f" - | head -20 >&2
  done
  exit 1
fi
echo "format: all ${#files[@]} C++ files formatted"
