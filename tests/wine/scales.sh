#!/usr/bin/env bash
# Monitors of different scale on a real Win32 implementation: Wine 10 on a
# desktop of its own with three monitors, the second at 144 DPI (150 %) and
# the others at 96, set before any program starts (scripts/desktop.sh ... 10
# dpi). Kelvaris places a window a second time with the same bounds when the
# monitor where it lands shows at another DPI than the window's own, and
# once otherwise; the client, per-monitor aware, counts the placements asked
# of it. Wine 10 sends no WM_DPICHANGED, so no window rescales itself here:
# what a program that does would make of the first placement is proven on
# the simulated desktop only.
#
# Unless the program's own queries (monitorprobe, which carries Kelvaris'
# manifest) see the two DPIs, every case is skipped with the reason: a pass
# never comes from a desktop of one DPI.
# wine8: Wine 8 gives every monitor one DPI
# desktop: dpi
# ctest-timeout: 240
source "$(dirname "$0")/lib.sh"

M1=(300 300)   # left, 1920x1080 at 0,0, 96 DPI
M3=(3500 300)  # right, 800x600 at 3200,0, 96 DPI
# The second monitor (1280x1024 at 1920,0, 144 DPI), at a point where Wine 10
# finds it: its MonitorFromPoint places a monitor of another DPI than the
# system's at its unscaled place (1280,0 853x683 here), so of the monitor's
# own area only what lies in both is its.
M2=(2000 100)

probe() { "$WINE" "$KELVARIS_BIN/tests/wine/monitorprobe.exe" "$@" 2>/dev/null | tr -d '\r'; }
skip_all() {
  echo "SKIP: $TEST_NAME: $*"
  exit 0
}

[[ $KELVARIS_MONITOR_DPIS == "96 144 96" ]] || skip_all "the desktop was not started at two DPIs"
[[ $(probe monitors | grep -c '^monitor ') == 3 ]] || skip_all "the program does not see three monitors"
dpis=$(probe dpis 0 1 dpis 0 2 dpis 1 2 | awk '/^dpis/ { printf "%s", $5 }')
if [[ $dpis != 101 ]]; then
  skip_all "the program's process does not see the DPIs 96, 144, 96 (monitors 1-2, 1-3, 2-3 differ: $dpis)"
fi
pass "the program's own queries see monitor 2 at another DPI than monitors 1 and 3"
for p in M1 M2 M3; do
  declare -n at=$p
  index=$(probe point "${at[@]}" | awk '/^point/ { print $5 }')
  check_eq "the program finds ${p#M}'s monitor under ${at[*]}" "$index" $((${p#M} - 1))
done

kelvaris_start
wait_tray_icon 15 || fail "no tray icon"

# placed NAME X Y W H TO COUNT WHAT: a client window opened at X Y W H with
# the cursor at point TO ends at the mapped bounds, placed COUNT times.
placed() {
  local name=$1 x=$2 y=$3 w=$4 h=$5 to=$6 count=$7 what=$8
  local -n t=$to
  mouse_to "${t[@]}"
  client_start "$name" --x "$x" --y "$y" --w "$w" --h "$h" --title "$what"
  wait_client_bounds 5 "$name" \
    "$(mapped_bounds $((x + w / 2)) $((y + h / 2)) "${t[@]}" "$x" "$y" "$w" "$h")" "$what"
  # Both placements are posted together: the second has come once the first
  # has, but let the window's thread take what else may come.
  sleep 1
  check_eq "$what: placements asked of the window" "$(report_field "$name" requests)" "$count"
  client_stop "$name"
}

placed up 200 200 500 400 M2 2 "from 96 DPI to the monitor at 144: placed twice"
placed level 200 200 500 400 M3 1 "between two monitors at 96 DPI: placed once"
# Wholly where Wine 10 finds the second monitor too.
placed down 1940 20 180 150 M1 2 "from 144 DPI to a monitor at 96: placed twice"

# Where the mapped bounds land mostly on another monitor than the cursor's,
# the scale of the landing monitor decides. A window in the right half of
# the narrow third monitor (96), moved to the first (96), is placed from the
# first's right edge less its old width and keeps its scaled width, so it
# lands mostly on the second (144): placed twice, where the cursor's DPI
# would have it placed once. Its bounds lie where Wine 10 finds the second
# monitor too (its rectangle lookup puts it at its unscaled place, 1280,0
# 853x683), which the probe confirms; where it would not, the case cannot
# be shown here and says so.
wide=(3640 50 350 200)
land=$(mapped_bounds $((wide[0] + 175)) $((wide[1] + 100)) "${M1[@]}" "${wide[@]}")
read -r ll lt lw lh <<<"$land"
((ll < 1920 && 2 * (ll + lw - 1920) > lw)) || fail "the landing case's bounds $land do not lie mostly on monitor 2"
landing=$(probe landing "$ll" "$lt" $((ll + lw)) $((lt + lh)) | awk '/^landing/ { print $7 }')
if [[ $landing == 1 ]]; then
  mouse_to "${M1[@]}"
  client_start landing --x "${wide[0]}" --y "${wide[1]}" --w "${wide[2]}" --h "${wide[3]}" \
    --title "Lands beside the cursor's monitor"
  wait_client_bounds 5 landing "$land" "lands mostly on the 144 DPI monitor, the cursor's at 96"
  sleep 1
  check_eq "landing on another DPI than the cursor's and the window's: placements asked" \
    "$(report_field landing requests)" 2
  client_stop landing
else
  note "SKIP landing case: bounds $land lie mostly on monitor 2, but Wine 10 gives" \
    "monitor $((landing + 1)) for them (MonitorFromRect at the monitors' unscaled places)"
fi

kelvaris_stop

# KelvarisCheck's own case across scales, on this desktop: its window takes
# WM_DPICHANGED's rectangle, but Wine 10 sends none, so the case shows the
# second placement (counted by the window) and the mapped bounds, not a
# program's rescaling. The check puts the cursor where the system's lookup
# finds the monitor, as Kelvaris asks that lookup; its other cases with a
# window or the cursor on the second monitor fail here by Wine's lookup.
out=$TEST_TMP/check.out
mouse_to 111 222
"$WINE" "$KELVARIS_BIN/KelvarisCheck.exe" "$(winepath_of "$KELVARIS_EXE")" --cases scales-1-2 \
  >"$out" 2>"$TEST_TMP/check.err" &
pid=$!
track "$pid"
wait_exit 120 "$pid"
text=$(tr -d '\r' <"$out")
echo "$text"
check_eq "KelvarisCheck --cases scales-1-2: exit code" "$EXIT_CODE" 0
check "the check sees monitor 2 at 144 DPI" grep -Eq '^Monitor 2: .* 144 dpi, scale 150' <<<"$text"
check "the check's case across scales passes" \
  grep -Eq '^scales-1-2 +per-monitor aware window across scales, monitor 1 -> 2 \.* PASS$' <<<"$text"
check "its window was placed twice by Kelvaris and got no WM_DPICHANGED" \
  grep -q 'placed 2 times by Kelvaris, WM_DPICHANGED 0 times' <<<"$text"
check "its row says what a window that does not rescale leaves unshown" \
  grep -q 'the system sent no WM_DPICHANGED, so the window did not rescale itself' <<<"$text"
check "the cursor went where the system finds monitor 2" \
  grep -Eq 'the cursor was put at [0-9]+,[0-9]+: the system finds monitor 2 there' <<<"$text"
check_eq "the cursor is back" "$(winctl cursor)" "111 222"
done_ok
