#!/usr/bin/env bash
# Programs that stop answering, with the real Kelvaris.exe: a client whose
# thread takes no message again once its window and a child appeared (plain
# and maximized, left hanging until the test ends), and one busy for 3 s. While
# one hangs, other windows are still moved in their usual time, the menu
# opens, 停止 pauses and resumes, and both 終了 and a polite taskkill
# (WM_CLOSE) end Kelvaris with exit code 0; so they do while a maximized one
# that answered Kelvaris' question once takes no message again, since what
# Kelvaris sends it after the answer are requests posted to it. A maximized
# one that hides its window before it answers stays hidden. The busy window
# lands at its mapped bounds soon after it answers again; so does a maximized
# one busy for 3 s, maximized again on the cursor's monitor with its mapped
# normal bounds. On this desktop every monitor
# has one DPI, so each moved window is placed exactly once.
# ctest-timeout: 300
# ctest-timeout-32: 600
source "$(dirname "$0")/lib.sh"

LEFT=(960 500)
RIGHT=(2560 500)
LAYOUT=tst
HANG_MS=3600000  # for good: the test ends the client itself

ms_since() { echo $((($(date +%s%N) - $1) / 1000000)); }

# time_move NAME X Y W H: starts a client at those bounds on the left monitor
# with the cursor on the right one; sets MOVED_MS to the milliseconds from the
# start of the client until its window reached the mapped bounds. (Not in
# $(...): the client must be known to this shell, which ends it.)
time_move() {
  local name=$1 x=$2 y=$3 w=$4 h=$5 t0 want
  want=$(mapped_bounds $((x + 10)) $((y + 10)) "${RIGHT[@]}" "$x" "$y" "$w" "$h")
  mouse_to "${RIGHT[@]}"
  t0=$(date +%s%N)
  client_start "$name" --x "$x" --y "$y" --w "$w" --h "$h" --title "Window $name"
  wait_until 10 client_bounds_are "$name" "$want" ||
    fail "$name not moved: $(client_bounds "$name"), expected $want"
  MOVED_MS=$(ms_since "$t0")
}

# placements NAME: how often the client's window moved or changed size since
# it appeared, as the window itself counted (WM_WINDOWPOSCHANGED).
placements() { client_cmd "$1" report | sed -n 's/.* placements \([0-9]*\).*/\1/p'; }

# Windows of the Windows process whose Linux process is PID: its id.
winpid_of() { win_field "$(kelvaris_window TApplication)" pid; }

kelvaris_start
wait_tray_icon 15 || fail "no tray icon"

# ---- The usual time, and one placement per moved window -----------------------
time_move base 200 200 500 400
usual_ms=$MOVED_MS
note "a window is moved $usual_ms ms after its program starts"
check_int "placements of a moved window (one DPI everywhere)" "$(placements base)" -eq 1
mouse_to "${LEFT[@]}"
client_start back --x 2300 --y 300 --w 700 --h 544 --title "Right to left"
wait_client_bounds 5 back "$(mapped_bounds 2400 400 "${LEFT[@]}" 2300 300 700 544)" "right to left"
check_int "placements of a window moved right to left" "$(placements back)" -eq 1
client_stop base
client_stop back
# Room for the usual time: the same again and 1 s (more for the emulated build).
room_ms=$((2 * usual_ms + 1000 * WAIT_SCALE))

