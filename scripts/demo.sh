#!/usr/bin/env bash
# Shows Kelvaris working: starts the two-monitor desktop (left 1920x1080,
# right 1280x1024), runs Kelvaris.exe under Wine with its tray icon, then
# puts the mouse on the right-hand monitor and opens a window of another
# process on the left-hand one. Writes screenshots of the tray, its menu, the
# menu and the tooltip while paused, and the window before and after Kelvaris
# moved it; one picture of the tray's menu and tooltip, and an annotated
# picture of the move in English and one in Japanese (scripts/demo-picture.sh);
# prints the window's bounds before and after, and stops everything again.
# The primary monitor's work area leaves 40 pixels at its bottom for a
# taskbar, as on a real desk, so that the demo's numbers are a real desk's.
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

# Set for this desktop alone: the Wine tests' desktops keep the whole monitor
# and 96 DPI. At 144 DPI (150 %, a usual laptop's scale) the menu's text is
# large enough for Wine to smooth it; at 96 the fonts ask for none, and the
# Japanese font's small unsmoothed glyphs break into dots.
workarea="0 0 1920 1040"
KELVARIS_DESKTOP_WORKAREA=$workarea KELVARIS_DESKTOP_DPI=144 bash scripts/desktop.sh start "$state"
export KELVARIS_DESKTOP=$state KELVARIS_BIN=$root/build/$preset KELVARIS_BITS=$bits
export KELVARIS_BIN64=$root/build/mingw-x86_64 KELVARIS_BIN32=$root/build/mingw-i686
# The test helpers: waiting, the tray, the client window, screenshots.
source "$root/tests/wine/lib.sh"
trap 'cleanup; bash "$root/scripts/desktop.sh" stop "$state"' EXIT
# The Japanese font has no bold face, and Wine smooths the bold it makes of
# it even at sizes where the font asks for none: 停止 smears into grey beside
# the sharp 終了. Unsmoothed, as the plain text, it stays solid. Read when a
# program starts.
"$WINE" reg add 'HKCU\Software\Wine\Fonts' /v AntialiasFakeBoldOrItalic /t REG_SZ /d n /f \
  >/dev/null 2>&1

echo "demo: $bits-bit build: $KELVARIS_BIN/Kelvaris.exe"
echo "demo: monitors (index, rectangle, work area, primary):"
winctl monitors >"$out/monitors.txt"
sed 's/^/  /' "$out/monitors.txt"

kelvaris_start
wait_tray_icon 15 || fail "Kelvaris put up no tray icon"
xdotool mousemove 960 540
screenshot "$out/tray.png"
echo "demo: Kelvaris runs (pid $KELVARIS_PID), its icon at $TRAY_X,$TRAY_Y: $out/tray.png"

# The menu opens above the taskbar's strip, so the mouse still rests on the
# icon and its tooltip comes up over the menu. The mouse goes onto the menu's
# separator, halfway down between its two items: no item lights up, and the
# Escape that closes the menu goes to the window under the mouse, as this
# desktop has no window manager.
menu_aside() {
  xdotool mousemove $((MENU_X + MENU_W / 2)) $((MENU_Y + MENU_H / 2))
  wait_until 3 no_tooltip || true
}
tray_right_click
wait_menu 5 || fail "the tray menu did not open"
menu_aside
sleep 0.3
screenshot "$out/menu.png"
echo "demo: its menu (停止 / 終了) at $MENU_X,$MENU_Y: $out/menu.png"
active_menu_x=$MENU_X active_menu_y=$MENU_Y active_menu_w=$MENU_W active_menu_h=$MENU_H
xdotool key Escape
wait_until 3 menu_closed || true

# The paused state, as a user recognises it: 停止 checked in the menu, and the
# tooltip "Kelvaris - 停止". A double-click on the icon runs 停止, the menu's
# default item; the tooltip, wider by " - 停止", tells that it took.
hover_tooltip 5 || fail "no tooltip over the icon"
active_tip_w=$TIP_W
tray_double_click
sleep 0.5
hover_tooltip 5 || fail "no tooltip over the icon after the double-click"
((TIP_W > active_tip_w)) || fail "the double-click did not pause Kelvaris (tooltip ${TIP_W} wide, was $active_tip_w)"
# A tooltip is mapped before it is painted: wait for its light background.
tip_painted() {
  screenshot "$out/tooltip-paused.png"
  (($(convert "$out/tooltip-paused.png" -crop "${TIP_W}x$TIP_H+$TIP_X+$TIP_Y" +repage \
    -colorspace gray -format '%[fx:round(mean*255)]' info:) > 128))
}
wait_until 3 tip_painted || true
echo "demo: paused, its tooltip at $TIP_X,$TIP_Y: $out/tooltip-paused.png"
xdotool mousemove 960 540
wait_until 3 no_tooltip || true
tray_right_click
wait_menu 5 || fail "the tray menu did not open while paused"
menu_aside
sleep 0.3
screenshot "$out/menu-paused.png"
echo "demo: its menu while paused, 停止 checked: $out/menu-paused.png"
xdotool key Escape
wait_until 3 menu_closed || true
# Resumed again for the move below.
tray_double_click
sleep 0.5
paused_tip_x=$TIP_X paused_tip_y=$TIP_Y paused_tip_w=$TIP_W paused_tip_h=$TIP_H
hover_tooltip 5 || fail "no tooltip over the icon after the second double-click"
((TIP_W == active_tip_w)) || fail "the second double-click did not resume Kelvaris"
xdotool mousemove 960 540

