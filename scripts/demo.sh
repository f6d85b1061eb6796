#!/usr/bin/env bash
# Shows Kelvaris working: starts the two-monitor desktop (left 1920x1080,
# right 1280x1024), runs Kelvaris.exe under Wine with its tray icon, then
# puts the mouse on the right-hand monitor and opens a window of another
# process on the left-hand one. Writes screenshots of the tray, its menu and
# the window before and after Kelvaris moved it, and one annotated picture of
# the move (scripts/demo-picture.sh); prints the window's bounds before and
# after, and stops everything again.
#
#   scripts/demo.sh [--build mingw-x86_64|mingw-i686] [OUTDIR]
#
# --build picks the build to show: the 64-bit one (the default) or the
# shipped 32-bit one. OUTDIR defaults to build/demo.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
preset=mingw-x86_64
out=$root/build/demo
while (($#)); do
  case $1 in
    --build)
      (($# >= 2)) || {
        echo "demo: --build needs mingw-x86_64 or mingw-i686" >&2
        exit 2
      }
      preset=$2
      shift 2
      ;;
    --build=*) preset=${1#--build=} && shift ;;
    -*)
      echo "usage: scripts/demo.sh [--build mingw-x86_64|mingw-i686] [OUTDIR]" >&2
      exit 2
      ;;
    *) out=$1 && shift ;;
  esac
done
case $preset in
  mingw-x86_64) bits=64 ;;
  mingw-i686) bits=32 ;;
  *)
    echo "demo: unknown build '$preset' (mingw-x86_64 or mingw-i686)" >&2
    exit 2
    ;;
esac
state=$root/build/demo-desktop

bash scripts/setup.sh
# The helper programs (the client window, winctl) come from the 64-bit build.
builds=(mingw-x86_64)
[[ $preset == mingw-x86_64 ]] || builds+=("$preset")
bash scripts/build.sh "${builds[@]}" >/dev/null
mkdir -p "$out"

bash scripts/desktop.sh start "$state"
export KELVARIS_DESKTOP=$state KELVARIS_BIN=$root/build/$preset KELVARIS_BITS=$bits
export KELVARIS_BIN64=$root/build/mingw-x86_64 KELVARIS_BIN32=$root/build/mingw-i686
# The test helpers: waiting, the tray, the client window, screenshots.
source "$root/tests/wine/lib.sh"
trap 'cleanup; bash "$root/scripts/desktop.sh" stop "$state"' EXIT

echo "demo: $bits-bit build: $KELVARIS_BIN/Kelvaris.exe"
echo "demo: monitors (index, rectangle, work area, primary):"
winctl monitors >"$out/monitors.txt"
sed 's/^/  /' "$out/monitors.txt"

kelvaris_start
wait_tray_icon 15 || fail "Kelvaris put up no tray icon"
xdotool mousemove 960 540
screenshot "$out/tray.png"
echo "demo: Kelvaris runs (pid $KELVARIS_PID), its icon at $TRAY_X,$TRAY_Y: $out/tray.png"

tray_right_click
wait_menu 5 || fail "the tray menu did not open"
sleep 0.3
screenshot "$out/menu.png"
echo "demo: its menu (停止 / 終了) at $MENU_X,$MENU_Y: $out/menu.png"
xdotool key Escape
wait_until 3 menu_closed || true

# The picture of the menu for the READMEs (on the whole desktop the menu is a
# speck in a corner): the same part of both screenshots, around the icon and
# the open menu and within the icon's monitor, side by side, as the open menu
# covers the icon. Enlarged with nearest-neighbour so that the pixels stay
# sharp and the menu's texts read at a glance.
read -r _ icon_x icon_y icon_w icon_h < <(tray_icons | head -n 1)
read -r mon_l mon_t mon_r mon_b < <(awk -v x="$TRAY_X" -v y="$TRAY_Y" \
  '$2 <= x && x < $4 && $3 <= y && y < $5 { print $2, $3, $4, $5; exit }' "$out/monitors.txt")
min() { echo $(($1 < $2 ? $1 : $2)); }
max() { echo $(($1 > $2 ? $1 : $2)); }
margin=24
crop_l=$(max "$mon_l" $(($(min "$icon_x" "$MENU_X") - margin)))
crop_t=$(max "$mon_t" $(($(min "$icon_y" "$MENU_Y") - margin)))
crop_r=$(min "$mon_r" $(($(max $((icon_x + icon_w)) $((MENU_X + MENU_W))) + margin)))
crop_b=$(min "$mon_b" $(($(max $((icon_y + icon_h)) $((MENU_Y + MENU_H))) + margin)))
crop=$((crop_r - crop_l))x$((crop_b - crop_t))+$crop_l+$crop_t
convert \( "$out/tray.png" -crop "$crop" +repage \) \( "$out/menu.png" -crop "$crop" +repage \) \
  -background '#808080' -splice 4x0 +append -chop 4x0 -scale 400% \
  -strip -define png:exclude-chunks=date,time "$out/tray-menu.png"
echo "demo: the icon and its open menu, enlarged: $out/tray-menu.png"

# ---- Relocation -----------------------------------------------------------------
# The window is created hidden (not a candidate) and shown while the mouse is
# on the right; its next creation event, that of the child control it then
# creates, is the one Kelvaris acts on.
right_x=2560 right_y=512
xdotool mousemove "$right_x" "$right_y"
client_start demo --hidden --no-child --x 200 --y 150 --w 800 --h 600 --title "Kelvaris demo window"
hwnd=${CLIENT_HWND[demo]}
client_cmd demo show >/dev/null
sleep 0.5
before=$(win_field "$hwnd" rect)
screenshot "$out/before.png"
echo "demo: window $hwnd shown on the left monitor at $before (L,T,R,B), mouse at $right_x,$right_y"
echo "demo: before: $out/before.png"

client_cmd demo child >/dev/null
wait_until 5 bash -c "[[ \$(\"$WINE\" \"$WINCTL_EXE\" query $hwnd | tr -d '\r' | sed -n 's/^rect=//p') != $before ]]" ||
  fail "the window was not moved (still at $before)"
sleep 0.5
after=$(win_field "$hwnd" rect)
screenshot "$out/after.png"
echo "demo: after the child control's creation event: $after (L,T,R,B)"
echo "demo: after: $out/after.png"

IFS=, read -r l t r b <<<"$before"
IFS=, read -r l2 t2 r2 b2 <<<"$after"
echo "demo: bounds before: Left $l Top $t Width $((r - l)) Height $((b - t))"
echo "demo: bounds after:  Left $l2 Top $t2 Width $((r2 - l2)) Height $((b2 - t2))"

bash "$root/scripts/demo-picture.sh" "$out/annotated.png" "$out/before.png" "$out/after.png" \
  "$out/monitors.txt" "$right_x" "$right_y" "$before" "$after"
