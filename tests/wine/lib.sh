# Shared helpers of the Wine tests. Source it first thing in a test:
#
#   source "$(dirname "$0")/lib.sh"
#
# Expects KELVARIS_DESKTOP (the state directory of scripts/desktop.sh start;
# its env file gives DISPLAY, WINEPREFIX, WINE) and KELVARIS_BIN (the build
# tree of the build under test: its Kelvaris.exe and probes); ctest sets
# both, and KELVARIS_BITS (64 or 32), KELVARIS_BIN64 and KELVARIS_BIN32 (both
# build trees). The helper programs (winctl, the client) come from the 64-bit
# tree whatever the build under test: they start in a fraction of the time
# the emulated 32-bit ones take. Everything a test starts through these
# helpers is ended by process id when the test exits.
set -euo pipefail

: "${KELVARIS_DESKTOP:?run under ctest, or set KELVARIS_DESKTOP to a started desktop}"
: "${KELVARIS_BIN:?set KELVARIS_BIN to the build tree under test}"
[[ -f $KELVARIS_DESKTOP/env ]] || {
  echo "FAIL: no desktop env at $KELVARIS_DESKTOP/env (is the desktop fixture up?)" >&2
  exit 1
}
# shellcheck source=/dev/null
source "$KELVARIS_DESKTOP/env"

KELVARIS_BITS=${KELVARIS_BITS:-64}
# Which Wine the desktop runs (8, the host's; 10, the private root), and
# whether that system raises EVENT_OBJECT_SHOW itself (Wine 10 does).
KELVARIS_WINE=${KELVARIS_WINE:-8}
KELVARIS_SYSTEM_SHOW=${KELVARIS_SYSTEM_SHOW:-0}
KELVARIS_BIN64=${KELVARIS_BIN64:-$KELVARIS_BIN}
KELVARIS_BIN32=${KELVARIS_BIN32:-$KELVARIS_BIN}
KELVARIS_EXE=${KELVARIS_EXE:-$KELVARIS_BIN/Kelvaris.exe}
CLIENT_EXE=$KELVARIS_BIN64/tests/wine/client.exe
CLIENT32_EXE=$KELVARIS_BIN32/tests/wine/client.exe
WINCTL_EXE=$KELVARIS_BIN64/tests/wine/winctl.exe
TEST_NAME=$(basename "${BASH_SOURCE[1]:-$0}" .sh)-$KELVARIS_BITS
TEST_TMP=$(mktemp -d "${TMPDIR:-/tmp}/kelvaris-$TEST_NAME.XXXXXX")
# Screenshots of failures are kept here.
ARTIFACTS=$KELVARIS_BIN/wine-artifacts
mkdir -p "$ARTIFACTS"

# Popup menus under Wine at 96 dpi: 3 pixels above the first item, 2 below
# the last, 17 per text item (18 on Wine 10), 8 per separator.
MENU_TOP=3
MENU_BOTTOM=2
MENU_ITEM_H=$((KELVARIS_WINE == 10 ? 18 : 17))
MENU_SEP_H=8

# ---- Reporting ---------------------------------------------------------------

CHECKS=0

note() { echo "  $*"; }

fail() {
  echo "FAIL: $TEST_NAME: $*" >&2
  local shot="$ARTIFACTS/$TEST_NAME-failure.png"
  if import -window root "$shot" 2>/dev/null; then echo "  screenshot: $shot" >&2; fi
  exit 1
}

pass() {
  CHECKS=$((CHECKS + 1))
  echo "ok: $*"
}

# check DESCRIPTION COMMAND...: passes when the command succeeds.
check() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what (failed: $*)"; fi
}

# check_eq DESCRIPTION ACTUAL EXPECTED
check_eq() {
  if [[ $2 == "$3" ]]; then
    pass "$1"
  else
    fail "$1: got '$2', expected '$3'"
  fi
}

# check_int DESCRIPTION ACTUAL OP EXPECTED, OP one of -eq -ne -lt -le -gt -ge
check_int() {
  [[ $2 =~ ^-?[0-9]+$ ]] || fail "$1: '$2' is not a number"
  if [ "$2" "$3" "$4" ]; then
    pass "$1 ($2 $3 $4)"
  else
    fail "$1: $2 is not $3 $4"
  fi
}

