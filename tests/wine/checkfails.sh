#!/usr/bin/env bash
# KelvarisCheck.exe can fail, and refuses what it cannot check. Against a
# stand-in Kelvaris.exe that puts up a tray icon and moves nothing (built by
# the tests, never packaged) it reports every case in which Kelvaris must
# move a window FAIL, and exits 1. In the 64-bit run, against each stand-in
# that moves windows with one fault (clients/standin.cpp), it fails exactly
# the cases that fault breaks, skips only what is listed, passes the rest
# and exits 1. It refuses with exit code 2 and a message when Kelvaris runs
# already, when the exe is missing and when one monitor is attached. A mouse
# moved during the run makes the cases it disturbed RERUN, never FAIL, and
# the exit code 4 (64-bit run). Ctrl-C (SIGINT, which Wine turns into the
# console's CTRL_C_EVENT) ends the run with exit code 6 (3 is the C
# runtime's abort, a crash): Kelvaris is ended with WM_CLOSE (exit code 0),
# the cursor is put back, and so is a window of another program that
# Kelvaris moved during the run (in the 64-bit run only: see there). Each run is the build's own check; the exit codes and
# the summary's form are those of the README's table.
# wine10: the check's failing verdicts, refusals and interruptions are its own, not the system's; proven on Wine 8
# ctest-timeout: 600
# ctest-timeout-32: 600
source "$(dirname "$0")/lib.sh"

# fails COMMAND...: succeeds when the command does not.
fails() { ! "$@"; }

CHECK_EXE=$KELVARIS_BIN/KelvarisCheck.exe
[[ -f $CHECK_EXE ]] || fail "no $CHECK_EXE; build its preset first"

check "the README defines the exit codes 0 to 9" \
  test "$(for c in 0 1 2 3 4 5 6 7 8 9; do exit_code "$c" | grep -c .; done | paste -sd ' ')" = \
  "1 1 1 1 1 1 1 1 1 1"
SUMMARY='^[0-9]+ passed, [0-9]+ failed, [0-9]+ skipped, [0-9]+ to run again$'

# standin_run NAME: the check against that stand-in as Kelvaris.exe.
standin_run() {
  mkdir -p "$TEST_TMP/$1"
  cp "$KELVARIS_BIN64/tests/wine/$1.exe" "$TEST_TMP/$1/Kelvaris.exe"
  local t0
  t0=$(date +%s)
  check_run "$1" 250 "$CHECK_EXE" "$(winepath_of "$TEST_TMP/$1/Kelvaris.exe")"
  echo "---- the check against $1, $(($(date +%s) - t0)) s ----"
  echo "$OUT"
  echo "----"
  wait_until 5 no_tray_icons || fail "$1: its icon stayed"
}

# verdicts TEXT: "id verdict" for each row of the table.
verdicts() { grep -E '^[a-z][a-z0-9-]* .* (PASS|FAIL|SKIP|RERUN)$' <<<"$1" | awk '{ print $1, $NF }'; }

# ---- Against a Kelvaris that moves nothing ----
standin_run standin
check_eq "against the stand-in: exit code" "$EXIT_CODE" 1
# Every case in which Kelvaris must move a window.
for id in move-1-2 move-2-1 max-1-2 msgbox dialog-1-2 later-1-2 climb-1-2 unanswering-1-2; do
  check "against the stand-in: $id FAIL" grep -qx "$id FAIL" <<<"$(verdicts "$OUT")"
done
# The windows that must stay cannot be decided without a move after them.
check "against the stand-in: no window that must stay is passed undecided" \
  fails grep -Eq '^(stay-|climb-once).* PASS$' <<<"$OUT"
check "against the stand-in: the last line counts the failures" \
  grep -Eq "^[0-9]+ passed, [1-9][0-9]* failed, [0-9]+ skipped, 0 to run again$" <<<"$(tail -n 1 <<<"$OUT")"
check "against the stand-in: it was ended with WM_CLOSE" \
  grep -q '^close .*WM_CLOSE ends Kelvaris within 2 s with exit code 0.* PASS$' <<<"$OUT"

