#!/usr/bin/env bash
# KelvarisCheck.exe, the check that people run on their own desktops, on the
# two-monitor desktop: the build's check against the build's Kelvaris with
# --programs over the prefix's own programs, and in the 32-bit run also the
# shipped 32-bit check against the 64-bit Kelvaris (the package holds only
# the 32-bit check, for both). Each run must end with "0 failed" and exit 0,
# skip only what this desktop cannot show (one DPI for every monitor, a
# ghost window), say in
# its header whether the system raises SHOW (none on Wine 8, so the check
# raises it; Wine 10 raises it, and the check raises none), put the cursor back,
# leave no Kelvaris running and write the same text to its report: UTF-8 with
# a byte-order mark and CRLF line ends. Every row of its table must carry a
# case id and a verdict word of the README's table of results, and its last
# line the summary's form. Prints each run whole, with its time.
# ctest-timeout: 300
# ctest-timeout-32: 600
source "$(dirname "$0")/lib.sh"

# fails COMMAND...: succeeds when the command does not.
fails() { ! "$@"; }

# The cases that this desktop cannot reach, said so by the check: one DPI
# for every monitor, no ghost windows, no cloaking and no posted restore
# taken after a sent question under Wine.
ALLOWED_SKIPS='^(scales-1-2 +per-monitor aware window across scales \.*|ghost-1-2 +a window that does not answer for 7 s stays on its monitor \.*|uncloak-1-2 +window shown cloaked, uncloaked with the cursor moved on, monitor 1 -> 2 \.*|recloak-1-2 +recorded window cloaked and uncloaked again stays on its monitor \.*|maxmade-1-2 +maximized as it is made, its thread taking only sent messages for 2 s, monitor 1 -> 2 \.*|maxunaware-1-2 +maximized window not per-monitor aware across scales \.*) SKIP$'

# The case ids of the README's table of results, as patterns (M and N a
# monitor's number, NAME a program's), and its verdict words.
id_patterns=$(sed -n 's/^| `\([a-z][a-zA-Z0-9-]*\)` | .*/\1/p' "$KELVARIS_SRC/README.md" |
  sed 's/NAME/[a-z0-9]+/; s/M/[0-9]+/; s/N/[0-9]+/')
verdicts=$(sed -n 's/^| `\([A-Z]*\)` | .*/\1/p' "$KELVARIS_SRC/README.md" | paste -sd '|')
[[ -n $id_patterns && $verdicts == 'PASS|FAIL|SKIP|RERUN' ]] ||
  fail "no table of case ids and verdicts in README.md (verdicts: $verdicts)"

# rows_unknown TEXT: the rows of a run's table whose id or verdict the
# README does not define.
rows_unknown() {
  local row id
  grep -E ' [A-Z]+$' <<<"$1" | grep -Ev '^ ' | while read -r row; do
    id=${row%% *}
    grep -Eq " ($verdicts)\$" <<<"$row" && grep -Exq "$id_patterns" <<<"$id" || echo "$row"
  done
}

# run_check LABEL CHECK_EXE KELVARIS_EXE ARGS...
run_check() {
  local label=$1 check_exe=$2 kelvaris_exe=$3 out rc=0 t0 ms report text
  shift 3
  out="$TEST_TMP/$label.out"
  report="$TEST_TMP/$label-report.txt"
  mouse_to 111 222
  t0=$(date +%s%N)
  "$WINE" "$check_exe" "$(winepath_of "$kelvaris_exe")" --report "$(winepath_of "$report")" "$@" \
    >"$out" 2>"$TEST_TMP/$label.err" &
  local pid=$!
  track "$pid"
  wait_exit 250 "$pid"
  rc=$EXIT_CODE
  ms=$((($(date +%s%N) - t0) / 1000000))
  text=$(tr -d '\r' <"$out")
  echo "---- $label: $(basename "$check_exe") ($(dirname "$check_exe" | xargs basename)) against" \
    "$kelvaris_exe $*, $ms ms ----"
  echo "$text"
  echo "----"
  check_eq "$label: exit code" "$rc" 0
  check "$label: the summary says 0 failed, 0 to run again" \
    grep -Eq '^[0-9]+ passed, 0 failed, [0-9]+ skipped, 0 to run again$' <<<"$(tail -n 2 <<<"$text")"
  check_eq "$label: every row has an id and a verdict of the README's table" \
    "$(rows_unknown "$text")" ""
  check "$label: the table has rows" test "$(grep -Ec ' (PASS|SKIP)$' <<<"$text")" -ge 15
  local skips
  skips=$(grep -E ' SKIP$' <<<"$text" | grep -Ev "$ALLOWED_SKIPS" || true)
  check_eq "$label: nothing skipped but what this desktop cannot show" "$skips" ""
  check "$label: the header names the Kelvaris checked" \
    grep -qF "Kelvaris checked: $(winepath_of "$kelvaris_exe")" <<<"$text"
  if ((KELVARIS_SYSTEM_SHOW == 1)); then
    check "$label: the header tells that the system raises SHOW and the check none" \
      grep -Eq '^EVENT_OBJECT_SHOW: the system \(Wine 10[.0-9]*\) raises it for the check.s windows; the check raises none' <<<"$text"
  else
    check "$label: the header tells that the system raises no SHOW" \
      grep -Eq '^EVENT_OBJECT_SHOW: the system \(Wine 8[.0-9]*\) raises none' <<<"$text"
  fi
  check "$label: the header lists both monitors" \
    test "$(grep -c '^Monitor [12]: ' <<<"$text")" -eq 2
  if (($# > 0)); then
    check "$label: the prefix's programs were checked" \
      test "$(grep -Ec '^program-[a-z]+ +program [a-z]+\.exe \.* PASS$' <<<"$text")" -ge 2
  fi
  check_eq "$label: the cursor is back" "$(winctl cursor)" "111 222"
  check "$label: Kelvaris does not outlive the check" fails winctl find --class TCoolTrayIconHandler
  wait_until 5 no_tray_icons || fail "$label: a tray icon stayed"
  check "$label: the report begins with a byte-order mark" \
    test "$(head -c 3 "$report" | od -An -tx1 | tr -d ' ')" = efbbbf
  check "$label: every line of the report ends with CRLF" \
    test "$(tr -cd '\n' <"$report" | wc -c)" -eq "$(grep -c $'\r$' "$report")"
  check_eq "$label: the report holds what was printed" \
    "$(tail -c +4 "$report" | tr -d '\r')" "$(grep -v '^Report: ' <<<"$text")"
}

if ((KELVARIS_BITS == 64)); then
  run_check check64 "$KELVARIS_BIN64/KelvarisCheck.exe" "$KELVARIS_BIN64/Kelvaris.exe" --programs
else
  run_check check32 "$KELVARIS_BIN32/KelvarisCheck.exe" "$KELVARIS_BIN32/Kelvaris.exe" --programs
  run_check check32-of-64 "$KELVARIS_BIN32/KelvarisCheck.exe" "$KELVARIS_BIN64/Kelvaris.exe"
fi

done_ok