# round N KIND END: a client that hangs for good (KIND plain or maximized,
# or answered: maximized, it answers Kelvaris' question once and then hangs)
# on the left monitor with the cursor on the right one; then the checks; END
# (menu or taskkill) ends Kelvaris, which is started again for the next round.
round() {
  local n=$1 kind=$2 end=$3 name="hung$1" opts=() ms t0 before
  local what="a $kind window that does not answer"
  case $kind in
    plain) opts=(--hang-after-child "$HANG_MS") ;;
    maximized) opts=(--maximized --hang-after-child "$HANG_MS") ;;
    answered)
      opts=(--maximized --hang-after-answer "$HANG_MS")
      what="a maximized window that answered once and then no more"
      ;;
  esac
  note "round $n: $what, ended by $end"
  mouse_to "${RIGHT[@]}"
  client_start "$name" --x 220 --y 180 --w 500 --h 400 --title "Hung $n" "${opts[@]}"
  if [[ $kind == answered ]]; then
    # Kelvaris asked, had its answer, and made its requests to a thread that
    # takes no more messages.
    wait_until 5 test -f "$TEST_TMP/client-$name.out.answered" ||
      fail "round $n: the maximized window was not asked"
  fi
  before=$(win_field "${CLIENT_HWND[$name]}" rect)
  check "round $n: Kelvaris answers while the window hangs" \
    winctl ping "$(kelvaris_window TmainForm)" 2000

  time_move "other$n" 300 260 500 400
  check_int "round $n: another window moved in its usual time (ms)" "$MOVED_MS" -le "$room_ms"
  client_stop "other$n"

  # The menu, 停止 (a window made then stays), 停止 again (windows move again).
  t0=$(date +%s%N)
  tray_right_click
  wait_menu 3 || fail "round $n: no menu while the window hangs"
  note "round $n: menu open after $(ms_since "$t0") ms"
  menu_click 0 $LAYOUT
  wait_until 3 menu_closed || fail "round $n: menu did not close"
  mouse_to "${RIGHT[@]}"
  client_start "paused$n" --x 260 --y 220 --w 500 --h 400 --title "Paused $n"
  sleep 1
  check_eq "round $n: paused, a new window stays" "$(client_bounds "paused$n")" "260 220 500 400"
  client_stop "paused$n"
  tray_right_click
  wait_menu 3 || fail "round $n: no menu to resume"
  menu_click 0 $LAYOUT
  wait_until 3 menu_closed || fail "round $n: menu did not close"
  still_relocates "round $n: resumed"

  if [[ $kind != plain ]]; then
    check_eq "round $n: the hung window stays maximized" "$(win_field "${CLIENT_HWND[$name]}" zoomed)" 1
  fi
  check_eq "round $n: the hung window stays where it was" "$(win_field "${CLIENT_HWND[$name]}" rect)" "$before"

  t0=$(date +%s%N)
  case $end in
    menu)
      tray_right_click
      wait_menu 3 || fail "round $n: no menu to quit"
      menu_click 2 $LAYOUT
      ;;
    taskkill)
      "$WINE" taskkill /pid "$(winpid_of)" >/dev/null 2>&1 || fail "round $n: taskkill failed"
      ;;
  esac
  wait_exit 2 "$KELVARIS_PID"
  ms=$(ms_since "$t0")
  check_eq "round $n: $end ends Kelvaris with exit code 0" "$EXIT_CODE" 0
  check_int "round $n: ended within 2 s of the click or the taskkill (ms)" "$ms" -le 2000
  check "round $n: the hung client still runs" alive "${CLIENT_PID[$name]}"
  wait_until 5 no_tray_icons || fail "round $n: the icon stayed"
  kelvaris_start
  wait_tray_icon 15 || fail "round $n: no tray icon after the new start"
}

round 1 plain menu
round 2 plain taskkill
round 3 maximized menu
round 4 maximized taskkill
round 5 answered menu
round 6 answered taskkill

# ---- A maximized window hidden by its program before it answers ------------------
# As a program that goes to the tray: it hides its window when Kelvaris'
# question comes and answers only then. A restore would show it again.
mouse_to "${RIGHT[@]}"
client_start shy --x 250 --y 150 --w 700 --h 500 --maximized --title "Hides before it answers" \
  --hide-before-answer
shy_asked() { (($(report_field shy asked) >= 1)); }
wait_until 10 shy_asked || fail "the maximized window that hides was not asked"
sleep 2
check_eq "hidden before it answered: still hidden 2 s after" \
  "$(win_field "${CLIENT_HWND[shy]}" visible)" 0
check_eq "hidden before it answered: still maximized, not moved" \
  "$(report_field shy zoomed) $(report_field shy given)" "1 0 0 0 0"
client_stop shy
still_relocates "a window hidden before it answered"

# A copy of the client whose windows Wine leaves to the Win32 side (Managed=N
# for its exe alone), as Windows does: without a window manager, Wine's X11
# driver otherwise maximizes or restores a window again at X events of its
# own state that were still waiting, which no other program can avoid (see
# the busy maximized window below).
mkdir -p "$TEST_TMP/unmanaged"
UNMANAGED_CLIENT_EXE=$TEST_TMP/unmanaged/kelvaris-unmanaged-client.exe
cp "$CLIENT_EXE" "$UNMANAGED_CLIENT_EXE"
"$WINE" reg add 'HKCU\Software\Wine\AppDefaults\kelvaris-unmanaged-client.exe\X11 Driver' \
  /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 || fail "could not make the client unmanaged"

# ---- A maximized window hidden or minimized by its program right after it answers
# Kelvaris looks at the window when the answer comes and then posts its
# requests. A program that hides or minimizes its window right after it
# answered, before it takes them, may do so before that look (the window is
# then left as its program made it) or after it (the posted restore then
# shows or restores it again, and it ends maximized on the cursor's monitor):
# never restored where it was. Which of the two happened is noted.
for action in hide minimize; do
  mouse_to "${RIGHT[@]}"
  CLIENT_EXE=$UNMANAGED_CLIENT_EXE client_start "after$action" --x 250 --y 150 --w 700 --h 500 \
    --maximized \
    --title "Answers, then ${action}s" --after-answer "$action"
  after_asked() { (($(report_field "after$action" asked) >= 1)); }
  wait_until 10 after_asked || fail "the maximized window that ${action}s was not asked"
  # Wine takes 2 s to hide a shown window.
  sleep $((4 * WAIT_SCALE))
  state="$(report_field "after$action" visible) $(report_field "after$action" iconic)"
  state+=" $(report_field "after$action" zoomed)"
  monitor=$(report_field "after$action" monitor)
  case $action:$state in
    hide:"0 0 "*) note "hidden right after it answered: left hidden (hidden before Kelvaris looked)" ;;
    minimize:"1 1 "*) note "minimized right after it answered: left minimized (before Kelvaris looked)" ;;
    *:"1 0 1")
      check_eq "${action}s right after it answered, undone by the restore: maximized on the cursor's monitor" \
        "$monitor" "1920 0 3200 1024"
      check_eq "${action}s right after it answered: its normal bounds are the mapped ones" \
        "$(report_field "after$action" normal)" "$(ltrb_of "$(mapped_bounds 350 250 "${RIGHT[@]}" 250 150 700 500)")"
      note "${action}s right after it answered: Kelvaris looked first; its restore undid the $action"
      ;;
    *) fail "${action}s right after it answered: left restored or half-done (visible iconic zoomed: $state)" ;;
  esac
  client_stop "after$action"