# ---- Waiting -----------------------------------------------------------------

# Bounds on waiting are stretched for the emulated 32-bit build, whose starts
# take several times as long (and longer still on a loaded machine); they
# only cap a wait, so a run that goes well takes no longer for it.
WAIT_SCALE=${KELVARIS_WAIT_SCALE:-$((KELVARIS_BITS == 32 ? 3 : 1))}

# wait_until SECONDS COMMAND...: polls every 0.1 s until the command succeeds;
# fails (status 1) when the time is up (SECONDS times WAIT_SCALE).
wait_until() {
  local limit=$(($1 * WAIT_SCALE)) start
  shift
  start=$(date +%s%N)
  while ! "$@" >/dev/null 2>&1; do
    if (($(date +%s%N) - start > limit * 1000000000)); then return 1; fi
    sleep 0.1
  done
}

alive() { kill -0 "$1" 2>/dev/null; }
gone() { ! kill -0 "$1" 2>/dev/null; }

# ---- Cleanup -----------------------------------------------------------------

STARTED_PIDS=()

track() { STARTED_PIDS+=("$1"); }

cleanup() {
  local pid i
  xdotool key Escape >/dev/null 2>&1 || true  # a menu left open grabs input
  for pid in "${STARTED_PIDS[@]}"; do
    alive "$pid" && kill "$pid" 2>/dev/null || true
  done
  for pid in "${STARTED_PIDS[@]}"; do
    for ((i = 0; i < 30; i++)); do
      gone "$pid" && break
      sleep 0.1
    done
    alive "$pid" && kill -9 "$pid" 2>/dev/null || true
  done
  # Wine removes a dead process's icon a moment later; the next test must
  # find the tray empty.
  wait_until 5 no_tray_icons || true
  rm -rf "$TEST_TMP"
}
trap cleanup EXIT

# ---- Windows tools -----------------------------------------------------------

# winctl ARGS...: the console tool, with Windows' CRLF line ends removed.
winctl() {
  local out rc=0
  out=$("$WINE" "$WINCTL_EXE" "$@" 2>/dev/null) || rc=$?
  printf '%s' "${out//$'\r'/}"
  [[ -z $out ]] || echo
  return $rc
}

# win_field HWND KEY: one field of `winctl query` (rect, zoomed, iconic,
# visible, enabled, pid, class, title).
win_field() {
  winctl query "$1" | sed -n "s/^$2=//p"
}

# mouse_to X Y: moves the real mouse there. Wine 10 keeps the last cursor
# position one of its processes reported, and for 100 ms after a process
# reports one (a program starting up does) GetCursorPos gives that instead
# of asking X: a move over no Wine window would then be unseen by a program
# that asks at that moment. So there the move is also told to Wine, with
# SetCursorPos to the same point.
mouse_to() {
  xdotool mousemove "$1" "$2"
  ((KELVARIS_WINE != 10)) || winctl setcursor "$1" "$2" >/dev/null || true
}

# program_home PROGRAM [ARGS...]: where the program puts its window by itself,
# as "L T R B", read with the cursor on the left monitor, where the window
# opens and so stays. Where the system raises SHOW (Wine 10), Kelvaris moves
# a window at its show sooner than `winctl showstart` sees it visible, so a
# test that moves a program's window learns its place from a start of its own
# first. The program is ended (not closed: it saves nothing).
program_home() {
  local out hwnd pid l t r b
  mouse_to 960 500
  out=$(winctl showstart $((15000 * WAIT_SCALE)) "$@") || fail "$*: no window shown ($out)"
  read -r hwnd pid l t r b <<<"$out"
  # Had Kelvaris moved it after all, the place would have changed.
  sleep 1
  IFS=, read -r l2 t2 r2 b2 < <(win_field "$hwnd" rect)
  winctl end "$pid" >/dev/null || true
  [[ "$l $t $r $b" == "$l2 $t2 $r2 $b2" ]] || fail "$*: its window moved from $l $t $r $b to $l2 $t2 $r2 $b2 by itself"
  echo "$l $t $r $b"
}

# ---- Kelvaris ----------------------------------------------------------------

