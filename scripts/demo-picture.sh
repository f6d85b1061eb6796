#!/usr/bin/env bash
# Draws the demo's annotated picture (ImageMagick): the screenshot after the
# move, with the desktop's monitors outlined and labelled with their sizes,
# the area outside every monitor set apart, the mouse cursor marked, the
# window where it was before the move (a faint copy of it from the first
# screenshot, in a dashed outline) and where it is after (a solid outline),
# an arrow between them and a caption with both bounds. scripts/demo.sh calls
# it; it can also be run on its own:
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

font=$(fc-match -f '%{file}' 'DejaVu Sans')
bold=$(fc-match -f '%{file}' 'DejaVu Sans:bold')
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
while read -r index l t r b _ _ _ _ primary; do
  [[ $index =~ ^[0-9]+$ ]] || continue
  mask+=(-draw "rectangle $l,$t $((r - 1)),$((b - 1))")
  text="Monitor $((index + 1)): $((r - l)) x $((b - t))"
  [[ $primary == 1 ]] && text+=" (primary)"
  labels+=(-stroke '#7fb3ff' -strokewidth 6 -fill none
    -draw "rectangle $((l + 3)),$((t + 3)) $((r - 4)),$((b - 4))"
    -stroke none -fill '#7fb3ff' -font "$bold" -pointsize 44
    -annotate "+$((l + 28))+$((t + 66))" "$text")
done <"$monitors"
convert "${mask[@]}" "$work/mask.png"
convert "$after_png" -fill '#1c2a3a' -fuzz 0 -draw "color 0,0 floodfill" "$work/desk.png"
convert -size "${width}x${height}" pattern:left30 -fill '#0a0a0a' -opaque white \
  -fill '#262626' -opaque black "$work/off.png"
convert "$work/off.png" "$work/desk.png" "$work/mask.png" -composite "$work/base.png"

# The window before the move: a faint copy at its old place.
bw=$((br - bl)) bh=$((bb - bt))
convert "$before_png" -crop "${bw}x${bh}+${bl}+${bt}" +repage \
  -alpha set -channel A -evaluate set 35% +channel "$work/ghost.png"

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
  -annotate "+$bl+$((bb + 48))" "before: ${bw} x ${bh} at $bl,$bt" \
  -stroke '#5ee37a' -strokewidth 7 -fill none -draw "rectangle $al,$at $ar,$ab" \
  -stroke none -fill '#5ee37a' -annotate "+$al+$((ab + 48))" "after: $((ar - al)) x $((ab - at)) at $al,$at" \
  -stroke '#ffd23f' -strokewidth 6 -draw "line $x1,$y1 $x2,$y2" \
  -stroke none -fill '#ffd23f' -draw "polygon $head" \
  -stroke '#ff4d4d' -strokewidth 5 -fill none -draw "circle $cx,$cy $((cx + 34)),$cy" \
  -stroke black -strokewidth 3 -fill white -draw "polygon $pointer" \
  -stroke none -fill '#ff4d4d' -font "$bold" -pointsize 38 \
  -annotate "+$((cx + 60))+$((cy + 96))" "mouse cursor at $cx,$cy" \
  "$work/picture.png"

caption1="Kelvaris moved a new window from monitor ${bm:-?} onto monitor ${am:-?}; the mouse cursor was on monitor ${cm:-?}."
caption2="Before: Left $bl, Top $bt, Width $bw, Height $bh.    After: Left $al, Top $at, Width $((ar - al)), Height $((ab - at))."
convert "$work/picture.png" -background '#111111' -gravity south -splice 0x170 \
  -font "$font" -pointsize 42 -fill white -gravity southwest \
  -annotate +40+100 "$caption1" -annotate +40+36 "$caption2" \
  -resize 50% -strip -define png:exclude-chunks=date,time "$out"
echo "demo: annotated picture: $out"
