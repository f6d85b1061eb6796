#!/usr/bin/env bash
# Draws the demo's annotated picture (ImageMagick): the screenshot after the
# move, with the desktop's monitors outlined and labelled with their sizes,
# the area outside every monitor set apart, the mouse cursor marked, the
# window where it was before the move (a faint copy of it from the first
# screenshot, in a dashed outline) and where it is after (a solid outline),
# an arrow between them and a caption with both bounds; a monitor whose work
# area leaves a strip at its bottom shows that strip as the taskbar, with the
# tray's panel (DEMO_TRAY="X Y W H", from the screenshot) in it. DEMO_LANG=ja
# writes the labels in Japanese (default: en). scripts/demo.sh calls it; it
# can also be run on its own:
#
#   scripts/demo-picture.sh OUT BEFORE.png AFTER.png MONITORS CURSOR_X CURSOR_Y
#                           BEFORE_RECT AFTER_RECT
#
# MONITORS is a file of lines "index L T R B workL workT workR workB primary"
# (winctl monitors); the rectangles are "L,T,R,B" in screen pixels.
set -euo pipefail
(($# == 8)) || {
  sed -n '/^#   scripts/,/^# (winctl/p' "$0" >&2
  exit 2
}
out=$1 before_png=$2 after_png=$3 monitors=$4 cx=$5 cy=$6 before=$7 after=$8

lang=${DEMO_LANG:-en}
if [[ $lang == ja ]]; then
  # IPAGothic has no bold face; its Latin letters serve the numbers too.
  font=$(fc-match -f '%{file}' 'IPAGothic')
  bold=$font
  say() { echo "$2"; }
else
  font=$(fc-match -f '%{file}' 'DejaVu Sans')
  bold=$(fc-match -f '%{file}' 'DejaVu Sans:bold')
  say() { echo "$1"; }
fi
read -r width height < <(identify -format '%w %h\n' "$after_png")
IFS=, read -r bl bt br bb <<<"$before"
IFS=, read -r al at ar ab <<<"$after"
for v in "$cx" "$cy" "$bl" "$bt" "$br" "$bb" "$al" "$at" "$ar" "$ab"; do
  [[ $v =~ ^-?[0-9]+$ ]] || {
    echo "demo-picture: '$v' is not a number" >&2
    exit 2
  }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Which monitor holds a point: its 1-based number, as a user counts them.
monitor_of() {
  awk -v x="$1" -v y="$2" '$2 <= x && x < $4 && $3 <= y && y < $5 { print $1 + 1; exit }' "$monitors"
}

# The desktop under Wine is plain black: the monitors get a colour of their
# own, and what lies outside every monitor a darker one.
mask=(-size "${width}x${height}" xc:black -fill white)
labels=()
taskbars=()
while read -r index l t r b wl wt wr wb primary; do
  [[ $index =~ ^[0-9]+$ ]] || continue
  mask+=(-draw "rectangle $l,$t $((r - 1)),$((b - 1))")
  text="$(say Monitor モニター) $((index + 1)): $((r - l)) x $((b - t))"
  [[ $primary == 1 ]] && text+="$(say " (primary)" "（メイン）")"
  work_text="$(say "work area" 作業領域) $((wr - wl)) x $((wb - wt))"
  labels+=(-stroke '#7fb3ff' -strokewidth 6 -fill none
    -draw "rectangle $((l + 3)),$((t + 3)) $((r - 4)),$((b - 4))"
    -stroke none -fill '#7fb3ff' -font "$bold" -pointsize 44
    -annotate "+$((l + 28))+$((t + 66))" "$text"
    -font "$font" -pointsize 36 -annotate "+$((l + 28))+$((t + 116))" "$work_text")
  if ((wb < b)); then
    taskbars+=(-stroke none -fill '#303846' -draw "rectangle $l,$wb $((r - 1)),$((b - 1))"
      -fill '#c8d0dc' -font "$font" -pointsize 26
      -annotate "+$((l + 28))+$((b - 10))" "$(say "taskbar (outside the work area)" "タスク バー（作業領域の外）")")
  fi
done <"$monitors"
convert "${mask[@]}" "$work/mask.png"
convert "$after_png" -fill '#1c2a3a' -fuzz 0 -draw "color 0,0 floodfill" "$work/desk.png"
convert -size "${width}x${height}" pattern:left30 -fill '#0a0a0a' -opaque white \
  -fill '#262626' -opaque black "$work/off.png"
convert "$work/off.png" "$work/desk.png" "$work/mask.png" -composite "${taskbars[@]}" \
  "$work/base.png"
if [[ -n ${DEMO_TRAY:-} ]]; then
  read -r tl tt tw th <<<"$DEMO_TRAY"
  convert "$work/base.png" \( "$after_png" -crop "${tw}x${th}+${tl}+${tt}" +repage \) \
    -geometry "+$tl+$tt" -composite "$work/base.png"
fi

# The window before the move: a faint copy at its old place.
bw=$((br - bl)) bh=$((bb - bt))
convert "$before_png" -crop "${bw}x${bh}+${bl}+${bt}" +repage \
  -alpha set -channel A -evaluate set 55% +channel "$work/ghost.png"

# An arrow from the old window's facing side to the new one's, so that its
# head stays outside both windows.
y1=$(((bt + bb) / 2)) y2=$(((at + ab) / 2))
if ((al >= br)); then
  x1=$((br + 12)) x2=$((al - 12))
elif ((ar <= bl)); then
  x1=$((bl - 12)) x2=$((ar + 12))
else
  x1=$(((bl + br) / 2)) x2=$(((al + ar) / 2))
fi
head=$(python3 -c '
import math, sys
x1, y1, x2, y2 = map(float, sys.argv[1:])
a = math.atan2(y2 - y1, x2 - x1)
p = [(x2, y2)] + [(x2 - 44 * math.cos(a + s), y2 - 44 * math.sin(a + s)) for s in (0.45, -0.45)]
print(" ".join("%d,%d" % q for q in p))' "$x1" "$y1" "$x2" "$y2")

# The cursor: the usual arrow pointer, twice its size, and a ring around its tip.
pointer=$(awk -v x="$cx" -v y="$cy" 'BEGIN {
  n = split("0,0 0,34 8,26 14,40 20,38 14,24 25,24", p, " ")
  for (i = 1; i <= n; i++) { split(p[i], q, ","); s = s sprintf("%d,%d ", x + 2 * q[1], y + 2 * q[2]) }
  print s }')

bm=$(monitor_of "$bl" "$bt") am=$(monitor_of "$al" "$at") cm=$(monitor_of "$cx" "$cy")
convert "$work/base.png" \
  "$work/ghost.png" -geometry "+$bl+$bt" -composite \
  "${labels[@]}" \
  -stroke '#ffb347' -strokewidth 5 -fill none -draw "stroke-dasharray 24 14 rectangle $bl,$bt $br,$bb" \
  -stroke none -fill '#ffb347' -font "$bold" -pointsize 38 \
  -annotate "+$bl+$((bb + 48))" "$(say "before: ${bw} x ${bh} at $bl,$bt" "移動前: ${bw} x ${bh}、位置 $bl,$bt")" \
  -stroke '#5ee37a' -strokewidth 7 -fill none -draw "rectangle $al,$at $ar,$ab" \
  -stroke none -fill '#5ee37a' \
  -annotate "+$al+$((ab + 48))" "$(say "after: $((ar - al)) x $((ab - at)) at $al,$at" "移動後: $((ar - al)) x $((ab - at))、位置 $al,$at")" \
  -stroke '#ffd23f' -strokewidth 6 -draw "line $x1,$y1 $x2,$y2" \
  -stroke none -fill '#ffd23f' -draw "polygon $head" \
  -stroke '#ff4d4d' -strokewidth 5 -fill none -draw "circle $cx,$cy $((cx + 34)),$cy" \
  -stroke black -strokewidth 3 -fill white -draw "polygon $pointer" \
  -stroke none -fill '#ff4d4d' -font "$bold" -pointsize 38 \
  -annotate "+$((cx - 420))+$((cy + 110))" "$(say "mouse cursor at $cx,$cy" "マウス カーソル（$cx,$cy）")" \
  "$work/picture.png"

caption1=$(say "Kelvaris moved a new window from monitor ${bm:-?} onto monitor ${am:-?}, where the mouse cursor was." \
  "Kelvaris が、モニター ${bm:-?} に開いた新しいウィンドウを、マウス カーソルのあるモニター ${am:-?} へ移動しました。")
caption2=$(say "Before: Left $bl, Top $bt, Width $bw, Height $bh.    After: Left $al, Top $at, Width $((ar - al)), Height $((ab - at))." \
  "移動前: 左 $bl、上 $bt、幅 $bw、高さ $bh　　移動後: 左 $al、上 $at、幅 $((ar - al))、高さ $((ab - at))")
[[ $cm == "$am" ]] || caption1+=" (cursor: ${cm:-?})"
convert "$work/picture.png" -background '#111111' -gravity south -splice 0x170 \
  -font "$font" -pointsize 42 -fill white -gravity southwest \
  -annotate +40+100 "$caption1" -annotate +40+36 "$caption2" \
  -resize 50% -strip -define png:exclude-chunks=date,time "$out"
echo "demo: annotated picture: $out"