# kelvaris_start: starts Kelvaris.exe in the background; KELVARIS_PID is its
# process (wine64 becomes the Windows process, so this is the program's own).
kelvaris_start() {
  [[ -f $KELVARIS_EXE ]] || fail "no $KELVARIS_EXE; build its preset first"
  "$WINE" "$KELVARIS_EXE" "$@" >>"$TEST_TMP/kelvaris.log" 2>&1 &
  KELVARIS_PID=$!
  track "$KELVARIS_PID"
}

# wait_exit SECONDS PID: waits for a child process of this shell to end and
# sets EXIT_CODE to its exit code, or to "timeout" if it still runs after
# SECONDS. (Not in $(...): only this shell can collect its children's codes.)
wait_exit() {
  EXIT_CODE=0
  if ! wait_until "$1" gone "$2"; then
    EXIT_CODE=timeout
    return 0
  fi
  wait "$2" 2>/dev/null || EXIT_CODE=$?
}

# check_run LABEL LIMIT EXE ARGS...: runs a KelvarisCheck.exe to its end (up
# to LIMIT seconds); OUT its output (without CR), EXIT_CODE its exit code.
check_run() {
  local label=$1 limit=$2 exe=$3
  shift 3
  "$WINE" "$exe" "$@" >"$TEST_TMP/$label.out" 2>&1 &
  local pid=$!
  track "$pid"
  wait_exit "$limit" "$pid"
  OUT=$(tr -d '\r' <"$TEST_TMP/$label.out")
}

# kelvaris_stop: ends the running instance by its id (not through its menu).
kelvaris_stop() {
  [[ -n ${KELVARIS_PID:-} ]] || return 0
  if alive "$KELVARIS_PID"; then
    kill "$KELVARIS_PID" 2>/dev/null || true
    wait_until 5 gone "$KELVARIS_PID" || kill -9 "$KELVARIS_PID" 2>/dev/null || true
  fi
  wait "$KELVARIS_PID" 2>/dev/null || true
  # Wine removes a dead process's tray icons a moment later.
  wait_until 5 no_tray_icons || true
  KELVARIS_PID=
}

# ---- Tray --------------------------------------------------------------------

# The Win32 window that Wine docks in the tray host for each icon.
if [[ $KELVARIS_WINE == 10 ]]; then
  TRAY_ICON_CLASS=__wine_tray_icon
else
  TRAY_ICON_CLASS=__winex11_tray_icon
fi

panel_window() { xdotool search --name '^panel$' 2>/dev/null | head -n 1; }

# tray_icons: one line per icon docked in trayer's panel: "ID X Y W H", the X
# window of class explorer.exe and its position on the root window.
tray_icons() {
  local panel
  panel=$(panel_window)
  [[ -n $panel ]] || return 0
  xwininfo -tree -id "$panel" 2>/dev/null |
    awk '/"explorer.exe"/ {
      split($0, a, /\)  /); split(a[2], g, /[x+ ]+/)
      # g: W H relX relY absX absY
      print $1, g[5], g[6], g[1], g[2] }'
}

tray_icon_count() { tray_icons | wc -l; }
no_tray_icons() { (($(tray_icon_count) == 0)); }
has_tray_icon() { (($(tray_icon_count) > 0)); }

# wait_tray_icon SECONDS: waits for an icon that the mouse can reach; sets
# TRAY_ICON (X window id) and TRAY_X, TRAY_Y (its centre on the screen).
wait_tray_icon() {
  wait_until "$1" has_tray_icon || return 1
  local id x y w h
  read -r id x y w h < <(tray_icons | head -n 1)
  TRAY_ICON=$id
  TRAY_X=$((x + w / 2))
  TRAY_Y=$((y + h / 2))
  # Wine routes mouse input by its own idea of where the icon window is;
  # should that differ from the X position, every click would miss the icon.
  if ! wait_until 3 icon_takes_mouse; then
    fail "tray icon at $TRAY_X,$TRAY_Y takes no mouse input: Wine places it at" \
      "$(winctl list "$TRAY_ICON_CLASS" | awk '{print $5 "," $6 "-" $7 "," $8}' | tr '\n' ' ')"
  fi
}

icon_takes_mouse() { [[ $(winctl at "$TRAY_X" "$TRAY_Y") == *" $TRAY_ICON_CLASS" ]]; }

tray_right_click() { xdotool mousemove "$TRAY_X" "$TRAY_Y" sleep 0.2 click 3; }
tray_double_click() { xdotool mousemove "$TRAY_X" "$TRAY_Y" sleep 0.2 click --repeat 2 --delay 80 1; }

