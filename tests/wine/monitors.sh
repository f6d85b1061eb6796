#!/usr/bin/env bash
# The monitor list, monitor indexes and window rectangles as the program's own
# code sees them on the real two-monitor desktop (1920x1080 at the origin,
# 1280x1024 to its right): monitorprobe.exe answers for points and for
# windows of another process placed on each monitor, across both, outside
# every monitor and minimized. Then the second monitor is unplugged and
# plugged back while the same probe keeps running: its count must follow.
#
# Environment as lib.sh describes.
# ctest-timeout: 180
# shellcheck source=tests/wine/lib.sh
source "$(dirname "$0")/lib.sh"

probe=$KELVARIS_BIN/tests/wine/monitorprobe.exe
[[ -f $probe ]] || fail "missing $probe (build the mingw-x86_64 preset)"
[[ -f $CLIENT_EXE ]] || fail "missing $CLIENT_EXE"

# Whatever happens, the desktop gets its second monitor back for the tests
# that follow.
restore_second_monitor() {
  xrandr --output DUMMY1 --mode 1280x1024 --pos 1920x0 >/dev/null 2>&1 || true
  xrandr -q >/dev/null 2>&1 || true
}
trap 'restore_second_monitor; cleanup' EXIT

# ---- The probe, kept running: one screen object for the whole test ----

coproc PROBE { exec "$WINE" "$probe" 2>/dev/null; }
track "$PROBE_PID"
probe_in=${PROBE[1]}
probe_out=${PROBE[0]}

# ask COMMAND: sets ANSWER to the probe's reply lines (CRs removed, "end" dropped).
ask() {
  local line
  ANSWER=
  echo "$1" >&"$probe_in"
  while :; do
    IFS= read -r -t 15 line <&"$probe_out" || fail "probe gave no answer to '$1'"
    line=${line%$'\r'}
    [[ $line == end ]] && break
    ANSWER+="$line"$'\n'
  done
  ANSWER=${ANSWER%$'\n'}
}

# field NAME: the word after NAME in ANSWER's first line.
field() { awk -v k="$1" 'NR == 1 { for (i = 1; i < NF; i++) if ($i == k) { print $(i + 1); exit } }' <<<"$ANSWER"; }

expect_monitors() {  # expect_monitors WHAT EXPECTED-ANSWER
  ask monitors
  check_eq "$1" "$ANSWER" "$2"
}

TWO_MONITORS="count 2 system 2
monitor 0 work 0 0 1920 1080
monitor 1 work 1920 0 3200 1024"
ONE_MONITOR="count 1 system 1
monitor 0 work 0 0 1920 1080"

expect_monitors "two monitors in enumeration order, work areas from GetMonitorInfoW" "$TWO_MONITORS"

# ---- Points ----
# "X Y expected-index what"
while read -r x y want what <&3; do
  ask "point $x $y"
  check_eq "point $x,$y ($what)" "$(field index)" "$want"
done 3<<'POINTS'
0 0 0 origin
1919 1079 0 last_pixel_of_1
1920 0 1 first_pixel_of_2
3199 1023 1 last_pixel_of_2
2500 1050 -1 gap_below_the_shorter_monitor
3200 0 -1 right_edge_of_2
0 1080 -1 bottom_edge_of_1
-1 500 -1 left_of_everything
POINTS

# ---- Windows of another process ----
# "name x y w h index what" (each client window 640x480 unless stated).
while read -r name x y w h want what <&3; do
  client_start "$name" --x "$x" --y "$y" --w "$w" --h "$h" --no-child
  hwnd=${CLIENT_HWND[$name]}
  ask "window $hwnd"
  note "$ANSWER"
  check_eq "$what: index" "$(field index)" "$want"
  check_eq "$what: valid" "$(field valid)" 1
  check_eq "$what: bounds" "$(sed -n 's/.* bounds //p' <<<"$ANSWER")" "$x $y $w $h"
  check_eq "$what: rect" "$(sed -n 's/.* rect \(.*\) bounds.*/\1/p' <<<"$ANSWER")" \
    "$x $y $((x + w)) $((y + h))"
done 3<<'WINDOWS'
on1 100 100 640 480 0 wholly_on_1
on2 2100 200 640 480 1 wholly_on_2
more2 1700 100 640 480 1 straddling_larger_part_on_2
more1 1500 100 640 480 0 straddling_larger_part_on_1
right 4000 100 300 200 1 right_of_everything_nearest_2
gap 2500 1030 200 40 1 in_the_gap_below_2_nearest_2
farleft -32000 0 300 200 0 at_Left_-32000_Top_0
WINDOWS

# Minimized on monitor 2: no valid rectangle. Wine (unlike Windows, which
# takes the restored place) assigns the monitor nearest to the minimized
# position (-32000, -32000): the first one. Still an entry, never -1.
client_start mini --x 2100 --y 200 --w 640 --h 480 --minimized --no-child
hwnd=${CLIENT_HWND[mini]}
ask "window $hwnd"
note "$ANSWER"
check_eq "minimized: valid" "$(field valid)" 0
check_eq "minimized: rect starts at the sentinel" \
  "$(sed -n 's/.* rect \([^ ]* [^ ]*\) .*/\1/p' <<<"$ANSWER")" "-32000 -32000"
check_eq "minimized: no bounds" "$(field bounds)" none
check_eq "minimized: index of the monitor nearest its minimized position" "$(field index)" 0

# A window that is gone.
gone_hwnd=${CLIENT_HWND[on2]}
client_stop on2
window_gone() { ! winctl query "$1" >/dev/null; }
wait_until 5 window_gone "$gone_hwnd" ||
  fail "window $gone_hwnd still exists after its process ended"
ask "window $gone_hwnd"
check_eq "destroyed window: valid" "$(field valid)" 0
check_eq "destroyed window: no bounds" "$(field bounds)" none
check_eq "destroyed window: index 0" "$(field index)" 0

# ---- Unplugging and plugging back, the same probe running ----

count_is() {
  ask monitors
  [[ $(field count) == "$1" ]]
}

xrandr --output DUMMY1 --off
xrandr -q >/dev/null
wait_until 15 count_is 1 || fail "count did not drop to 1 after unplugging: $ANSWER"
expect_monitors "after unplugging: one monitor" "$ONE_MONITOR"
ask "point 2100 200"
check_eq "after unplugging: the old second monitor's area is on no monitor" "$(field index)" -1
ask "window ${CLIENT_HWND[more2]}"
check_eq "after unplugging: a straddling window is on the only monitor" "$(field index)" 0

restore_second_monitor
wait_until 15 count_is 2 || fail "count did not come back to 2 after plugging in: $ANSWER"
expect_monitors "plugged back: two monitors again" "$TWO_MONITORS"
ask "point 2100 200"
check_eq "plugged back: point on the second monitor" "$(field index)" 1
ask "window ${CLIENT_HWND[more2]}"
check_eq "plugged back: the straddling window is on 2 again" "$(field index)" 1

echo quit >&"$probe_in"
done_ok