# The picture of the tray for the READMEs (on the whole desktop the menu is a
# speck in a corner), three panels side by side: the menu while active, the
# menu while paused, and the paused tooltip (a tooltip and an open menu are
# not seen together). Each panel holds the menu or tooltip, cut at its own
# border from its screenshot, on the tray's colour, and below it the tray's
# strip with the icon from the screenshot before any menu opened (the menu
# covers the icon when it is open), across the width of both: the black
# desktop stays out, and each panel shows what it came from. At the size the
# desktop drew them, not enlarged.
read -r tray_l tray_t tray_w tray_h < <(xwininfo -id "$(panel_window)" | awk '
  /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
  /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }')
read -r _ icon_l _ icon_w _ < <(tray_icons | head -n 1)
tray_colour=$(convert "$out/tray.png" -format "%[pixel:p{$((tray_l + 2)),$((tray_t + tray_h - 2))}]" info:)
min() { echo $(($1 < $2 ? $1 : $2)); }
max() { echo $(($1 > $2 ? $1 : $2)); }
margin=4
item_h=$(max "$(max "$active_menu_h" "$MENU_H")" "$paused_tip_h")
# panel SHOT X Y W H OUT: the panel of the menu or tooltip at X,Y (W x H).
panel() {
  local shot=$1 x=$2 y=$3 w=$4 h=$5 l r sl sr
  l=$(($(min "$x" "$icon_l") - margin))
  r=$(($(max $((x + w)) $((icon_l + icon_w))) + margin))
  # The part of the tray's strip within the panel.
  sl=$(max "$l" "$tray_l")
  sr=$(min "$r" $((tray_l + tray_w)))
  convert -size "$((r - l))x$((item_h + 2 * margin + tray_h))" "xc:$tray_colour" \
    \( "$shot" -crop "${w}x$h+$x+$y" +repage \) -geometry "+$((x - l))+$margin" -composite \
    \( "$out/tray.png" -crop "$((sr - sl))x${tray_h}+$sl+$tray_t" +repage \) \
    -geometry "+$((sl - l))+$((item_h + 2 * margin))" -composite "$6"
}
panel "$out/menu.png" "$active_menu_x" "$active_menu_y" "$active_menu_w" "$active_menu_h" \
  "$out/panel-1.png"
panel "$out/menu-paused.png" "$MENU_X" "$MENU_Y" "$MENU_W" "$MENU_H" "$out/panel-2.png"
panel "$out/tooltip-paused.png" "$paused_tip_x" "$paused_tip_y" "$paused_tip_w" "$paused_tip_h" \
  "$out/panel-3.png"
convert -background '#808080' "$out"/panel-[123].png -splice 4x0 +append -chop 4x0 \
  -strip -define png:exclude-chunks=date,time "$out/tray-menu.png"
rm -f "$out"/panel-[123].png
echo "demo: the menu, active and paused, and the paused tooltip: $out/tray-menu.png"

# ---- Relocation -----------------------------------------------------------------
# The window is created hidden (not a candidate) and shown while the mouse is
# on the right, without the show event the test client raises otherwise (as
# Wine itself raises none), so that the picture before can be taken; its next
# creation event, that of the child control it then creates, is the one
# Kelvaris acts on.
# The cursor lies well away from where the window lands, so that the picture
# does not read as "moved to the cursor". The client runs as a window that
# Wine leaves to the Win32 side (Managed=N for its exe alone), which draws its
# title bar itself: the same titled window before and after.
right_x=2900 right_y=880
xdotool mousemove "$right_x" "$right_y"
mkdir -p "$TEST_TMP/unmanaged"
cp "$CLIENT_EXE" "$TEST_TMP/unmanaged/kelvaris-demo-window.exe"
"$WINE" reg add 'HKCU\Software\Wine\AppDefaults\kelvaris-demo-window.exe\X11 Driver' \
  /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 || fail "could not make the demo window unmanaged"
CLIENT_EXE=$TEST_TMP/unmanaged/kelvaris-demo-window.exe \
  client_start demo --hidden --no-child --quiet-show --x 200 --y 150 --w 800 --h 600 \
  --title "Kelvaris demo window"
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

for lang in en ja; do
  name=annotated.png
  [[ $lang == en ]] || name=annotated-$lang.png
  DEMO_LANG=$lang DEMO_TRAY="$tray_l $tray_t $tray_w $tray_h" \
    bash "$root/scripts/demo-picture.sh" "$out/$name" "$out/before.png" "$out/after.png" \
    "$out/monitors.txt" "$right_x" "$right_y" "$before" "$after"
done