# Mapped override-redirect top-level windows whose WM_CLASS is CLASS:
# "ID X Y W H" per line.
popup_windows() {
  local class=$1 id x y w h
  xwininfo -root -children 2>/dev/null |
    awk -v c="\"$class\"" 'index(tolower($0), tolower(c)) {
      split($0, a, /\)  /); split(a[2], g, /[x+ ]+/); print $1, g[5], g[6], g[1], g[2] }' |
    while read -r id x y w h; do
      xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
      xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' || continue
      echo "$id $x $y $w $h"
    done
}

# The open popup menu of the program, as "ID X Y W H" (the exe name is the
# WM_CLASS of its windows).
menu_window() { popup_windows "$(basename "$KELVARIS_EXE")" | awk '$5 > 10' | head -n 1; }
menu_open() { [[ -n $(menu_window) ]]; }
menu_closed() { [[ -z $(menu_window) ]]; }

# wait_menu SECONDS: sets MENU_WIN, MENU_X, MENU_Y, MENU_W, MENU_H.
wait_menu() {
  wait_until "$1" menu_open || return 1
  read -r MENU_WIN MENU_X MENU_Y MENU_W MENU_H < <(menu_window)
}

# menu_item_top INDEX LAYOUT: the y offset of an item within the menu window;
# LAYOUT lists the items, "t" for a text item and "s" for a separator ("tst").
menu_item_top() {
  local index=$1 layout=$2 y=$MENU_TOP i
  for ((i = 0; i < index; i++)); do
    if [[ ${layout:i:1} == s ]]; then y=$((y + MENU_SEP_H)); else y=$((y + MENU_ITEM_H)); fi
  done
  echo "$y"
}

# menu_click INDEX LAYOUT: clicks the middle of a text item of the open menu.
menu_click() {
  local top
  top=$(menu_item_top "$1" "$2")
  xdotool mousemove $((MENU_X + MENU_W / 2)) $((MENU_Y + top + MENU_ITEM_H / 2)) sleep 0.2 click 1
}

# The tooltip shown for the tray icon, as "ID X Y W H" (explorer.exe draws it).
tooltip_window() {
  popup_windows explorer.exe | awk '$4 > 10 && $5 > 10' | head -n 1
}
tooltip_shown() { [[ -n $(tooltip_window) ]]; }
no_tooltip() { [[ -z $(tooltip_window) ]]; }

# hover_tooltip SECONDS: rests the mouse on the tray icon until its tooltip
# shows; sets TIP_WIN, TIP_X, TIP_Y, TIP_W, TIP_H. The mouse leaves first, as
# the tooltip shows only on entering.
hover_tooltip() {
  xdotool mousemove 960 300 sleep 0.3
  wait_until 3 no_tooltip || true
  xdotool mousemove "$TRAY_X" "$TRAY_Y" sleep 0.1 mousemove $((TRAY_X + 1)) "$TRAY_Y"
  wait_until "$1" tooltip_shown || return 1
  read -r TIP_WIN TIP_X TIP_Y TIP_W TIP_H < <(tooltip_window)
}

# ---- Screenshots -------------------------------------------------------------

screenshot() { import -window root "$1"; }

# ink FILE X Y W H LEVEL: pixels in the region darker than LEVEL (0-255).
ink() {
  convert "$1" -crop "$4x$5+$2+$3" +repage -colorspace gray \
    -threshold "$(($6 * 100 / 255))%" -negate -format '%[fx:round(mean*w*h)]' info:
}

# row_gray FILE X Y W: the mean grey level (0-255) of one pixel row.
row_gray() {
  convert "$1" -crop "$4x1+$2+$3" +repage -colorspace gray -format '%[fx:round(mean*255)]' info:
}

declare -A CLIENT_HWND CLIENT_PID CLIENT_WINPID

# ---- Window events the system raises ----------------------------------------