# ---- Against stand-ins that move wrongly (the 64-bit check on Wine 8) ----
# wrong_mover NAME "FAILS" "SKIPS": exit code 1, exactly the FAILS failed,
# exactly the SKIPS (and scales-1-2, ghost-1-2, uncloak-1-2, recloak-1-2,
# maxmade-1-2 and maxunaware-1-2, which this desktop cannot show) skipped,
# everything else passed, and the summary counts them.
wrong_mover() {
  local name=$1 fails_expected=$2 skips_expected="scales-1-2 ghost-1-2 uncloak-1-2 recloak-1-2 maxmade-1-2 maxunaware-1-2 $3"
  local got want id
  standin_run "$name"
  check_eq "$name: exit code" "$EXIT_CODE" 1
  got=$(verdicts "$OUT" | awk '$2 == "FAIL" { print $1 }' | sort | paste -sd ' ')
  want=$(tr ' ' '\n' <<<"$fails_expected" | sort | paste -sd ' ')
  check_eq "$name: the cases it breaks fail, and only those" "$got" "$want"
  got=$(verdicts "$OUT" | awk '$2 == "SKIP" { print $1 }' | sort | paste -sd ' ')
  want=$(tr ' ' '\n' <<<"$skips_expected" | grep . | sort | paste -sd ' ')
  check_eq "$name: the skips are the listed ones" "$got" "$want"
  check_eq "$name: nothing to run again" "$(verdicts "$OUT" | awk '$2 == "RERUN"')" ""
  check "$name: the summary counts its failures" \
    grep -Eq "^[0-9]+ passed, $(wc -w <<<"$fails_expected") failed, $(wc -w <<<"$skips_expected") skipped, 0 to run again$" \
    <<<"$(tail -n 1 <<<"$OUT")"
}
if ((KELVARIS_BITS == 64)); then
  wrong_mover standin-every "stay-untitled stay-tiny stay-disabled stay-progman" ""
  wrong_mover standin-off-by-one \
    "move-1-2 move-2-1 max-1-2 msgbox dialog-1-2 later-1-2 climb-1-2 unanswering-1-2" \
    "stay-own-1 climb-once stay-untitled stay-tiny stay-disabled stay-minimized stay-faroff stay-progman"
  wrong_mover standin-no-registry "climb-once" ""
  wrong_mover standin-waits "unanswering-1-2" ""
fi

# ---- Refusals ----
check_run missing 60 "$CHECK_EXE" "$(winepath_of "$TEST_TMP/none/Kelvaris.exe")"
check_eq "a missing exe: exit code" "$EXIT_CODE" 2
check "exit code 2 is the README's refusal" grep -q '^refused' <<<"$(exit_code 2)"
check "a missing exe: says so" grep -q '^KelvarisCheck: there is no ' <<<"$OUT"

kelvaris_start
wait_tray_icon 15 || fail "no tray icon"
check_run running 60 "$CHECK_EXE" "$(winepath_of "$KELVARIS_EXE")"
check_eq "Kelvaris running: exit code" "$EXIT_CODE" 2
check "Kelvaris running: says so" grep -q '^KelvarisCheck: Kelvaris is running' <<<"$OUT"
check "Kelvaris running: it is left running" alive "$KELVARIS_PID"
kelvaris_stop

xrandr --output DUMMY1 --off
restore_monitor() { xrandr --output DUMMY1 --mode 1280x1024 --pos 1920x0 >/dev/null 2>&1 || true; }
trap 'restore_monitor; cleanup' EXIT
one_monitor() { [[ $(winctl monitors | wc -l) == 1 ]]; }
check "the second monitor is gone" wait_until 5 one_monitor
check_run single 60 "$CHECK_EXE" "$(winepath_of "$KELVARIS_EXE")"
check_eq "one monitor: exit code" "$EXIT_CODE" 2
check "one monitor: says so" grep -q '^KelvarisCheck: 1 monitor attached' <<<"$OUT"
restore_monitor
two_monitors() { [[ $(winctl monitors | wc -l) == 2 ]]; }
check "the second monitor is back" wait_until 5 two_monitors