done
still_relocates "a window hidden or minimized right after it answered"

# ---- A window busy for 3 s after it appeared -------------------------------------
mouse_to "${RIGHT[@]}"
want=$(mapped_bounds 300 300 "${RIGHT[@]}" 240 200 500 400)
client_start busy --x 240 --y 200 --w 500 --h 400 --title "Busy" --hang-after-child 3000
busy_t0=$(date +%s%N)
time_move during 320 240 500 400
check_int "another window made while one is busy moved in its usual time (ms)" "$MOVED_MS" -le "$room_ms"
wait_until 10 client_bounds_are busy "$want" || fail "busy window not moved: $(client_bounds busy)"
busy_ms=$(ms_since "$busy_t0")
note "the busy window reached its mapped bounds $busy_ms ms after it began to hang for 3000 ms"
check_int "the busy window lands within 1 s of answering again (ms since the hang began)" \
  "$busy_ms" -le $((3000 + 1000 * WAIT_SCALE))
check_int "placements of the busy window" "$(placements busy)" -eq 1
client_stop busy
client_stop during

# ---- A maximized window busy for 3 s right after it appeared ---------------------
# Asked whether it answers, it is restored, moved and maximized again once it
# does: maximized on the cursor's monitor, its normal bounds mapped there.
# Without a window manager, Wine's X11 driver leaves the _NET_WM_STATE of a
# window it manages at maximized when the window is restored (it asks the
# window manager to change it), and at the next ConfigureNotify it handles it
# maximizes the window again (a WM_SYSCOMMAND SC_MAXIMIZE on the client's own
# thread): after Kelvaris' restore and before its move whenever X events of
# the client's own maximize were still waiting, as they are for a program
# that was busy. That is a fault of this desktop, not of Windows' behaviour,
# and nothing another program sends can avoid it; so this client runs as a
# window Wine leaves to the Win32 side, as Windows does (Wine's Managed=N
# for its exe alone).
mouse_to "${RIGHT[@]}"
busymax_normal=$(ltrb_of "$(mapped_bounds 350 250 "${RIGHT[@]}" 250 150 700 500)")
CLIENT_EXE=$UNMANAGED_CLIENT_EXE \
  client_start busymax --x 250 --y 150 --w 700 --h 500 --maximized --title "Busy maximized" \
  --hang-after-child 3000
busy_t0=$(date +%s%N)
time_move duringmax 320 240 500 400
check_int "another window made while a maximized one is busy moved in its usual time (ms)" \
  "$MOVED_MS" -le "$room_ms"
# Watched from outside until it is maximized on the right monitor, then asked
# itself: the move Kelvaris made (the bounds another thread gave the window),
# the end state and its normal bounds, the ones it comes back to when the
# user restores it.
# How soon it landed is the client's own measure, from the end of its hang
# to the last placement Kelvaris made (its maximize): a watcher polling from
# outside sees it only as often as it can start a query.
busymax_right() {
  local q
  q=$(winctl query "${CLIENT_HWND[busymax]}")
  [[ $q == *$'\nzoomed=1\n'* && $(sed -n 's/^rect=\([0-9-]*\),.*/\1/p' <<<"$q") -ge 1900 ]]
}
wait_until 10 busymax_right ||
  fail "busy maximized window not moved: $(win_field "${CLIENT_HWND[busymax]}" rect)"
note "the busy maximized window was seen maximized on the right monitor $(ms_since "$busy_t0") ms" \
  "after it began to hang for 3000 ms"
landed=$(report_field busymax landed)
check_int "the busy maximized window was placed by Kelvaris after its answer (ms)" "$landed" -ge 0
check_int "the busy maximized window lands within 1 s of answering again (ms from its answer)" \
  "$landed" -le $((1000 * WAIT_SCALE))
check_eq "the busy maximized window: maximized on the right monitor" \
  "$(report_field busymax zoomed) $(report_field busymax monitor)" "1 1920 0 3200 1024"
check_eq "the busy maximized window: moved to its mapped normal bounds" \
  "$(report_field busymax given)" "$busymax_normal"
check_eq "the busy maximized window: its normal bounds are the mapped ones" \
  "$(report_field busymax normal)" "$busymax_normal"
client_stop busymax
client_stop duringmax

done_ok