# Where the system raises EVENT_OBJECT_SHOW itself (KELVARIS_SYSTEM_SHOW=1),
# the helper programs raise none (the desktop's environment tells them), and
# a test that relies on a show asserts that the system raised it: else a
# Wine that stopped raising it would pass by accident wherever a creation
# event happened to find the window visible. `winctl events` logs every
# window event from the moment it is up.
EVENT_LOG=
events_start() {
  [[ -z $EVENT_LOG ]] || return 0
  EVENT_LOG=$TEST_TMP/events.log
  "$WINE" "$WINCTL_EXE" events "$(winepath_of "$EVENT_LOG")" >/dev/null 2>&1 &
  track $!
  wait_until 10 grep -qx ready "$EVENT_LOG" || fail "the window event log did not start"
}

# raised_count EVENT HWND: how many times the log holds EVENT (hex: 8000
# create, 8001 destroy, 8002 show, 8003 hide) of the window.
raised_count() { grep -c "^[0-9]* $1 $2 " "$EVENT_LOG" 2>/dev/null || true; }
# system_raised EVENT HWND [BEFORE]: more than BEFORE (0) of them.
system_raised() { (($(raised_count "$1" "$2") > ${3:-0})); }

# expect_system_show HWND WHAT [BEFORE]: on a system that raises SHOW, it
# raised a show of the window (more than BEFORE of them; nothing here raises
# one there); elsewhere nothing.
expect_system_show() {
  ((KELVARIS_SYSTEM_SHOW == 1)) || return 0
  if wait_until 5 system_raised 8002 "$1" "${3:-0}"; then
    pass "the system raised the show of $2"
  else
    fail "the system raised no EVENT_OBJECT_SHOW of $2 (window $1)"
  fi
}

# client_show NAME: shows a client's window (its "show" command) and, where
# the system raises SHOW, checks that it raised this one.
client_show() {
  local before=0
  ((KELVARIS_SYSTEM_SHOW == 1)) && before=$(raised_count 8002 "${CLIENT_HWND[$1]}")
  client_cmd "$1" show >/dev/null
  expect_system_show "${CLIENT_HWND[$1]}" "client $1's window" "$before"
}

# ---- Client windows ----------------------------------------------------------

# client_start NAME [client options...]: starts a client window program (see
# clients/client.cpp for the options) and waits for its window; then
# CLIENT_HWND[NAME] is its handle (decimal), CLIENT_PID[NAME] the Linux
# process, CLIENT_WINPID[NAME] the Windows process id. Where the system
# raises SHOW, a window shown at its start must have had its show raised.
client_start() {
  local name=$1 pid hwnd winpid
  shift
  ((KELVARIS_SYSTEM_SHOW == 1)) && events_start
  local out="$TEST_TMP/client-$name.out"
  rm -f "$out"
  "$WINE" "$CLIENT_EXE" --out "$(winepath_of "$out")" --cmd "$(winepath_of "$TEST_TMP/client-$name.cmd")" \
    "$@" >>"$TEST_TMP/client-$name.log" 2>&1 &
  pid=$!
  track "$pid"
  wait_until 10 test -s "$out" || fail "client $name did not report its window (options: $*)"
  read -r hwnd winpid <"$out"
  CLIENT_HWND[$name]=$hwnd
  CLIENT_PID[$name]=$pid
  CLIENT_WINPID[$name]=$winpid
  if ((KELVARIS_SYSTEM_SHOW == 1)) && [[ " $* " != *" --hidden "* && " $* " != *" --minimized "* ]]; then
    wait_until 5 system_raised 8002 "$hwnd" ||
      fail "the system raised no EVENT_OBJECT_SHOW of client $name's window ($hwnd)"
  fi
}

# person_window_start: a window of another program, open before a check's
# run, on monitor 1 at 200,150 600x400, that makes a child control every
# 300 ms while the cursor is on another monitor (one made while the cursor
# is on its own would have Kelvaris record the window and prove nothing);
# PERSON_BEFORE is its place, "L T W H".
person_window_start() {
  client_start person --x 200 --y 150 --w 600 --h 400 --title 'notes of mine' --child-away 300
  PERSON_BEFORE=$(client_bounds person)
}

person_moved() { [[ $(client_bounds person) != "$PERSON_BEFORE" ]]; }

# person_window_back WHAT OUTPUT: the window is where it was before the run,
# and the check's output says that Kelvaris moved it and it was put back (so
# the window was moved at all: the fixture proved something).
person_window_back() {
  check_eq "$1: the person's window is where it was" "$(client_bounds person)" "$PERSON_BEFORE"
  check "$1: the check says it moved it back" \
    grep -Eq '^  "notes of mine" from 200,150 600x400 to .* \(Kelvaris. move to monitor 2\): put back$' \
    <<<"$2"
  client_stop person
}