# ---- Ctrl-C in the middle of the run ----
# Wine turns a SIGINT of a 64-bit program into the console's Ctrl-C event;
# qemu's emulated 32-bit loader dies of it instead ("stack smashing
# detected"), and no other console control event reaches a program without
# a console here. So the 32-bit check's Ctrl-C is not tried.
if ((KELVARIS_BITS == 32)); then
  note "Ctrl-C: not sent to the emulated 32-bit check (qemu dies of SIGINT); the 64-bit run tries it, and the moved mouse"
  done_ok
  exit 0
fi
# ---- The mouse moved during the run ----
# Moved again and again for two seconds, from the middle of the cases on:
# whatever case runs then is to be run again; none fails.
"$WINE" "$CHECK_EXE" "$(winepath_of "$KELVARIS_EXE")" >"$TEST_TMP/disturbed.out" 2>&1 &
pid=$!
track "$pid"
reached() { grep -q "^$1 " "$TEST_TMP/disturbed.out"; }
wait_until 60 reached move-2-1 || fail "the check did not get to its cases"
for i in $(seq 40); do
  xdotool mousemove $((100 + i * 10)) $((100 + i * 5))
  sleep 0.05
done
wait_exit 120 "$pid"
OUT=$(tr -d '\r' <"$TEST_TMP/disturbed.out")
verdicts "$OUT" | paste -sd ' '
tail -n 1 <<<"$OUT"
check_eq "mouse moved: exit code" "$EXIT_CODE" 4
check "exit code 4 is the README's case to run again" grep -q 'run again' <<<"$(exit_code 4)"
rerun_reason() { grep -A4 ' RERUN$' <<<"$OUT" | grep -q 'the mouse or keyboard was used during the case'; }
check "mouse moved: a case to run again, with the reason" rerun_reason
check "mouse moved: nothing failed" \
  grep -Eq '^[0-9]+ passed, 0 failed, [0-9]+ skipped, [1-9][0-9]* to run again$' <<<"$(tail -n 1 <<<"$OUT")"
check "mouse moved: no Kelvaris left" fails winctl find --class TCoolTrayIconHandler
wait_until 5 no_tray_icons || fail "mouse moved: a tray icon stayed"

# ---- Ctrl-C in the middle of the run ----
mouse_to 333 444
person_window_start
"$WINE" "$CHECK_EXE" "$(winepath_of "$KELVARIS_EXE")" >"$TEST_TMP/interrupted.out" 2>&1 &
pid=$!
track "$pid"
running_cases() { grep -q '^move-2-1 ' "$TEST_TMP/interrupted.out"; }
wait_until 60 running_cases || fail "the check did not get to its cases"
# Stopped once Kelvaris has moved the person's window, so that there is a
# move to undo.
wait_until 60 person_moved || fail "Ctrl-C: Kelvaris did not move the person's window"
kill -INT "$pid"
wait_exit 15 "$pid"
OUT=$(tr -d '\r' <"$TEST_TMP/interrupted.out")
echo "$OUT" | tail -n 6
check_eq "Ctrl-C: exit code" "$EXIT_CODE" 6
check "exit code 6 is the README's Ctrl-C" grep -q 'Ctrl-C' <<<"$(exit_code 6)"
check "exit code 3 is the README's crash" grep -q 'crash' <<<"$(exit_code 3)"
check "Ctrl-C: said" grep -q '^Interrupted by Ctrl-C\.$' <<<"$OUT"
check "Ctrl-C: the summary's form" grep -Eq "$SUMMARY" <<<"$(tail -n 1 <<<"$OUT")"
check "Ctrl-C: Kelvaris ended by WM_CLOSE with exit code 0" \
  grep -Eq '^Kelvaris ended on WM_CLOSE after [0-9]+ ms, exit code 0$' <<<"$OUT"
check "Ctrl-C: no Kelvaris left" fails winctl find --class TCoolTrayIconHandler
wait_until 5 no_tray_icons || fail "Ctrl-C: a tray icon stayed"
check_eq "Ctrl-C: the cursor is back" "$(winctl cursor)" "333 444"
person_window_back "Ctrl-C" "$OUT"

done_ok