# Wine maps the Linux root to drive Z:.
winepath_of() { echo "Z:${1//\//\\}"; }

# exit_code N: the meaning of KelvarisCheck's exit code N in the README's table.
exit_code() { sed -n "s/^| $1 | \(.*\) |$/\1/p" "$KELVARIS_SRC/README.md"; }

# client_cmd NAME COMMAND...: sends commands (create, destroy, child, report;
# see clients/client.cpp) and prints the client's replies, waiting for them up
# to CLIENT_CMD_WAIT seconds (5).
CLIENT_CMD_WAIT=5
client_cmd() {
  local name=$1
  shift
  local cmd="$TEST_TMP/client-$name.cmd"
  rm -f "$cmd.reply"
  printf '%s\n' "$@" >"$cmd.new"
  mv "$cmd.new" "$cmd"
  wait_until "$CLIENT_CMD_WAIT" test -f "$cmd.reply" || fail "client $name did not answer: $*"
  cat "$cmd.reply"
}

# client_stop NAME: ends the client by its process (faster under Wine than
# closing the window, which takes 2 s per visible top-level window).
client_stop() {
  local pid=${CLIENT_PID[$1]:-}
  [[ -n $pid ]] || return 0
  kill "$pid" 2>/dev/null || true
  wait_until 5 gone "$pid" || kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# client_bounds NAME: "L T W H" of a client's window as the system reports it now.
client_bounds() {
  local l t r b
  IFS=, read -r l t r b < <(win_field "${CLIENT_HWND[$1]}" rect)
  echo "$l $t $((r - l)) $((b - t))"
}

# mapped_bounds FROMX FROMY TOX TOY L T W H: the program's own mapping between
# the real work areas of the monitors under the two points (mapprobe.exe).
mapped_bounds() {
  local out
  out=$("$WINE" "$KELVARIS_BIN/tests/wine/mapprobe.exe" "$@" 2>/dev/null) || fail "mapprobe $*: $out"
  echo "${out//$'\r'/}"
}

# report_field NAME KEY: what the client's own report gives for KEY (rect,
# normal, monitor and given: "L T R B"; the others one number).
report_field() {
  client_cmd "$1" report | awk -v k="$2" '{
    for (i = 1; i < NF; i++) if ($i == k) {
      n = (k == "rect" || k == "normal" || k == "monitor" || k == "given") ? 4 : 1
      s = $(i + 1); for (j = 2; j <= n; j++) s = s " " $(i + j)
      print s; exit } }'
}

# ltrb_of "L T W H": the same bounds as "L T R B".
ltrb_of() {
  local l t w h
  read -r l t w h <<<"$1"
  echo "$l $t $((l + w)) $((t + h))"
}

client_bounds_are() { [[ $(client_bounds "$1") == "$2" ]]; }

# wait_client_bounds SECONDS NAME EXPECTED WHAT: the window reaches EXPECTED in time.
wait_client_bounds() {
  if wait_until "$1" client_bounds_are "$2" "$3"; then
    pass "$4: $3"
  else
    fail "$4: bounds $(client_bounds "$2"), expected $3"
  fi
}

# still_relocates WHAT: a window opened on the left monitor with the cursor on
# the right one is moved there, as always; the client is ended again.
RELOCATION_CHECKS=0
still_relocates() {
  local name=reloc$((RELOCATION_CHECKS += 1))
  mouse_to 2560 500
  client_start "$name" --x 200 --y 200 --w 500 --h 400 --title "Relocation check $RELOCATION_CHECKS"
  wait_client_bounds 5 "$name" "$(mapped_bounds 300 300 2560 500 200 200 500 400)" \
    "still relocates after $1"
  client_stop "$name"
}

# kelvaris_window CLASS: the decimal handle of the running Kelvaris's
# top-level window of that class (TApplication, TCoolTrayIconHandler, TmainForm).
kelvaris_window() { winctl find --class "$1"; }

# ---- Finish ------------------------------------------------------------------

# done_ok: the test's last line.
done_ok() {
  ((CHECKS > 0)) || fail "no checks ran"
  echo "PASS: $TEST_NAME ($CHECKS checks)"
}
